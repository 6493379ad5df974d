// The headless rig's scripted input: window-system events pushed into SDL's own event queue, and
// virtual joysticks.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/input/input.h"
#include "platform/rig/rig.h"
#include "platform/video/switches.h"
#include "platform/video/video.h"

namespace fw {

// The joystick open at a port (the attach search tries 0 to 3), or null; every joystick helper
// below returns early on null.
SDL_Joystick* JoystickAtPort(int port);

// Before a window exists, events carry window id 0.
static uint32_t WindowId() {
    return Video.window ? SDL_GetWindowID(Video.window) : 0;
}

// Calls before the video layer starts and key codes outside 1 to 255 are dropped without a trace.
// KeysymOf gives the SDL keysym for the layer's key code.
static void PushKey(int key, bool down, bool repeat) {
    if (!Video.started || key < 1 || key > 255) return;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = WindowId();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym = KeysymOf(key);
    SDL_PushEvent(&event);
}

void RigKeyDown(int key) {
    PushKey(key, true, false);
}

void RigKeyUp(int key) {
    PushKey(key, false, false);
}

void RigKeyRepeat(int key) {
    PushKey(key, true, true);
}

// Unlike PushKey, there is no range check. SDL maps an unknown name to the unknown scancode, and
// the key symbol follows from the scancode under the current keyboard layout.
void RigSystemKey(const std::string& name, bool down) {
    if (!Video.started) return;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = WindowId();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_GetScancodeFromName(name.c_str());
    event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
    SDL_PushEvent(&event);
}

// SDL carries typed text in pieces of at most 31 bytes, split between characters.
void RigTypeText(const std::string& utf8) {
    if (!Video.started) return;
    size_t at = 0;
    while (at < utf8.size()) {
        // The piece takes at most one byte less than SDL's text buffer, leaving room for the
        // terminator. The inner loop moves end back while the byte there is a UTF-8 continuation
        // byte (10xxxxxx), so a character is never split; it stops one past at, so each piece
        // moves forward. Example: 30 ASCII bytes followed by a 2-byte character: end goes from 31
        // to 30, and the character starts the next piece.
        size_t end = std::min(utf8.size(), at + SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
        while (end < utf8.size() && end > at + 1 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = WindowId();
        // The event is zero-initialized, so the copied bytes are always followed by a NUL.
        std::copy(utf8.begin() + static_cast<long>(at), utf8.begin() + static_cast<long>(end), event.text.text);
        SDL_PushEvent(&event);
        at = end;
    }
}

void RigMovePointer(int displayX, int displayY) {
    if (!Video.started) return;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = WindowId();
    // Display coordinates are converted to window coordinates in place; RigMovePointerInWindow
    // skips this step.
    DisplayToWindow(displayX, displayY);
    event.motion.x = displayX;
    event.motion.y = displayY;
    SDL_PushEvent(&event);
}

// Where the pointer will be when the button's event is taken in: the last move still queued, or
// where the last poll left it.
static SDL_Point ScriptedPointer() {
    // The first call only counts the queued motion events. If there are none, or the second peek
    // returns a different number, the pointer from the last poll is used instead, converted the
    // same way a motion event's position is.
    const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION);
    std::vector<SDL_Event> moves(static_cast<size_t>(std::max(count, 0)));
    if (count <= 0 || SDL_PeepEvents(moves.data(), count, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION) != count) {
        SDL_Point at{PointerX(), PointerY()};
        DisplayToWindow(at.x, at.y);
        return at;
    }
    return {moves.back().motion.x, moves.back().motion.y};
}

void RigMovePointerInWindow(int windowX, int windowY) {
    if (!Video.started) return;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = WindowId();
    event.motion.x = windowX;
    event.motion.y = windowY;
    SDL_PushEvent(&event);
}

// The poll takes in the resize event right away, so the next call already sees the new size.
void RigResizeWindow(int w, int h) {
    if (Video.window) SDL_SetWindowSize(Video.window, w, h);
    PollInput();
}

void RigSetPixelScale(float scale) {
    ScriptPixelScale(scale);
}

std::array<int, 4> RigShownArea() {
    const SDL_Rect area = ShownArea();
    return {area.x, area.y, area.w, area.h};
}

static void PushButton(int button, bool down) {
    if (!Video.started || button < 1 || button > 3) return;
    // Indexed by the layer's button number: 1 left, 2 right, 3 middle; entry 0 is never used.
    static constexpr std::array<uint8_t, 4> SdlButtons = {0, SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = WindowId();
    event.button.button = SdlButtons[static_cast<size_t>(button)];
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    // The press lands where the preceding scripted move will have put the pointer, even if that
    // move is still queued.
    const SDL_Point at = ScriptedPointer();
    event.button.x = at.x;
    event.button.y = at.y;
    SDL_PushEvent(&event);
}

void RigButtonDown(int button) {
    PushButton(button, true);
}

void RigButtonUp(int button) {
    PushButton(button, false);
}

void RigRequestClose() {
    if (!Video.started) return;
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

// Polling first takes in events still queued, so their keys and buttons count as held. The
// releases are queued and taken in at the next poll.
void RigReleaseAll() {
    PollInput();
    for (int key : HeldKeys()) RigKeyUp(key);
    for (int button : HeldButtons()) RigButtonUp(button);
}

// Maps an open joystick's instance id back to the device index that SDL_JoystickDetachVirtual
// needs, or -1.
static int DeviceIndexOf(SDL_Joystick* stick) {
    SDL_JoystickID id = SDL_JoystickInstanceID(stick);
    int devices = SDL_NumJoysticks();
    for (int i = 0; i < devices; ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
    }
    return -1;
}

int RigAttachJoystick(const std::string& name, int buttons, bool hasHat) {
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return -1;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // Always six axes; buttons are clamped to 0 to 32; at most one hat.
    desc.naxes = 6;
    desc.nbuttons = static_cast<Uint16>(std::clamp(buttons, 0, 32));
    desc.nhats = hasHat ? 1 : 0;
    desc.name = name.c_str();
    int device = SDL_JoystickAttachVirtualEx(&desc);
    if (device < 0) return -1;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    // Finds the port whose open stick has the new device's instance id.
    for (int port = 0; port < 4; ++port) {
        SDL_Joystick* stick = JoystickAtPort(port);
        if (stick && SDL_JoystickInstanceID(stick) == id) return port;
    }
    // No free port: the device stays out of sight, as a fifth real one would.
    SDL_JoystickDetachVirtual(device);
    return -1;
}

void RigDetachJoystick(int port) {
    SDL_Joystick* stick = JoystickAtPort(port);
    if (!stick) return;
    int device = DeviceIndexOf(stick);
    if (device >= 0) SDL_JoystickDetachVirtual(device);
    // The poll takes in the removal right away.
    PollInput();
}

void RigSetJoyAxis(int port, int axis, float value) {
    SDL_Joystick* stick = JoystickAtPort(port);
    // Axes outside AxisX to AxisV and NaN values are ignored. The value is clamped to -1 to 1 and
    // scaled: 0.5 gives lround(16383.5) = 16384, and -1 gives -32767.
    if (!stick || axis < AxisX || axis > AxisV || std::isnan(value)) return;
    float clamped = std::clamp(value, -1.0f, 1.0f);
    SDL_JoystickSetVirtualAxis(stick, axis, static_cast<Sint16>(std::lround(clamped * 32767)));
}

void RigSetJoyHat(int port, float turn) {
    SDL_Joystick* stick = JoystickAtPort(port);
    if (!stick) return;
    static constexpr std::array<Uint8, 8> Directions = {SDL_HAT_UP,   SDL_HAT_RIGHTUP,  SDL_HAT_RIGHT, SDL_HAT_RIGHTDOWN,
                                                        SDL_HAT_DOWN, SDL_HAT_LEFTDOWN, SDL_HAT_LEFT,  SDL_HAT_LEFTUP};
    Uint8 value = SDL_HAT_CENTERED;
    // turn is a fraction of a full clockwise turn from up. 0.25 gives right; 0.3 gives lround(2.4)
    // = 2, also right; 1.0 wraps to up through % 8. Negative, infinite or NaN turns centre the
    // hat.
    if (turn >= 0 && std::isfinite(turn)) value = Directions[static_cast<size_t>(std::lround(turn * 8)) % 8];
    SDL_JoystickSetVirtualHat(stick, 0, value);
}

void RigSetJoyButton(int port, int button, bool held) {
    SDL_Joystick* stick = JoystickAtPort(port);
    if (!stick || button < 0) return;
    SDL_JoystickSetVirtualButton(stick, button, held ? SDL_PRESSED : SDL_RELEASED);
    // A release, or a button beyond the stick's count, pushes no event.
    if (!held || button >= SDL_JoystickNumButtons(stick)) return;
    // A real pad's driver reports the press as it happens; a virtual one only shows its state at
    // the next poll, where a press already let go would be gone.
    SDL_Event event{};
    event.type = SDL_JOYBUTTONDOWN;
    // The pushed event names the stick by its instance id, as real joystick events do.
    event.jbutton.which = SDL_JoystickInstanceID(stick);
    event.jbutton.button = static_cast<Uint8>(button);
    event.jbutton.state = SDL_PRESSED;
    SDL_PushEvent(&event);
}

}  // namespace fw

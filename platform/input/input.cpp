// Keyboard, mouse, typed text and the close request, taken in from the window system's events.
#include <array>
#include <string>
#include <utility>

#include "platform/input/input.h"
#include "platform/keys.h"
#include "platform/system/system.h"
#include "platform/video/video.h"

namespace fw {

namespace {
constexpr int CharQueueSize = 256;

// What the last PollInput took in. A key or button pressed since the poll before it is held for
// this one sample even when it is already up again, so a tap shorter than a frame still counts.
struct InputState {
    std::array<bool, 256> keyDown {};
    std::array<bool, 256> keyPressed {};
    std::array<int, 256> keyHits {};
    std::array<bool, 4> buttonDown {};
    std::array<bool, 4> buttonPressed {};
    std::array<int, 4> buttonHits {};
    int pointerX = 0;
    int pointerY = 0;
    std::array<int, CharQueueSize> chars {};
    int charHead = 0;
    int charCount = 0;
    bool closeRequested = false;
};
InputState Input;

// Windows virtual-key codes by physical key, for every key the layout does not decide.
constexpr auto ScancodeKeys = std::to_array<std::pair<SDL_Scancode, int>>({
    {SDL_SCANCODE_A, 65}, {SDL_SCANCODE_B, 66}, {SDL_SCANCODE_C, 67}, {SDL_SCANCODE_D, 68},
    {SDL_SCANCODE_E, 69}, {SDL_SCANCODE_F, 70}, {SDL_SCANCODE_G, 71}, {SDL_SCANCODE_H, 72},
    {SDL_SCANCODE_I, 73}, {SDL_SCANCODE_J, 74}, {SDL_SCANCODE_K, 75}, {SDL_SCANCODE_L, 76},
    {SDL_SCANCODE_M, 77}, {SDL_SCANCODE_N, 78}, {SDL_SCANCODE_O, 79}, {SDL_SCANCODE_P, 80},
    {SDL_SCANCODE_Q, 81}, {SDL_SCANCODE_R, 82}, {SDL_SCANCODE_S, 83}, {SDL_SCANCODE_T, 84},
    {SDL_SCANCODE_U, 85}, {SDL_SCANCODE_V, 86}, {SDL_SCANCODE_W, 87}, {SDL_SCANCODE_X, 88},
    {SDL_SCANCODE_Y, 89}, {SDL_SCANCODE_Z, 90},
    {SDL_SCANCODE_0, 48}, {SDL_SCANCODE_1, 49}, {SDL_SCANCODE_2, 50}, {SDL_SCANCODE_3, 51},
    {SDL_SCANCODE_4, 52}, {SDL_SCANCODE_5, 53}, {SDL_SCANCODE_6, 54}, {SDL_SCANCODE_7, 55},
    {SDL_SCANCODE_8, 56}, {SDL_SCANCODE_9, 57},
    {SDL_SCANCODE_RETURN, KeyEnter}, {SDL_SCANCODE_ESCAPE, KeyEscape}, {SDL_SCANCODE_BACKSPACE, KeyBackspace},
    {SDL_SCANCODE_TAB, KeyTab}, {SDL_SCANCODE_SPACE, KeySpace},
    {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187}, {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_MINUS, 189}, {SDL_SCANCODE_PERIOD, 190}, {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_APOSTROPHE, 192}, {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_NONUSHASH, 222}, {SDL_SCANCODE_GRAVE, 223},
    {SDL_SCANCODE_NONUSBACKSLASH, 226},
    {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_F1, KeyF1}, {SDL_SCANCODE_F2, KeyF2}, {SDL_SCANCODE_F3, KeyF3}, {SDL_SCANCODE_F4, KeyF4},
    {SDL_SCANCODE_F5, KeyF5}, {SDL_SCANCODE_F6, KeyF6}, {SDL_SCANCODE_F7, KeyF7}, {SDL_SCANCODE_F8, KeyF8},
    {SDL_SCANCODE_F9, KeyF9}, {SDL_SCANCODE_F10, KeyF10}, {SDL_SCANCODE_F11, KeyF11}, {SDL_SCANCODE_F12, KeyF12},
    {SDL_SCANCODE_PRINTSCREEN, 44}, {SDL_SCANCODE_SCROLLLOCK, 145}, {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_INSERT, 45}, {SDL_SCANCODE_HOME, 36}, {SDL_SCANCODE_PAGEUP, 33}, {SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_END, 35}, {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_LEFT, KeyLeftArrow}, {SDL_SCANCODE_UP, KeyUpArrow}, {SDL_SCANCODE_RIGHT, KeyRightArrow},
    {SDL_SCANCODE_DOWN, KeyDownArrow},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_KP_DIVIDE, 111}, {SDL_SCANCODE_KP_MULTIPLY, 106},
    {SDL_SCANCODE_KP_MINUS, 109}, {SDL_SCANCODE_KP_PLUS, 107}, {SDL_SCANCODE_KP_ENTER, KeyEnter},
    {SDL_SCANCODE_KP_0, 96}, {SDL_SCANCODE_KP_1, 97}, {SDL_SCANCODE_KP_2, 98}, {SDL_SCANCODE_KP_3, 99},
    {SDL_SCANCODE_KP_4, 100}, {SDL_SCANCODE_KP_5, 101}, {SDL_SCANCODE_KP_6, 102}, {SDL_SCANCODE_KP_7, 103},
    {SDL_SCANCODE_KP_8, 104}, {SDL_SCANCODE_KP_9, 105}, {SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_CLEAR, 12}, {SDL_SCANCODE_SELECT, 41}, {SDL_SCANCODE_EXECUTE, 43},
    {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_MUTE, 173}, {SDL_SCANCODE_VOLUMEDOWN, 174}, {SDL_SCANCODE_VOLUMEUP, 175},
    {SDL_SCANCODE_LSHIFT, 160}, {SDL_SCANCODE_RSHIFT, 161}, {SDL_SCANCODE_LCTRL, 162},
    {SDL_SCANCODE_RCTRL, 163}, {SDL_SCANCODE_LALT, KeyLeftAlt}, {SDL_SCANCODE_RALT, KeyRightAlt},
    {SDL_SCANCODE_LGUI, 91}, {SDL_SCANCODE_RGUI, 92},
});

// Letters and punctuation follow the layout, as the key caps do.
constexpr auto SymbolKeys = std::to_array<std::pair<SDL_Keycode, int>>({
    {SDLK_SEMICOLON, 186}, {SDLK_EQUALS, 187}, {SDLK_COMMA, 188}, {SDLK_MINUS, 189},
    {SDLK_PERIOD, 190}, {SDLK_SLASH, 191}, {SDLK_QUOTE, 192}, {SDLK_LEFTBRACKET, 219},
    {SDLK_BACKSLASH, 220}, {SDLK_RIGHTBRACKET, 221}, {SDLK_HASH, 222}, {SDLK_BACKQUOTE, 223},
});
}  // namespace

int KeyCodeOf(const SDL_Keysym& key) {
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return 'A' + (key.sym - SDLK_a);
    for (auto [sym, code] : SymbolKeys) {
        if (key.sym == sym) return code;
    }
    for (auto [scancode, code] : ScancodeKeys) {
        if (key.scancode == scancode) return code;
    }
    return 0;
}

// Chromium keeps F11 (full screen), F12 (developer tools) and Alt+F4 (closing the window) for
// itself: in the browser F8, F9 and Alt+Q stand in for them. F11 and F12 still work where a
// browser passes them on.
int BrowserStandIn(int key, bool altHeld) {
    if (key == KeyF8) return KeyF11;
    if (key == KeyF9) return KeyF12;
    if (key == 'Q' && altHeld) return KeyF4;
    return key;
}

std::string BrowserStandInName(int key) {
    if (key == KeyF11) return "F8";
    if (key == KeyF12) return "F9";
    if (key == KeyF4) return "Alt+Q";
    return "";
}

std::string HotKeyName(int key) {
    if (std::string standIn = StandInName(key); !standIn.empty()) return standIn;
    if (key >= KeyF1 && key <= KeyF12) return "F" + std::to_string(key - KeyF1 + 1);
    return std::string(1, static_cast<char>(key));
}

SDL_Keysym KeysymOf(int key) {
    SDL_Keysym keysym{};
    for (auto [scancode, code] : ScancodeKeys) {
        if (code == key) {
            keysym.scancode = scancode;
            break;
        }
    }
    keysym.sym = SDL_SCANCODE_TO_KEYCODE(keysym.scancode);
    if (key >= 'A' && key <= 'Z') keysym.sym = SDLK_a + (key - 'A');
    if (key >= '0' && key <= '9') keysym.sym = SDLK_0 + (key - '0');
    if (key == KeyEnter) keysym.sym = SDLK_RETURN;
    if (key == KeyEscape) keysym.sym = SDLK_ESCAPE;
    if (key == KeyBackspace) keysym.sym = SDLK_BACKSPACE;
    if (key == KeyTab) keysym.sym = SDLK_TAB;
    if (key == KeySpace) keysym.sym = SDLK_SPACE;
    for (auto [sym, code] : SymbolKeys) {
        if (code == key) keysym.sym = sym;
    }
    return keysym;
}

void ResetInput() {
    Input = {};
}

static void QueueChar(int c) {
    if (Input.charCount >= CharQueueSize) return;
    Input.chars[static_cast<size_t>((Input.charHead + Input.charCount) % CharQueueSize)] = c;
    Input.charCount++;
}

// Characters above 255 have no place in 8-bit text and are left out; broken sequences too.
static void QueueTypedText(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        unsigned lead = *s++;
        int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) continue;
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        bool whole = true;
        for (int i = 0; i < extra; ++i) {
            if ((*s & 0xC0) != 0x80) {
                whole = false;
                break;
            }
            code = (code << 6) | (*s++ & 0x3F);
        }
        if (whole && code >= 1 && code <= 255) QueueChar(static_cast<int>(code));
    }
}

static int ButtonOf(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        default: return 0;
    }
}

// A window that loses the keyboard never sees the releases, so nothing may stay held.
static void ReleaseEverything() {
    Input.keyDown = {};
    Input.buttonDown = {};
}

static void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN: {
            const int key = StandInFor(KeyCodeOf(event.key.keysym), (event.key.keysym.mod & KMOD_ALT) != 0);
            if (key <= 0 || key > 255) break;
            if (!event.key.repeat) {
                Input.keyHits[static_cast<size_t>(key)]++;
                Input.keyPressed[static_cast<size_t>(key)] = true;
            }
            Input.keyDown[static_cast<size_t>(key)] = true;
            // Alt+F4 asks the window to close, as a desktop's own shortcut does: a request that
            // outlasts the keys, so a tap while the program waits or drops input still counts.
            if (key == KeyF4 && (Input.keyDown[KeyLeftAlt] || Input.keyDown[KeyRightAlt])) Input.closeRequested = true;
            break;
        }
        case SDL_KEYUP: {
            int key = KeyCodeOf(event.key.keysym);
            if (key > 0 && key <= 255) Input.keyDown[static_cast<size_t>(key)] = false;
            // Alt may have gone up first: whatever the key stood in for goes up with it.
            key = StandInFor(key, true);
            if (key > 0 && key <= 255) Input.keyDown[static_cast<size_t>(key)] = false;
            break;
        }
        case SDL_TEXTINPUT: QueueTypedText(event.text.text); break;
        case SDL_MOUSEMOTION:
            Input.pointerX = event.motion.x;
            Input.pointerY = event.motion.y;
            WindowToDisplay(Input.pointerX, Input.pointerY);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = ButtonOf(event.button.button);
            Input.pointerX = event.button.x;
            Input.pointerY = event.button.y;
            WindowToDisplay(Input.pointerX, Input.pointerY);
            if (button == 0) break;
            bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (down) {
                Input.buttonHits[static_cast<size_t>(button)]++;
                Input.buttonPressed[static_cast<size_t>(button)] = true;
            }
            Input.buttonDown[static_cast<size_t>(button)] = down;
            break;
        }
        case SDL_QUIT:
            // A compositor that went away sends a quit too; nobody is left to answer an exit screen.
            if (DisplayServerGone()) EndForLostDisplay();
            Input.closeRequested = true;
            break;
        case SDL_WINDOWEVENT:
            // A window hidden when the display closed may still hear from the compositor.
            if (Video.window && event.window.windowID != SDL_GetWindowID(Video.window)) break;
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) Input.closeRequested = true;
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseEverything();
            break;
        default: HandleJoystickEvent(event); break;
    }
}

void PollInput() {
    if (!Video.started) return;
    Input.keyPressed = {};
    Input.buttonPressed = {};
    ForgetJoystickPresses();
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleEvent(event);
}

static bool ValidKey(int key) {
    return key >= 1 && key <= 255;
}

int KeyHits(int key) {
    if (!ValidKey(key)) return 0;
    return std::exchange(Input.keyHits[static_cast<size_t>(key)], 0);
}

bool KeyHeld(int key) {
    if (!ValidKey(key)) return false;
    return Input.keyDown[static_cast<size_t>(key)] || Input.keyPressed[static_cast<size_t>(key)];
}

int ButtonHits(int button) {
    if (button < 1 || button > 3) return 0;
    return std::exchange(Input.buttonHits[static_cast<size_t>(button)], 0);
}

bool ButtonHeld(int button) {
    if (button < 1 || button > 3) return false;
    return Input.buttonDown[static_cast<size_t>(button)] || Input.buttonPressed[static_cast<size_t>(button)];
}

int PointerX() {
    return Input.pointerX;
}

int PointerY() {
    return Input.pointerY;
}

float LogicalPointerX() {
    return static_cast<float>(PointerX()) / Video.toDisplayX;
}

float LogicalPointerY() {
    return static_cast<float>(PointerY()) / Video.toDisplayY;
}

void MoveMouse(int x, int y) {
    int px = static_cast<int>(static_cast<float>(x) * Video.toDisplayX);
    int py = static_cast<int>(static_cast<float>(y) * Video.toDisplayY);
    // A move still waiting in the queue is older than this one.
    SDL_FlushEvent(SDL_MOUSEMOTION);
    int wx = px, wy = py;
    DisplayToWindow(wx, wy);
    if (Video.window) SDL_WarpMouseInWindow(Video.window, wx, wy);
    Input.pointerX = px;
    Input.pointerY = py;
}

// Remembered, so a call made before the layer starts still counts.
void SetMouseVisible(bool on) {
    Video.cursorShown = on;
    if (Video.started) SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE);
}

int NextChar() {
    if (Input.charCount == 0) return 0;
    int c = Input.chars[static_cast<size_t>(Input.charHead)];
    Input.charHead = (Input.charHead + 1) % CharQueueSize;
    Input.charCount--;
    return c;
}

// Everything that arrived so far is taken in and dropped: keys and buttons physically down stay
// held; what was pressed, counted or typed is gone.
void ClearInput() {
    PollInput();
    Input.keyPressed = {};
    Input.buttonPressed = {};
    ForgetJoystickPresses();
    Input.keyHits = {};
    Input.buttonHits = {};
    Input.charHead = 0;
    Input.charCount = 0;
}

bool CloseRequested() {
    return std::exchange(Input.closeRequested, false);
}

static bool CloseWaitingInQueue() {
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    std::array<SDL_Event, 64> events;
    const int count = SDL_PeepEvents(events.data(), events.size(), SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i) {
        const SDL_WindowEvent& window = events[static_cast<size_t>(i)].window;
        if (window.event == SDL_WINDOWEVENT_CLOSE && Video.window && window.windowID == SDL_GetWindowID(Video.window))
            return true;
    }
    return false;
}

bool QuitAsked() {
    if (QuitSignal() != 0 || Input.closeRequested) return true;
    if (!Video.started) return false;
    if (DisplayServerGone()) return true;
    SDL_PumpEvents();
    return DisplayServerGone() || CloseWaitingInQueue();
}

// Held keys and buttons as the rig's release needs them.
std::vector<int> HeldKeys() {
    std::vector<int> keys;
    for (int key = 1; key <= 255; ++key) {
        if (Input.keyDown[static_cast<size_t>(key)]) keys.push_back(key);
    }
    return keys;
}

std::vector<int> HeldButtons() {
    std::vector<int> buttons;
    for (int b = 1; b <= 3; ++b) {
        if (Input.buttonDown[static_cast<size_t>(b)]) buttons.push_back(b);
    }
    return buttons;
}

}  // namespace fw

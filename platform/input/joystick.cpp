// Joysticks through SDL's joystick API, on four ports that keep their place when one is unplugged.
#include <algorithm>
#include <array>

#include "platform/input/input.h"
#include "platform/platform.h"

namespace fw {

namespace {
// A fifth pad plugged in while all four ports are taken is never opened, because OpenDevice finds
// no free slot for it.
constexpr int Ports = 4;

// The arrays are indexed by port alike; a null open[p] marks the port free, and names[p] and
// pressed[p] only mean something while it is set.
struct JoystickState {
    std::array<SDL_Joystick*, Ports> open {};
    // Buttons pressed since the last poll, held for one sample even when already up again.
    std::array<uint32_t, Ports> pressed {};
    std::array<std::string, Ports> names {};
    std::array<uint32_t, Ports> serials {};
    uint32_t lastSerial = 0;  // never reset: a serial names one pad's stay on one port for good
};
JoystickState Joysticks;

// SDL's controller database (with SDL_GAMECONTROLLERCONFIG's lines) knows many pads by a better
// name than the one their driver reports.
std::string DeviceName(int deviceIndex) {
    // The database name is asked for only when SDL knows the device as a game controller; a null
    // or empty name gives "Joystick".
    const char* name = SDL_IsGameController(deviceIndex) ? SDL_GameControllerNameForIndex(deviceIndex) : nullptr;
    if (!name) name = SDL_JoystickNameForIndex(deviceIndex);
    return name && name[0] ? name : "Joystick";
}
}  // namespace

// Scans the open ports for the SDL instance ID; -1 when no port holds it, as for the removal of a
// pad that never got a port.
static int PortOfInstance(SDL_JoystickID id) {
    for (int port = 0; port < Ports; ++port) {
        SDL_Joystick* stick = Joysticks.open[static_cast<size_t>(port)];
        if (stick && SDL_JoystickInstanceID(stick) == id) return port;
    }
    return -1;
}

static void OpenDevice(int deviceIndex) {
    // StickAt calls this for every attached device on each query, so without this check an open
    // pad would take a second port.
    if (PortOfInstance(SDL_JoystickGetDeviceInstanceID(deviceIndex)) >= 0) return;
    // The lowest free slot, so a new pad fills the gap an unplugged one left while the others keep
    // their ports.
    auto free = std::find(Joysticks.open.begin(), Joysticks.open.end(), nullptr);
    if (free == Joysticks.open.end()) return;
    *free = SDL_JoystickOpen(deviceIndex);
    // A failed open leaves the slot null, so the port stays free.
    if (!*free) return;
    const auto port = static_cast<size_t>(free - Joysticks.open.begin());
    Joysticks.names[port] = DeviceName(deviceIndex);
    Joysticks.serials[port] = ++Joysticks.lastSerial;
}

void HandleJoystickEvent(const SDL_Event& event) {
    if (event.type == SDL_JOYBUTTONDOWN) {
        int port = PortOfInstance(event.jbutton.which);
        // Only buttons 0-31 fit the mask; higher buttons are read live in JoyButtonHeld.
        if (port >= 0 && event.jbutton.button < 32) Joysticks.pressed[static_cast<size_t>(port)] |= 1u << event.jbutton.button;
    }
    if (event.type == SDL_JOYDEVICEADDED) OpenDevice(event.jdevice.which);
    if (event.type == SDL_JOYDEVICEREMOVED) {
        int port = PortOfInstance(event.jdevice.which);
        if (port < 0) return;
        const auto at = static_cast<size_t>(port);
        SDL_JoystickClose(Joysticks.open[at]);
        Joysticks.open[at] = nullptr;
        Joysticks.names[at].clear();
        // Freeing a port also takes a new serial: a pad opened as 1 and removed gives 2, and the
        // next pad there gets 3.
        Joysticks.serials[at] = ++Joysticks.lastSerial;
    }
}

void ForgetJoystickPresses() {
    Joysticks.pressed = {};
}

void ResetJoysticks() {
    for (auto& stick : Joysticks.open) {
        if (stick) SDL_JoystickClose(stick);
    }
    // lastSerial survives the reset so that no serial handed out afterwards repeats one from
    // before.
    const uint32_t lastSerial = Joysticks.lastSerial;
    Joysticks = {};
    Joysticks.lastSerial = lastSerial;
}

// Devices present before the first poll are opened here too, without waiting for their events.
static SDL_Joystick* StickAt(int port) {
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return nullptr;
    int devices = SDL_NumJoysticks();
    // Opening every attached device on each query also covers pads present before any device event
    // arrived.
    for (int i = 0; i < devices; ++i) OpenDevice(i);
    if (port < 0 || port >= Ports) return nullptr;
    SDL_Joystick* stick = Joysticks.open[static_cast<size_t>(port)];
    // A pad already pulled out whose removal event is not yet handled reads as absent.
    if (stick && !SDL_JoystickGetAttached(stick)) return nullptr;
    return stick;
}

int JoyCount() {
    StickAt(-1);
    int count = 0;
    for (int port = 0; port < Ports; ++port) {
        // The count is the highest occupied port plus one: with only port 2 open it is 3.
        if (Joysticks.open[static_cast<size_t>(port)]) count = port + 1;
    }
    return count;
}

std::string JoyName(int port) {
    if (!StickAt(port)) return "";
    return Joysticks.names[static_cast<size_t>(port)];
}

uint32_t JoyPortSerial(int port) {
    StickAt(port);
    // The serial outlives an unplug, so only an out-of-range port reads 0 here.
    if (port < 0 || port >= Ports) return 0;
    return Joysticks.serials[static_cast<size_t>(port)];
}

uint32_t JoyButtonMask(int port) {
    SDL_Joystick* stick = StickAt(port);
    if (!stick) return 0;
    int buttons = std::clamp(SDL_JoystickNumButtons(stick), 0, 32);
    // 32 buttons is a case of its own because 1u << 32 is undefined; 12 buttons give 0xFFF.
    return buttons == 32 ? 0xFFFFFFFFu : (1u << buttons) - 1;
}

float JoyAxis(int port, int axis) {
    SDL_Joystick* stick = StickAt(port);
    if (!stick || axis < AxisX || axis > AxisV || axis >= SDL_JoystickNumAxes(stick)) return 0;
    // -32768 / 32767 falls slightly below -1, hence the clamp.
    float value = SDL_JoystickGetAxis(stick, axis) / 32767.0f;
    return std::clamp(value, -1.0f, 1.0f);
}

float JoyHat(int port) {
    SDL_Joystick* stick = StickAt(port);
    if (!stick || SDL_JoystickNumHats(stick) < 1) return -1;
    switch (SDL_JoystickGetHat(stick, 0)) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 0.125f;
        case SDL_HAT_RIGHT: return 0.25f;
        case SDL_HAT_RIGHTDOWN: return 0.375f;
        case SDL_HAT_DOWN: return 0.5f;
        case SDL_HAT_LEFTDOWN: return 0.625f;
        case SDL_HAT_LEFT: return 0.75f;
        case SDL_HAT_LEFTUP: return 0.875f;
        default: return -1;
    }
}

bool JoyButtonHeld(int port, int button) {
    SDL_Joystick* stick = StickAt(port);
    if (!stick || button < 0 || button >= SDL_JoystickNumButtons(stick)) return false;
    // A press latched since the last poll counts as held even when the button is already up again.
    if (button < 32 && (Joysticks.pressed[static_cast<size_t>(port)] >> button & 1u) != 0) return true;
    return SDL_JoystickGetButton(stick, button) != 0;
}

SDL_Joystick* JoystickAtPort(int port) {
    return StickAt(port);
}

}  // namespace fw

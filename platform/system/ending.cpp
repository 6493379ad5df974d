// The ways the desktop ends the program from outside: a quit signal, and the display going away
// (the window destroyed by another client, the connection to the X server or to the Wayland
// compositor broken).

// Xlib names two of its types as the layer names its handles.
#define Font XlibFont
#define Pixmap XlibPixmap
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#undef Font
#undef Pixmap
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/system/system.h"

namespace fw {

namespace {

constexpr std::array<int, 3> QuitSignals{SIGTERM, SIGINT, SIGHUP};

struct EndingState {
    volatile std::sig_atomic_t quitSignal = 0;
    void (*displayLost)() = nullptr;
    bool watchingX = false;
    XErrorHandler previousXErrorHandler = nullptr;
    wl_display* wayland = nullptr;  // the compositor's connection, once a window was made on it
    bool gone = false;  // known lost: nothing may ask the display server anything again
};
EndingState Ending;

extern "C" void NoteQuitSignal(int signal) { Ending.quitSignal = signal; }

}  // namespace

void EndForLostDisplay() {
    // The save that follows may read a long file, whose loader asks whether to stop.
    Ending.gone = true;
    if (Ending.displayLost) Ending.displayLost();
    _exit(0);
}

namespace {

// Every request on a window another client destroyed fails like this, and Xlib's own handler
// would end the process with nothing saved.
int OnXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) EndForLostDisplay();
    return Ending.previousXErrorHandler ? Ending.previousXErrorHandler(display, error) : 0;
}

// Xlib calls this when the connection is gone; it must not return.
int OnXConnectionLost(Display*) { EndForLostDisplay(); }

}  // namespace

void CatchQuitSignals() {
    Ending.quitSignal = 0;
    struct sigaction action {};
    action.sa_handler = NoteQuitSignal;
    sigemptyset(&action.sa_mask);
    // Every signal only sets the flag: `timeout`, for one, sends its signal twice.
    action.sa_flags = SA_RESTART;
    for (int signal : QuitSignals) sigaction(signal, &action, nullptr);
}

void ReleaseQuitSignals() {
    for (int signal : QuitSignals) std::signal(signal, SIG_DFL);
}

void WatchDisplayServer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (Ending.watchingX || !driver || std::strcmp(driver, "x11") != 0) return;
    Ending.previousXErrorHandler = XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXConnectionLost);
    Ending.watchingX = true;
}

// On Wayland a window closed by the player and a compositor that went away both reach the program
// as a quit; only the connection's error tells them apart.
void WatchWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (WaylandWindow(window) && SDL_GetWindowWMInfo(window, &info)) Ending.wayland = info.info.wl.display;
}

bool WaylandWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND;
}

bool DisplayServerGone() {
    return Ending.gone || (Ending.wayland && wl_display_get_error(Ending.wayland) != 0);
}

void NoteDisplayServerGone() { Ending.gone = true; }

void StopWatchingDisplayServer() {
    Ending.wayland = nullptr;
    Ending.gone = false;
    if (!Ending.watchingX) return;
    XSetErrorHandler(Ending.previousXErrorHandler);
    XSetIOErrorHandler(nullptr);
    Ending.watchingX = false;
}

namespace {

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// SDL takes X11 where both are named, unless SDL_VIDEODRIVER asks for Wayland first.
bool SdlTakesWayland() {
    if (!Named("WAYLAND_DISPLAY")) return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return std::strncmp(asked, "wayland", 7) == 0;
    return !Named("DISPLAY");
}

void NoteSeat(void* seen, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(seen) = true;
}

void ForgetGlobal(void*, wl_registry*, uint32_t) {}

}  // namespace

bool WaylandWithoutASeat() {
    if (!SdlTakesWayland()) return false;
    wl_display* display = wl_display_connect(nullptr);
    // Unreachable: SDL finds that out itself, and says so without crashing.
    if (!display) return false;
    bool seat = false;
    static const wl_registry_listener Listener{NoteSeat, ForgetGlobal};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &Listener, &seat);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && !seat;
}

int QuitSignal() { return Ending.quitSignal; }

void SetDisplayLostHandler(void (*handler)()) { Ending.displayLost = handler; }

}  // namespace fw

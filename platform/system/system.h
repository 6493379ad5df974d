// Platform-internal: the clock, the files, the way the program ends and, in the browser, the page.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace fw {

// ---- Clock (system/clock.cpp) -------------------------------------------------------------------
struct ClockState {
    bool virtualOn = false;
    uint32_t virtualNow = 0;
    // The virtual clock stands still, as a system clock frozen from outside does.
    bool virtualFrozen = false;
    // Sleeps the clock did not show, added to it.
    uint32_t sleptAhead = 0;
    uint64_t randomState = 0x853C49E6748FEA9Bull;
    bool pinnedDate = false;
    std::tm pinned {};
    std::function<void()> sleepHook;
};
extern ClockState Clock;

// ---- Files (system/files.cpp) -------------------------------------------------------------------
// Replaces path with bytes through a temporary file beside it.
bool ReplaceFileWith(const std::string& path, const std::string& bytes);
// The file a read of path opens: path itself, or its place in the asset tree.
std::string ReadablePath(const std::string& path);

// ---- Ending (system/ending.cpp) -----------------------------------------------------------------
// Quit signals only set a flag (QuitSignal); the default actions come back on shutdown.
void CatchQuitSignals();
void ReleaseQuitSignals();
// On X11, after SDL's video has started: Xlib's handlers for a destroyed window and a broken
// connection run the display-lost handler and end the process.
void WatchDisplayServer();
void StopWatchingDisplayServer();
// Runs the display-lost handler and ends the process with exit code 0.
[[noreturn]] void EndForLostDisplay();
// Every window made: on Wayland, its connection is the one DisplayServerGone asks.
void WatchWindow(SDL_Window* window);
bool WaylandWindow(SDL_Window* window);
// The Wayland compositor has gone: its connection failed. (On X11 Xlib's handlers end the process
// before anyone could ask.)
bool DisplayServerGone();

// ---- The page (web/, in the browser build only) -----------------------------------------------
// Copies the files written since the last call to IndexedDB and waits until they are there; false
// when the browser refused them.
bool PersistFiles();
// Where the page says the program lies: "/game/<its name>".
std::string PageProgramPath();
// Offers the file as a download from the page.
void OfferDownload(const std::string& path);

}  // namespace fw

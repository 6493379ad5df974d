// Platform-internal: the clock, the files, the way the program ends and, in the browser, the page.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace fw {

// ---- Clock (system/clock.cpp) -------------------------------------------------------------------
struct ClockState {
    // Sleeps the clock did not show, added to it.
    uint32_t sleptAhead = 0;
    uint64_t randomState = 0x853C49E6748FEA9Bull;
};
extern ClockState Clock;

// ---- Files (system/files.cpp) -------------------------------------------------------------------
// Replaces path with bytes through a temporary file beside it.
bool ReplaceFileWith(const std::string& path, const std::string& bytes);
// The file a read of path opens: path itself, or its place in the asset tree.
std::string ReadablePath(const std::string& path);

// ---- The file store (system/store.cpp; web/store.cpp in the browser) ----------------------------
// A file written through OpenWrite was closed.
void KeepWrittenFiles();
// A new file was just put in folder: 0 once it will survive a power cut (or a reload), else the
// errno of what went wrong.
int SyncFolderOfNewFile(const std::string& folder);
// Puts the finished temporary file at `to`, never replacing a file there; 0 or the errno.
int PlaceNewFile(const std::string& temp, const std::string& to);
// The running program's path, "" when it cannot be known.
std::string ExecutablePath();

// ---- The host (system/host.cpp; web/host.cpp in the browser) ----------------------------------
// The key a press stands for: in the browser some keys stand in for ones it keeps for itself.
int StandInFor(int key, bool altHeld);
// The name of the key that stands in for key here, "" when none does.
std::string StandInName(int key);
// There is always somewhere to show the picture (the page's canvas), whatever the environment says.
bool DisplayAlwaysThere();
// The layer's own software renderer is the only one here.
bool SoftwareRendererOnly();
// SavePNG wrote path: where the player cannot reach the file, the host offers it.
void PictureSaved(const std::string& path);

// ---- Waiting (system/wait.cpp; web/wait.cpp in the browser) -------------------------------------
// Waits ms milliseconds of real time.
void WaitRealMillis(int ms);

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
// before anyone could ask.) Also true once the display-lost ending began, or was noted.
bool DisplayServerGone();
void NoteDisplayServerGone();
// The Wayland compositor SDL would open its video on (the one WAYLAND_DISPLAY names, when SDL is
// to take Wayland) offers no seat: no keyboard, pointer or touch, and SDL's own set-up crashes on
// it. Asked before SDL starts.
bool WaylandWithoutASeat();

// ---- The page (web/, in the browser build only) -----------------------------------------------
// Copies the files written since the last call to IndexedDB and waits until they are there; false
// when the browser refused them.
bool PersistFiles();
// Where the page says the program lies: "/game/<its name>".
std::string PageProgramPath();
// Offers the file as a download from the page.
void OfferDownload(const std::string& path);

}  // namespace fw

// Platform-internal: the clock, the files, the way the program ends and, in the browser, the page.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fw {

// ---- Clock (system/clock.cpp) -------------------------------------------------------------------
struct ClockState {
    // Sleeps the clock did not show, added to it.
    uint32_t sleptAhead = 0;
    bool drawWhileWaiting = true;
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
// What the store answers when the browser keeps no files for the page (site data blocked) or its
// storage for the page is full, beside the errno values; FileErrorText says them.
constexpr int StoreRefused = -5;
constexpr int StoreFull = -6;
// The lock every holder of the files beside this program's other copies honours, taken once the
// folder's own lock is held: in the browser the page's other tabs share the files. Held: handle is
// 0 where there are no such holders, and folder's files are as the store holds them now.
LockOutcome HoldStoreLock(const std::string& folder, int waitMillis, int& handle);
void LetGoOfStoreLock(int handle);
// The running program's path, "" when it cannot be known.
std::string ExecutablePath();

// ---- The host (system/host.cpp; web/host.cpp in the browser) ----------------------------------
// The key a press stands for: in the browser some keys stand in for ones it keeps for itself.
int StandInFor(int key, bool altHeld);
// The name of the key that stands in for key here, "" when none does.
std::string StandInName(int key);
// There is always somewhere to show the picture (the page's canvas), whatever the environment says.
bool DisplayAlwaysThere();
// The renderers the host has, best first, whatever the kind asks for, and why (for the log); empty
// where the kind decides.
std::vector<std::string> HostRenderers(std::string& why);
// SavePNG wrote path: where the player cannot reach the file, the host offers it.
void PictureSaved(const std::string& path);
// The window's size in pixels: in the browser the canvas's own, which the page keeps at its size
// on the page times the screen's pixel ratio.
void WindowPixelSize(SDL_Window* window, int& w, int& h);
// The page lays the canvas out and the window takes its size: no smallest size applies.
bool PageSizesWindow();
// The software renderer's frame shown at area of the window's pixels by the host's own way, where
// it has one (the page's canvas at its full pixel size); false where the window surface shows it.
// Only rows [changedTop, changedBottom) differ from the frame the host showed last.
bool ShowFrameOnHost(const uint32_t* pixels, int pitch, int w, int h, const SDL_Rect& area, int changedTop,
                     int changedBottom);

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
// Copies the files this tab wrote or removed since the last call to IndexedDB and waits until they
// are there: 0, StoreRefused or StoreFull.
int PersistFiles();
// The page's own lock on folder, shared by its tabs: Held with its handle; HeldElsewhere when
// another tab held it for waitMillis; NotKept when the browser keeps no locks for the page.
LockOutcome HoldPageLock(const std::string& folder, int waitMillis, int& handle);
void LetGoOfPageLock(int handle);
// Where the page says the program lies: "/game/<its name>".
std::string PageProgramPath();
// Offers the file as a download from the page.
void OfferDownload(const std::string& path);
// Whether the browser gives the page WebGL.
bool PageHasWebGL();
// The canvas's backing store, in pixels.
void CanvasPixelSize(int& w, int& h);
// Puts a frame of w x h pixels (0x00RRGGBB, pitch pixels a row) at area of the canvas, the rest of
// it black; false when the canvas gives no 2D context. Only rows [changedTop, changedBottom) differ
// from the frame put there last.
bool ShowFrameOnCanvas(const uint32_t* pixels, int pitch, int w, int h, const SDL_Rect& area, int changedTop,
                       int changedBottom);

}  // namespace fw

// Display setup: the mode list, the back-end, colour depth and logical size, the crash marker.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace fw {

// Present in the game folder while a display is set up; a renderer that kills the process leaves
// it behind, and the next run then avoids the OpenGL renderer.
inline const std::string CrashMarkerFile = "crash.dat";

struct DisplayState {
    std::array<int32_t, 2500> ModeWidths{};
    std::array<int32_t, 2500> ModeHeights{};
    int32_t ModeCount = 0;
    int32_t DisplayWidth = 800;
    int32_t DisplayHeight = 600;
    int32_t LogicalWidth = 1280;
    int32_t LogicalHeight = 960;
    int32_t DisplayShown = 0;
    // The GfxEngine setting the open display was set up with, and the renderer drawing for it
    // when that is not the kind's own ("software", "opengles2"; empty when it is).
    int32_t AppliedEngine = -1;
    std::string DrawnBy;
    // The open display: 1 when it went full screen; 1 when this run's command line chose it (the
    // settings panel then shows it rather than the saved choice, until the player changes that).
    int32_t FullscreenInUse = 0;
    int32_t ChosenForThisRun = 0;
    // 1 after "Apply" with the command line's display untouched in the panel: the next display
    // keeps what the command line chose.
    int32_t CommandLineKept = 0;
    // Why full screen opened at another size than asked for; empty when it did not.
    std::string FullscreenFallback;
    // This copy's hold on "crash.dat" while it sets up its display.
    FileLock HeldCrashMarker;
};
extern DisplayState Display;

void ApplyDisplaySettings();
// Lets go of this copy's hold on "crash.dat": a way out during display setup is no crash. True
// when the marker was removed (no other copy was setting up its display).
bool LetGoOfCrashMarker();

// A GfxEngine choice's label for the settings panel, "name|note": as given, but for the kind the
// display was set up with while another renderer draws it, whose note names that renderer.
std::string EngineLabel(int engine, const std::string& label);

// A mode is usable when its height is 16:10, 16:9 or 4:3 of its width (integer divisions).
bool UsableMode(int w, int h);
// Fills the mode list from GraphicsModes() and settles the request onto a listed mode: in a
// window, or else the mode used before; full screen, or else the listed one nearest to it. Full
// screen asked for on the command line without a size asks for the desktop's own size.
void BuildModeList();
// The size full screen takes at the desktop's own mode: the desktop's size where its shape is
// 16:9, 16:10 or 4:3, else the largest of those shapes inside it, shown with black bars (1280x960
// on 1280x1024, 1360x765 on 1360x768, 1920x1080 on 2560x1080). 0 x 0 when the desktop is unknown.
GraphicsMode DesktopFit();
struct LogicalSize {
    int32_t width = 1280;
    int32_t height = 960;
    int32_t widescreen = 0;
};
LogicalSize LogicalSizeFor(int displayWidth, int displayHeight);

}  // namespace fw

// Display setup: the mode list, the back-end, colour depth and logical size, the crash marker.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "../platform/platform.h"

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
// Fills the mode list from GraphicsModes() and settles the request onto a listed mode, or onto the
// mode used before.
void BuildModeList();
struct LogicalSize {
    int32_t width = 1280;
    int32_t height = 960;
    int32_t widescreen = 0;
};
LogicalSize LogicalSizeFor(int displayWidth, int displayHeight);

// Display setup: the mode list, the back-end, colour depth and logical size, the crash marker.
#pragma once

#include <array>
#include <cstdint>

struct DisplayState {
    std::array<int32_t, 2500> ModeWidths{};
    std::array<int32_t, 2500> ModeHeights{};
    int32_t ModeCount = 0;
    int32_t DisplayWidth = 800;
    int32_t DisplayHeight = 600;
    int32_t LogicalWidth = 1280;
    int32_t LogicalHeight = 960;
    int32_t DisplayShown = 0;
};
extern DisplayState Display;

void ApplyDisplaySettings();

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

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

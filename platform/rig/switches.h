// Platform-internal: what of the layer only the headless rig sets and reads. The layer follows
// these switches and keeps these counts; a shipped game leaves them as they start.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace fw {

// The display (video/display.cpp).
struct ScriptedVideoState {
    // SDL's offscreen video driver and the software renderer.
    bool headless = false;
    // Headless, the selected back-end's own renderer instead of the software one.
    bool headlessOpenGL = false;
    // The OpenGL kind stays on OpenGL even where a software rasteriser runs it.
    bool keepSoftwareOpenGL = false;
    bool stockRenderer = false;  // OpenGL through SDL's renderer instead of the layer's own path
    bool vsync = true;           // Flip(-1)'s own 60 Hz wait
    std::vector<GraphicsMode> modes;  // what GraphicsModes reports while not empty
    float pixelScale = 0;  // drawable pixels a window point, as a HiDPI screen has (0: the system's)
    std::function<void()> flipHook;
    int flipCount = 0;
    int windowsMade = 0;
};
extern ScriptedVideoState ScriptedVideo;

// The virtual clock and date (system/clock.cpp).
struct ScriptedClockState {
    bool virtualOn = false;
    uint32_t virtualNow = 0;
    // The virtual clock stands still, as a system clock frozen from outside does.
    bool virtualFrozen = false;
    bool pinnedDate = false;
    std::tm pinned{};
    std::function<void()> sleepHook;
};
extern ScriptedClockState ScriptedClock;

}  // namespace fw

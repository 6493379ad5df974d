/*
 * Setters that store each display switch, hook and scripted value in the shared Video state, plus
 * getters for its flip and window counters.
 */
#include "platform/video/switches.h"

#include "platform/video/video.h"

namespace fw {

void UseHeadlessDisplay(bool on) {
    Video.headless = on;
}

void AllowHeadlessOpenGL(bool on) {
    Video.headlessOpenGL = on;
}

void KeepSoftwareOpenGL(bool on) {
    Video.keepSoftwareOpenGL = on;
}

void UseStockRenderer(bool on) {
    Video.stockRenderer = on;
}

void UseFlipWait(bool on) {
    Video.vsync = on;
}

void ScriptDisplayModes(const std::vector<GraphicsMode>& modes) {
    Video.scriptedModes = modes;
}

void ScriptPixelScale(float scale) {
    Video.scriptedPixelScale = scale;
}

// The hook is moved in and replaces any hook set before.
void SetFlipHook(std::function<void()> hook) {
    Video.flipHook = std::move(hook);
}

int FlipsMade() {
    return Video.flipCount;
}

int WindowsMade() {
    return Video.windowsMade;
}

}  // namespace fw

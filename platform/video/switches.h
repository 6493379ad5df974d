// Platform-internal: the display's switches, hooks and counters, which only the headless rig turns
// and reads (platform/rig/rig.h says what each does).
#pragma once

#include <functional>
#include <vector>

#include "platform/platform.h"

namespace fw {

void UseHeadlessDisplay(bool on);
void AllowHeadlessOpenGL(bool on);
void KeepSoftwareOpenGL(bool on);
void UseStockRenderer(bool on);
void UseFlipWait(bool on);
// An empty list gives back the system's modes.
void ScriptDisplayModes(const std::vector<GraphicsMode>& modes);
// 0 gives back the system's.
void ScriptPixelScale(float scale);
void SetFlipHook(std::function<void()> hook);
int FlipsMade();
int WindowsMade();

}  // namespace fw

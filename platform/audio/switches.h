// Platform-internal: the audio layer's switches, which only the headless rig turns
// (platform/rig/audio_rig.h says what each does).
#pragma once

#include <cstdint>
#include <functional>

namespace fw {

// Shut down, every channel forgotten: the layer as a fresh start finds it.
void ResetAudioLayer();
// The output device unplugged (false) or plugged in again (true), as the system reports it.
void ReportOutputDevice(bool present);
void SetAudioOutputHook(std::function<void(const int16_t*, int)> hook);

}  // namespace fw

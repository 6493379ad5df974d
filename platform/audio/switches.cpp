#include "platform/audio/switches.h"

#include <vector>

#include "platform/audio/internal.h"

namespace fw {

void ResetAudioLayer() {
    ShutdownAudio();
    // Declared before the lock, so the channels are let go after it is released.
    std::vector<Channel> forgotten;
    std::lock_guard lock(AudioLock);
    forgotten.swap(Audio.Sounding);
    Audio = {};
}

void ReportOutputDevice(bool present) {
    Audio.AlForcedDisconnect = !present;
    if (present || Audio.Output == AudioOutput::Mixer) PushMixerDeviceEvent(present);
}

void SetAudioOutputHook(std::function<void(const int16_t*, int)> hook) {
    std::lock_guard lock(AudioLock);
    Audio.OutputHook = std::move(hook);
}

}  // namespace fw

// The audio layer's side of the headless rig: what a channel is doing, and the output device
// unplugged and plugged in as the system would report it.
#include "platform/audio/internal.h"
#include "platform/audio/switches.h"
#include "platform/rig/audio_rig.h"

namespace fw {

bool RigOutputPlaying(const Channel& channel) {
    if (!channel) return false;
    std::lock_guard lock(AudioLock);
    if (Audio.Output == AudioOutput::Mixer) return channel->Listed && !channel->Paused && !channel->Finished;
    return HasLiveSource(*channel) && OpenALSourcePlaying(*channel);
}

Sound RigCuedSound(const Channel& channel) {
    if (!channel) return nullptr;
    std::lock_guard lock(AudioLock);
    return channel->Cued;
}

float RigChannelRate(const Channel& channel) {
    if (!channel) return 0;
    std::lock_guard lock(AudioLock);
    return channel->Rate;
}

bool RigChannelPaused(const Channel& channel) {
    if (!channel) return true;
    std::lock_guard lock(AudioLock);
    return channel->Paused;
}

void RigResetAudio() {
    ResetAudioLayer();
}

void RigAudioDeviceRemoved() {
    ReportOutputDevice(false);
}

void RigAudioDeviceAdded() {
    ReportOutputDevice(true);
}

void RigSetAudioOutputHook(std::function<void(const int16_t*, int)> hook) {
    SetAudioOutputHook(std::move(hook));
}

}  // namespace fw

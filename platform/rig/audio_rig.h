// The audio layer's side of the headless rig: what is sounding, and device hot-plugging fed in as
// the system would report it. Tests and benchmarks use it; game code never does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/audio.h"
#include "platform/audio/output.h"

namespace fw {

// Whether the sounding back-end itself is playing the channel now: SDL's device through the
// mixer, or OpenAL's source. False when silent, whatever the clock says.
bool RigOutputPlaying(const Channel& channel);

// What a channel was last cued with and the rate it plays at: which effect a test hears, and how
// high.
Sound RigCuedSound(const Channel& channel);
float RigChannelRate(const Channel& channel);
bool RigChannelPaused(const Channel& channel);

// Shuts the audio down and forgets every channel and the chosen back-end.
void RigResetAudio();

// As if the output device was unplugged, or a device was plugged in.
void RigAudioDeviceRemoved();
void RigAudioDeviceAdded();

// Called on the audio thread with every buffer the software mixer hands to the device. The hook
// runs while the layer's channels are locked: it must not call the layer.
void RigSetAudioOutputHook(std::function<void(const int16_t* frames, int count)> hook);

}  // namespace fw

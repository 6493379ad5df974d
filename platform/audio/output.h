// The audio layer's output as tests and benchmarks read it: the mixer's core and the device it
// feeds. Not part of the layer's operations (platform/audio.h); a game has no use for them.
#pragma once

#include <cstdint>
#include <string>

namespace fw {

// The software mixer's core: mixes every started channel into `frames` interleaved stereo
// 16-bit frames at `rate` Hz and moves the channels on by as much. The device calls it; with no
// device open a test may call it instead.
void MixSoundingChannels(int16_t* out, int frames, int rate);

// The back-end sounding now ("" when silent), and its device's rate and buffer size in frames.
std::string ActiveAudioOutput();
int AudioOutputRate();
int AudioOutputBufferFrames();

}  // namespace fw

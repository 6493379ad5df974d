// The music player: a tune is a module file, an order list of patterns over short sampled loops,
// and each pattern is one bar. One tune plays at a time, over and over, at the player's volumes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio.h"

namespace fw {

struct TunePlayer;

struct MusicState {
    Channel TuneChannel;
    // The fade's start on the millisecond clock and its length; a length of 0 is no fade.
    uint32_t FadeStart = 0;
    int FadeMillis = 0;
    // Guarded by the player's lock, which the audio thread takes to write the tune's frames.
    TunePlayer* Current = nullptr;
    TunePlayer* Pending = nullptr;  // starts when the current tune's bar ends
    TunePlayer* Retired = nullptr;  // let go by the audio thread; freed on the main thread
};
extern MusicState Music;

// Starts the module at `path` from its beginning, in place of any tune. False, with a line in the
// log, when the file is missing or no module: what was playing plays on.
bool PlayTune(const std::string& path);
// Starts the module at `path` when the playing tune's bar ends; at once when none plays.
bool ChangeTune(const std::string& path);
void StopTune();
// Lowers the tune to silence over `millis` milliseconds, then stops it.
void FadeTune(int millis);
bool TunePlaying();
// Once a frame, from FinishFrame: the tune's volume follows MusicVolume x MasterVolume and the fade.
void UpdateTune();

}  // namespace fw

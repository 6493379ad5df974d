// Sound effects on a ring of channels, with the player's volume settings.
#pragma once

#include <array>

#include "../platform/audio.h"

namespace fw {

enum ChannelSlot { FirstRingSlot = 20, LastRingSlot = 255, JingleSlot = 256 };

struct SoundEffectState {
    std::array<Sound, 201> SoundEffects{};
    std::array<Channel, 260> ChannelTable{};
    int RingCursor = FirstRingSlot;
};
extern SoundEffectState Sfx;

void PlaySoundEffect(int number, float rate, float volume, float pan);

}  // namespace fw

// Sound effects on a ring of channels, with the player's volume settings.
#pragma once

#include <array>

#include "platform/audio.h"

namespace fw {

enum ChannelSlot { FirstRingSlot = 20, LastRingSlot = 255, JingleSlot = 256 };

struct SoundEffectState {
    std::array<Sound, 201> SoundEffects{};
    std::array<Channel, 260> ChannelTable{};
    int RingCursor = FirstRingSlot;
};
extern SoundEffectState Sfx;

// Effect `number` (1-200, the game folder's NNN.wav) on the ring, at the Sound and Master volumes
// times volume (0-1); rate 0.25-4 times its own; pan -1 (left) to 1 (right).
void PlaySoundEffect(int number, float rate, float volume, float pan);
// The same for a sound of the game's own, from any WAV file LoadSoundFile reads.
void PlaySoundEffect(const Sound& effect, float rate, float volume, float pan);

}  // namespace fw

// Sound effects on the ring of channel slots 20-255.
#include "sound/effects.h"

#include "core/settings_tables.h"

namespace fw {

SoundEffectState Sfx;

// Written so that a value failing a test, not-a-number included, takes that bound.
static float Limited(float value, float low, float high) {
    if (!(value >= low)) return low;
    if (!(value <= high)) return high;
    return value;
}

static void AdvanceRingCursor() {
    const int next = Sfx.RingCursor + 1;
    Sfx.RingCursor = (next < FirstRingSlot || next > LastRingSlot) ? FirstRingSlot : next;
}

void PlaySoundEffect(int number, float rate, float volume, float pan) {
    if (number < 0 || number >= static_cast<int>(Sfx.SoundEffects.size())) return;
    PlaySoundEffect(Sfx.SoundEffects[number], rate, volume, pan);
}

void PlaySoundEffect(const Sound& effect, float rate, float volume, float pan) {
    if (Settings[SoundVolume] <= 0 || !effect) return;

    AdvanceRingCursor();
    volume = Limited(volume, 0, 1);
    rate = Limited(rate, 0.25f, 4);
    pan = Limited(pan, -1, 1);

    // The ring steals its slot from the effect started 236 effects ago if that one still sounds.
    Channel& slot = Sfx.ChannelTable[Sfx.RingCursor];
    if (slot && Playing(slot)) {
        Stop(slot);
        slot = nullptr;
    }
    if (!slot) slot = AllocChannel();

    CueSoundOn(effect, slot);
    const double level = static_cast<double>(Settings[SoundVolume]) * Settings[MasterVolume] / 100 / 100 * volume;
    SetVolume(slot, static_cast<float>(level));
    SetPan(slot, pan);
    SetRate(slot, rate);
    SetPaused(slot, false);
}

}  // namespace fw

#include "sound/effects.h"

#include "config/settings.h"

SoundEffectState Sfx;

void PlaySoundEffect(int, float, float, float) {}

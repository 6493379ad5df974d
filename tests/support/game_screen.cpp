/*
 * Gives tests of the title screen and the play loop a 160 x 120 headless display shared by the
 * whole suite, and before each test clears the rig's hooks, input, the framework and the game's
 * own state. LoadGameEffects and EffectsPlayed work as a pair: the first fills effect slots from
 * the asset pack, and the second scans the channel ring to say which of those slots were cued and
 * at what rate.
 */
#include "tests/support/game_screen.h"

#include "core/game_values.h"
#include "core/text.h"
#include "engine/draw.h"
#include "game/play.h"
#include "game/title.h"
#include "platform/platform.h"
#include "platform/rig/audio_rig.h"
#include "platform/rig/rig.h"
#include "sound/effects.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

namespace fw {

namespace {
// Both LoadGameEffects and EffectsPlayed loop over this list, so an effect missing here is neither
// loaded nor reported.
constexpr int GameEffects[] = {2, 3, 98};
}

void GameScreenTest::SetUpTestSuite() { ASSERT_TRUE(OpenSuiteDisplay(160, 120)); }

void GameScreenTest::TearDownTestSuite() { CloseSuiteDisplay(); }

void GameScreenTest::SetUp() {
    RigSetFlipHook(nullptr);
    RigSetSleepHook(nullptr);
    RigReleaseAll();
    ClearInput();
    ResetFramework();
    Title = {};
    Play = {};
    Game.MouseControl = 1;
    Draw.DrawLimit[MainSprites] = 50000;
}

void GameScreenTest::TearDown() {
    RigRecordDrawing(false);
    RigSetFlipHook(nullptr);
    RigSetSleepHook(nullptr);
    RigReleaseAll();
}

void LoadGameEffects() {
    for (int n : GameEffects) {
        Sfx.SoundEffects[n] = LoadSoundFile(GameFilesDir() + "285/" + LastDigits(n, 3) + ".wav", 0);
        ASSERT_TRUE(Sfx.SoundEffects[n]) << n;
    }
}

std::vector<PlayedEffect> EffectsPlayed() {
    std::vector<PlayedEffect> played;
    // Only slots after FirstRingSlot up to RingCursor have been used since the ring was reset;
    // each channel is matched by its cued sound against the loaded effects.
    for (int slot = FirstRingSlot + 1; slot <= Sfx.RingCursor; ++slot) {
        const Channel& channel = Sfx.ChannelTable[slot];
        for (int n : GameEffects) {
            if (channel && RigCuedSound(channel) == Sfx.SoundEffects[n]) played.push_back({n, RigChannelRate(channel)});
        }
    }
    return played;
}

}  // namespace fw

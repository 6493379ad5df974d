#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "config/settings.h"
#include "config/settings_menu.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/game_values.h"
#include "game/play.h"
#include "game/title.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig.h"
#include "scores/records.h"
#include "tests/support/game_screen.h"

namespace {

constexpr int W = 1280;
constexpr int H = 960;

class PlayLoop : public GameScreenTest {
protected:
    void SetUp() override {
        GameScreenTest::SetUp();
        SeedRandom(7);
        SetLogicalResolution(W, H);
        StartGame(0);
        PointAt(80, 60);
    }

    // The pointer in pixels of the small test display (8 logical units a pixel); the frame cycle
    // samples it at the end of the next frame.
    static void PointAt(int x, int y) {
        RigMovePointer(x, y);
        PlayFrameOrFail();
    }
    static void PlayFrameOrFail() { ASSERT_FALSE(PlayFrame()); }

    static void StartGame(int mode) {
        Game.CurrentGameMode = mode;
        SetUpGame();
    }
    static int BulletsInFlight() {
        int count = 0;
        for (int s = FirstBulletSlot; s <= LastObjectSlot; ++s) count += Play.ObjectTable[s].Glyph > 0;
        return count;
    }
    static void LightAll(bool lit) {
        for (int i = 0; i < Play.LetterCount; ++i) Play.ObjectTable[i].Lit = lit ? 1 : 0;
    }
    // A letter parked at its own target does not move while unlit.
    static void Park(int slot, float x, float y, bool lit) {
        GameObject& letter = Play.ObjectTable[slot];
        letter.X = letter.TargetX = x;
        letter.Y = letter.TargetY = y;
        letter.Lit = lit ? 1 : 0;
    }
};

TEST_F(PlayLoop, SetUpGivesEachDifficultyItsWordAndClock) {
    struct Case {
        int mode;
        std::string word;
        int frames;
    };
    const Case cases[] = {{0, "EASY", 4500}, {1, "HARDER", 3600}, {2, "REALLYHARD", 2700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        StartGame(c.mode);
        EXPECT_EQ(Play.TimeLeft, c.frames);
        EXPECT_EQ(Play.LetterCount, static_cast<int>(c.word.size()));
        for (size_t i = 0; i < c.word.size(); ++i) EXPECT_EQ(Play.ObjectTable[i].Glyph, c.word[i]);
        EXPECT_EQ(Play.ObjectTable[c.word.size()].Glyph, 0);
        // A tight row below the middle, flying up to a row along the top.
        EXPECT_FLOAT_EQ(Play.ObjectTable[1].X, W / 2 - 100 + 32);
        EXPECT_FLOAT_EQ(Play.ObjectTable[1].Y, static_cast<float>(H * 0.65 + 48 * c.mode));
        EXPECT_FLOAT_EQ(Play.ObjectTable[0].TargetY, 100);
    }
}

TEST_F(PlayLoop, ClockShowsWholeSecondsNeverBelowZero) {
    struct Case {
        int timeLeft;
        int shown;
    };
    const Case cases[] = {{4500, 75}, {3600, 60}, {2700, 45}, {60, 1}, {59, 0}, {0, 0}, {-1, 0}};
    for (const Case& c : cases) EXPECT_EQ(SecondsShown(c.timeLeft), c.shown) << c.timeLeft;
}

TEST_F(PlayLoop, TheClockShowsSeventyFiveFirstAndZeroLast) {
    StartGame(0);
    EXPECT_EQ(SecondsShown(Play.TimeLeft), 75);
    ASSERT_FALSE(PlayFrame());
    EXPECT_EQ(Play.TimeLeft, 4499);
    // Skip to the last two seconds: 120 frames left run 121 more frames, the last showing 0.
    Play.TimeLeft = 120;
    int frames = 0;
    int lastShown = -1;
    bool ended = false;
    while (!ended && frames < 200) {
        lastShown = SecondsShown(Play.TimeLeft);
        ended = PlayFrame();
        ++frames;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(frames, 121);
    EXPECT_EQ(lastShown, 0);
    EXPECT_EQ(Play.EndCode, 1);
    EXPECT_EQ(Play.TimeLeft, -1);
}

TEST_F(PlayLoop, NoShotOnceTheClockHasReachedZero) {
    struct Case {
        int timeLeft;
        int bullets;
    };
    const Case cases[] = {{2, 1}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeLeft);
        StartGame(0);
        Play.FireLatch = 0;
        Play.TimeLeft = c.timeLeft;
        RigButtonDown(1);
        PollInput();
        PlayFrame();
        RigButtonUp(1);
        PollInput();
        EXPECT_EQ(BulletsInFlight(), c.bullets);
    }
}

TEST_F(PlayLoop, TheGameEndsWhenTheClockFallsBelowZeroEvenWithEveryLetterLit) {
    StartGame(0);
    Game.CurrentScore = 500;
    Play.TimeLeft = 0;
    LightAll(true);
    EXPECT_TRUE(PlayFrame());
    EXPECT_EQ(Play.EndCode, 1);
    // The completion is still counted, with the -1 frames left.
    EXPECT_EQ(Game.CurrentScore, 499);
}

TEST_F(PlayLoop, CompletionAddsTheFramesLeftAndGivesTimeBackUpToTheStart) {
    struct Case {
        int mode;
        int timeLeft;
        int scoreGain;
        int timeAfter;
    };
    const Case cases[] = {
        {0, 1800, 1799, 2699}, {0, 4200, 4199, 4500}, {1, 1000, 999, 1699}, {2, 2600, 2599, 2700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeLeft);
        StartGame(c.mode);
        Game.CurrentScore = 100;
        Play.TimeLeft = c.timeLeft;
        LightAll(true);
        EXPECT_FALSE(PlayFrame());
        EXPECT_EQ(Game.CurrentScore, 100 + c.scoreGain);
        EXPECT_EQ(Play.TimeLeft, c.timeAfter);
        EXPECT_GE(Play.Pattern, 0);
        EXPECT_LE(Play.Pattern, 6);
        for (int i = 0; i < Play.LetterCount; ++i) EXPECT_EQ(Play.ObjectTable[i].Lit, 0) << i;
    }
}

TEST_F(PlayLoop, ABulletChangesOneLetterAndPrefersLighting) {
    struct Case {
        bool lit0, lit1;
        bool near1;  // letter 1 shares letter 0's spot
        float after0, after1;
    };
    const Case cases[] = {
        {false, false, true, 0, 1},  // two unlit: the higher slot lights
        {true, false, true, 1, 1},   // lit + unlit: the unlit one lights, the lit one stays
        {false, true, true, 1, 1},
        {true, true, true, 1, 0},    // two lit: the higher slot goes out
        {true, false, false, 0, 0},  // a lit letter alone goes out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lit0 << c.lit1 << c.near1);
        StartGame(0);
        Park(0, 640, 400, c.lit0);
        Park(1, c.near1 ? 640 : 200, c.near1 ? 400 : 700, c.lit1);
        GameObject& bullet = Play.ObjectTable[FirstBulletSlot];
        bullet = {'|', 0, -20, 640, 420, 0};
        PlayFrame();
        EXPECT_EQ(Play.ObjectTable[0].Lit, c.after0);
        EXPECT_EQ(Play.ObjectTable[1].Lit, c.after1);
        EXPECT_EQ(bullet.Glyph, 0) << "a hit frees the bullet";
    }
}

TEST_F(PlayLoop, ALetterPutOutFliesBackIntoTheFormation) {
    StartGame(0);
    Park(0, 640, 400, true);
    Play.ObjectTable[FirstBulletSlot] = {'|', 0, -20, 640, 420, 0};
    PlayFrame();
    ASSERT_EQ(Play.ObjectTable[0].Lit, 0);
    for (int i = 0; i < 40; ++i) PlayFrame();
    const GameObject& letter = Play.ObjectTable[0];
    EXPECT_NEAR(letter.X, 0.5f * W / 4.5f, 1.0f);
    EXPECT_NEAR(letter.Y, 100, 1.0f);
}

TEST_F(PlayLoop, TheGunSwingsOppositeThePointerAndLeansTowardIt) {
    struct Case {
        int cursorX;  // the pointer as the frame cycle sampled it
        int gunX;
        int angle;
    };
    const Case cases[] = {{640, 640, 0}, {1279, 24, 87}, {0, W - 24, -87}, {1000, 208, 49}, {300, 1048, -46}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursorX);
        StartGame(0);
        Frame.CursorX = c.cursorX;
        PlayFrame();
        EXPECT_EQ(Play.GunX, c.gunX);
        EXPECT_EQ(Play.GunAngle, c.angle);
        EXPECT_EQ(Play.GunY, static_cast<int>(H * 0.97 - std::abs(c.angle)));
        // A shot leaves along the lean.
        Frame.CursorX = c.cursorX;
        Play.FireLatch = 0;
        RigButtonDown(1);
        PollInput();
        PlayFrame();
        RigButtonUp(1);
        PollInput();
        const GameObject& bullet = Play.ObjectTable[LastObjectSlot];
        ASSERT_EQ(bullet.Glyph, '|');
        EXPECT_NEAR(bullet.TargetX, 20 * std::sin(c.angle * std::numbers::pi / 180), 1e-4);
        EXPECT_NEAR(bullet.TargetY, -20 * std::cos(c.angle * std::numbers::pi / 180), 1e-4);
    }
}

TEST_F(PlayLoop, TheGunFollowsTheRealPointer) {
    PointAt(120, 60);  // logical 960: right of centre
    PlayFrame();
    EXPECT_EQ(Play.GunX, 640 - 384);
    EXPECT_EQ(Play.GunAngle, 43);
}

TEST_F(PlayLoop, OneShotPerPressAndTheStartingClickDoesNotFire) {
    StartGame(0);
    RigButtonDown(1);  // still held from the click on "Click Here to Start"
    PollInput();
    for (int i = 0; i < 5; ++i) PlayFrame();
    EXPECT_EQ(BulletsInFlight(), 0);
    RigButtonUp(1);
    PollInput();
    PlayFrame();
    RigButtonDown(1);
    PollInput();
    for (int i = 0; i < 10; ++i) PlayFrame();
    EXPECT_EQ(BulletsInFlight(), 1);
    RigButtonUp(1);
    PollInput();
    PlayFrame();
    RigButtonDown(1);
    PollInput();
    PlayFrame();
    EXPECT_EQ(BulletsInFlight(), 2);
}

TEST_F(PlayLoop, FreeBulletSlotsAreTakenFromTheTopAndTheLastIsReusedWhenFull) {
    EXPECT_EQ(FindFreeBulletSlot(), LastObjectSlot);
    for (int s = FirstBulletSlot; s <= LastObjectSlot; ++s) Play.ObjectTable[s].Glyph = '|';
    Play.LastFreeBulletSlot = 0;
    EXPECT_EQ(FindFreeBulletSlot(), 0) << "no slot before the first success";
    for (int s = FirstBulletSlot; s <= LastObjectSlot; ++s) Play.ObjectTable[s].Glyph = 0;
    for (int s = LastObjectSlot; s >= FirstBulletSlot; --s) {
        ASSERT_EQ(FindFreeBulletSlot(), s);
        Play.ObjectTable[s].Glyph = '|';
    }
    EXPECT_EQ(FindFreeBulletSlot(), FirstBulletSlot);
    Play.ObjectTable[300].Glyph = 0;
    EXPECT_EQ(FindFreeBulletSlot(), 300);
}

TEST_F(PlayLoop, AShotWithEverySlotInFlightReplacesTheLastBullet) {
    StartGame(0);
    for (int s = LastObjectSlot; s >= FirstBulletSlot; --s) {
        const int slot = FindFreeBulletSlot();
        // Parked low at the side, still, far from every letter.
        Play.ObjectTable[slot] = {'|', 0, 0, 20, static_cast<float>(H - 10), 0};
    }
    Play.FireLatch = 0;
    RigButtonDown(1);
    PollInput();
    PlayFrame();
    EXPECT_EQ(BulletsInFlight(), 481);
    EXPECT_FLOAT_EQ(Play.ObjectTable[FirstBulletSlot].TargetY, -20);
    EXPECT_FLOAT_EQ(Play.ObjectTable[FirstBulletSlot + 1].TargetY, 0);
}

TEST_F(PlayLoop, RowFormationsSpanTheWholeWidthAfterADisplayChange) {
    for (int pattern : {0, 5}) {
        SCOPED_TRACE(pattern);
        StartGame(2);
        PlayFrame();
        Display.DisplayWidth = 1280;
        Display.DisplayHeight = 720;
        Display.LogicalWidth = 1600;
        Display.LogicalHeight = 900;
        SetLogicalResolution(1600, 900);
        Play.Pattern = pattern;
        PlayFrame();
        const int n = Play.LetterCount;
        EXPECT_FLOAT_EQ(Play.ObjectTable[0].TargetX, static_cast<float>(0.5 * 1600 / (n + 0.5)));
        EXPECT_FLOAT_EQ(Play.ObjectTable[n - 1].TargetX, static_cast<float>((n - 0.5) * 1600 / (n + 0.5)));
        Display = {};
        SetLogicalResolution(W, H);
    }
}

TEST_F(PlayLoop, AnEasyGameAfterAReallyHardOneStartsClean) {
    StartGame(2);
    LightAll(true);
    Play.ObjectTable[7].Lit = 0;
    Play.FireLatch = 0;
    RigButtonDown(1);
    PollInput();
    PlayFrame();
    RigButtonUp(1);
    PollInput();
    ASSERT_EQ(BulletsInFlight(), 1);
    StartGame(0);
    for (int s = 0; s <= LastObjectSlot; ++s) {
        const GameObject& slot = Play.ObjectTable[s];
        if (s < 4) {
            EXPECT_EQ(slot.Glyph, std::string("EASY")[s]);
        } else {
            EXPECT_EQ(slot.Glyph, 0) << s;
        }
        EXPECT_EQ(slot.Lit, 0) << s;
    }
    EXPECT_EQ(Play.LetterCount, 4);
}

TEST_F(PlayLoop, PhaseDrivesTheRingsInDegrees) {
    StartGame(0);
    Play.Pattern = 1;
    Play.Phase = 89.5f;
    PlayFrame();
    // Letter 0 at 90 degrees on the ring: at its right-hand point.
    EXPECT_FLOAT_EQ(Play.ObjectTable[0].TargetX, static_cast<float>(W / 2 + W / 3));
    EXPECT_NEAR(Play.ObjectTable[0].TargetY, H / 2, 1e-3);
    Play.Phase = 360;
    PlayFrame();
    EXPECT_FLOAT_EQ(Play.Phase, 0.5f);
}

TEST_F(PlayLoop, AWholeGameEndsInARecordAfterTheNameIsConfirmed) {
    struct Case {
        bool quit;
        int quitFlag;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.quit);
        Hiscores.LocalScores.clear();
        Game.CurrentGameMode = 1;
        Frame.PlayState = 1;
        int frames = 0;
        int pauseStep = 0;
        RigSetSleepHook([] {
            if (KeyHeld(KeyEscape)) RigKeyUp(KeyEscape);
        });
        RigSetFlipHook([&] {
            ++frames;
            if (Frame.PlayState == 0) {  // name entry: confirm at once
                RigKeyDown(KeyEnter);
                RigKeyUp(KeyEnter);
                return;
            }
            if (Frame.PlayState == 2) {  // pause menu: up to "Quit", then Escape
                ++pauseStep;
                if (pauseStep == 2) RigKeyDown(KeyUpArrow);
                if (pauseStep == 3) RigKeyUp(KeyUpArrow);
                if (pauseStep == 4) RigKeyDown(KeyEscape);
                return;
            }
            if (frames == 10) Game.CurrentScore = 1234;
            if (frames == 20) {
                if (c.quit) {
                    RigKeyDown(KeyEscape);
                } else {
                    Play.TimeLeft = 0;
                }
            }
        });
        RunGame();
        RigSetFlipHook(nullptr);
        RigSetSleepHook(nullptr);
        EXPECT_EQ(Play.EndCode, c.quit ? 99 : 1);
        EXPECT_EQ(Frame.PlayState, 0);
        ASSERT_EQ(Hiscores.LocalScores.size(), 1u);
        const Scores& record = *Hiscores.LocalScores.front();
        EXPECT_EQ(record.Score, 1234);
        EXPECT_EQ(record.Quit, c.quitFlag);
        EXPECT_EQ(record.GameMode, 1);
    }
}

}  // namespace

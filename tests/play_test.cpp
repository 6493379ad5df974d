/*
 * Drives the game's play loop headlessly, one PlayFrame call at a time, and checks the shared
 * globals Play, Game, Frame and Display along with what the rig recorded of each presented frame.
 * Most tests set the state directly, such as the clock, lit letters or bullet slots, run a single
 * frame and read the outcome back. Input goes through the rig's button and key calls, and
 * PollInput must run before the next frame sees it. One test runs the whole game through RunGame,
 * steering it from flip and sleep hooks. A true result from PlayFrame means the game ended.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>
#include <numbers>
#include <string>

#include "config/settings.h"
#include "core/game_values.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/settings_menu.h"
#include "game/play.h"
#include "game/title.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "scores/records.h"
#include "sound/effects.h"
#include "tests/support/game_screen.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

// The logical resolution the fixture sets. Every expected position in these tests is in these
// units.
constexpr int W = 1280;
constexpr int H = 960;

class PlayLoop : public GameScreenTest {
protected:
    // The random seed is set before StartGame so that formations repeat from run to run. The
    // resolution is set before StartGame too, because the starting positions are computed from it.
    // PointAt(80, 60) is logical (640, 480), which leaves the pointer centred.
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
        // Plays one frame so that the pointer is actually sampled.
        PlayFrameOrFail();
    }
    // PlayFrame returns true when the game ends, so a setup frame that ends the game fails the
    // test.
    static void PlayFrameOrFail() { ASSERT_FALSE(PlayFrame()); }

    static void StartGame(int mode) {
        // SetUpGame reads the mode from this global.
        Game.CurrentGameMode = mode;
        SetUpGame();
    }
    static int BulletsInFlight() {
        int count = 0;
        // Bullets live in slots FirstBulletSlot through LastObjectSlot inclusive. A slot is in
        // flight while its Glyph is above zero.
        for (int s = FirstBulletSlot; s <= LastObjectSlot; ++s) count += Play.ObjectTable[s].Glyph > 0;
        return count;
    }
    static void LightAll(bool lit) {
        for (int i = 0; i < Play.LetterCount; ++i) Play.ObjectTable[i].Lit = lit ? 1 : 0;
    }
    // A bullet standing still at (x, y), or moving on by (vx, vy) a frame.
    static GameObject& PlaceBullet(float x, float y, float vx = 0, float vy = 0) {
        GameObject& bullet = Play.ObjectTable[FirstBulletSlot];
        // For a bullet, the second and third fields hold its velocity per frame. The gun test
        // reads that velocity back from TargetX and TargetY.
        bullet = {'|', vx, vy, x, y, 0};
        return bullet;
    }
    // The texts the last presented frame drew at the point (x, y), alignment aside.
    static std::vector<std::string> TextsAt(int x, int y) {
        std::vector<std::string> found;
        for (const DrawnText& t : RigPresentedFrame().texts) {
            // The match is an exact float comparison, so only texts placed at precisely that point
            // are found.
            if (t.x == static_cast<float>(x) && t.y == static_cast<float>(y)) found.push_back(t.text);
        }
        return found;
    }
    // A letter parked at its own target does not move while unlit.
    static void Park(int slot, float x, float y, bool lit) {
        GameObject& letter = Play.ObjectTable[slot];
        // With position and target equal, the letter has no distance left to travel.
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
    // Easy gets 4500 frames, which the clock shows as 75 seconds. Each harder mode starts its row
    // 48 units lower, so in mode 2 letter 1 has Y = 960 * 0.65 + 96 = 720.
    const Case cases[] = {{0, "EASY", 4500}, {1, "HARDER", 3600}, {2, "REALLYHARD", 2700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        StartGame(c.mode);
        EXPECT_EQ(Play.TimeLeft, c.frames);
        EXPECT_EQ(Play.LetterCount, static_cast<int>(c.word.size()));
        for (size_t i = 0; i < c.word.size(); ++i) EXPECT_EQ(Play.ObjectTable[i].Glyph, c.word[i]);
        // The slot just past the word must be empty.
        EXPECT_EQ(Play.ObjectTable[c.word.size()].Glyph, 0);
        // A tight row below the middle, flying up to a row along the top.
        EXPECT_FLOAT_EQ(Play.ObjectTable[1].X, W / 2 - 100 + 32);
        EXPECT_FLOAT_EQ(Play.ObjectTable[1].Y, static_cast<float>(H * 0.65 + 48 * c.mode));
        EXPECT_FLOAT_EQ(Play.ObjectTable[0].TargetY, 100);
    }
}

// The clock shows the whole seconds left, never below 0: 75 on the first frame of an Easy game and
// 0 on its last.
TEST_F(PlayLoop, TheClockShowsWholeSecondsFromSeventyFiveToZero) {
    const struct {
        int timeLeft;
        std::string shown;
    } cases[] = {{4500, "75"}, {3600, "60"}, {60, "1"}, {59, "0"}, {0, "0"}};
    RigRecordDrawing(true);
    for (const auto& c : cases) {
        StartGame(0);
        Play.TimeLeft = c.timeLeft;
        PlayFrame();
        const std::vector<std::string> texts = TextsAt(W / 2, H / 2);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0], c.shown) << c.timeLeft;
    }
    // Skip to the last two seconds: 120 frames left run 121 more frames, the last showing 0.
    StartGame(0);
    Play.TimeLeft = 120;
    int frames = 0;
    bool ended = false;
    while (!ended && frames < 200) {
        ended = PlayFrame();
        ++frames;
    }
    EXPECT_TRUE(ended);
    // The game ends only when the clock falls below zero, so 120 frames left take 121 ticks to
    // reach -1.
    EXPECT_EQ(frames, 121);
    EXPECT_EQ(TextsAt(W / 2, H / 2)[0], "0");
    EXPECT_EQ(Play.EndCode, 1);
    EXPECT_EQ(Play.TimeLeft, -1);
}

TEST_F(PlayLoop, NoShotOnceTheClockHasReachedZero) {
    struct Case {
        int timeLeft;
        int bullets;
    };
    // The shot still fires with 1 or 2 frames left but not at 0.
    const Case cases[] = {{2, 1}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeLeft);
        StartGame(0);
        // Clearing the latch makes the press count as new. The release and the poll after the
        // frame keep the button from being held into the next case.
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

// The score gains the clock after this frame's tick, which is timeLeft - 1. Easy then gives back
// 900 frames and Harder 700, capped at the mode's starting clock: for Easy, 1799 + 900 = 2699, but
// 4199 + 900 is capped at 4500.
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
        // The new formation is chosen from patterns 0 through 6.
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
        // The bullet starts 20 units below the letters and moves up 20, so it reaches them during
        // this frame.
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
    // Unlit again, letter 0 returns to its place in the row formation: x = 0.5 * 1280 / 4.5, about
    // 142, with y = 100.
    EXPECT_NEAR(letter.X, 0.5f * W / 4.5f, 1.0f);
    EXPECT_NEAR(letter.Y, 100, 1.0f);
}

TEST_F(PlayLoop, TheGunSwingsOppositeThePointerAndLeansTowardIt) {
    struct Case {
        int cursorX;  // the pointer as the frame cycle sampled it
        int gunX;
        int angle;
    };
    // The gun mirrors the pointer about the centre at 1.2 times its distance and stays 24 units
    // from each edge. For example, a pointer at 1000 gives 640 - 360 * 1.2 = 208, while one at
    // 1279 would give about -127 and is held at 24.
    const Case cases[] = {{640, 640, 0}, {1279, 24, 87}, {0, W - 24, -87}, {1000, 208, 49}, {300, 1048, -46}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursorX);
        StartGame(0);
        Frame.CursorX = c.cursorX;
        PlayFrame();
        EXPECT_EQ(Play.GunX, c.gunX);
        EXPECT_EQ(Play.GunAngle, c.angle);
        // The gun rises by its lean. At 87 degrees, 960 * 0.97 - 87 = 844.2, which is kept as 844.
        EXPECT_EQ(Play.GunY, static_cast<int>(H * 0.97 - std::abs(c.angle)));
        // A shot leaves along the lean.
        Frame.CursorX = c.cursorX;
        Play.FireLatch = 0;
        RigButtonDown(1);
        PollInput();
        PlayFrame();
        RigButtonUp(1);
        PollInput();
        // Free slots are taken from the top, so the first shot lands in LastObjectSlot. Its
        // TargetX and TargetY hold a velocity of 20 units a frame along the gun's angle.
        const GameObject& bullet = Play.ObjectTable[LastObjectSlot];
        ASSERT_EQ(bullet.Glyph, '|');
        EXPECT_NEAR(bullet.TargetX, 20 * std::sin(c.angle * std::numbers::pi / 180), 1e-4);
        EXPECT_NEAR(bullet.TargetY, -20 * std::cos(c.angle * std::numbers::pi / 180), 1e-4);
    }
}

// The gun and its bullets turn about their own centres: the gun stands on its point leaning, in
// view at either edge, and a bullet is drawn on its own place.
TEST_F(PlayLoop, TheGunAndItsBulletsTurnAboutTheirOwnCentres) {
    // Returns the first recorded text in the given colour. Here the gun is drawn in (100, 255,
    // 100) and the bullet in (100, 255, 255).
    auto drawnIn = [](int red, int green, int blue) {
        for (const DrawnText& t : RigPresentedFrame().texts) {
            if (t.paint.red == red && t.paint.green == green && t.paint.blue == blue) return t;
        }
        ADD_FAILURE() << "nothing drawn in " << red << "," << green << "," << blue;
        return DrawnText{};
    };
    auto centre = [](const DrawnBox& box) { return std::pair{(box.left + box.right) / 2, (box.top + box.bottom) / 2}; };
    RigRecordDrawing(true);
    for (int cursorX : {1279, 0, 640, 1000}) {
        SCOPED_TRACE(cursorX);
        StartGame(0);
        Frame.CursorX = cursorX;
        Play.FireLatch = 0;
        RigButtonDown(1);
        PollInput();
        PlayFrame();
        RigButtonUp(1);
        const DrawnText gun = drawnIn(100, 255, 100);
        EXPECT_EQ(gun.text, "A");
        EXPECT_FLOAT_EQ(gun.paint.rotation, static_cast<float>(Play.GunAngle));
        const auto [gx, gy] = centre(gun.box);
        EXPECT_NEAR(gx, Play.GunX, 0.5f);
        EXPECT_NEAR(gy, Play.GunY, 0.5f);
        // At least a third of the gun's drawn width must fall inside 0..W, even at the extremes.
        const float inView = std::min(gun.box.right, static_cast<float>(W)) - std::max(gun.box.left, 0.0f);
        EXPECT_GE(inView, (gun.box.right - gun.box.left) / 3) << "the gun is out of view";
        const DrawnText bullet = drawnIn(100, 255, 255);
        const GameObject& shot = Play.ObjectTable[LastObjectSlot];
        const auto [bx, by] = centre(bullet.box);
        EXPECT_NEAR(bx, static_cast<int>(shot.X), 0.5f);
        EXPECT_NEAR(by, static_cast<int>(shot.Y), 0.5f);
    }
}

TEST_F(PlayLoop, TheGunFollowsTheRealPointer) {
    // At 8 logical units a pixel, x = 120 becomes 960, and 960 is 320 right of centre, so the gun
    // moves 384 left.
    PointAt(120, 60);  // logical 960: right of centre
    PlayFrame();
    EXPECT_EQ(Play.GunX, 640 - 384);
    EXPECT_EQ(Play.GunAngle, 43);
}

// The latch needs a release before a press will fire. A button held over from the title fires
// nothing, and holding a fresh press for 10 frames fires only once.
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
    // The search runs downward from LastObjectSlot.
    EXPECT_EQ(FindFreeBulletSlot(), LastObjectSlot);
    for (int s = FirstBulletSlot; s <= LastObjectSlot; ++s) Play.ObjectTable[s].Glyph = '|';
    Play.LastFreeBulletSlot = 0;
    // With every slot full, the search returns LastFreeBulletSlot, the slot of its last success,
    // which is 0 here.
    EXPECT_EQ(FindFreeBulletSlot(), 0) << "no slot before the first success";
    for (int s = FirstBulletSlot; s <= LastObjectSlot; ++s) Play.ObjectTable[s].Glyph = 0;
    for (int s = LastObjectSlot; s >= FirstBulletSlot; --s) {
        ASSERT_EQ(FindFreeBulletSlot(), s);
        Play.ObjectTable[s].Glyph = '|';
    }
    // Filled downward, the last success was FirstBulletSlot, so a full table hands that slot back.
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
    // The table stays full: 481 slots, the whole bullet range. The new shot replaces
    // FirstBulletSlot, the slot returned last, and takes an upward velocity of -20, while its
    // neighbour keeps its still velocity of 0.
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
        // Row targets spread across the new logical width. With the 10 letters of REALLYHARD,
        // letter 0 aims at 0.5 * 1600 / 10.5, about 76.2.
        EXPECT_FLOAT_EQ(Play.ObjectTable[0].TargetX, static_cast<float>(0.5 * 1600 / (n + 0.5)));
        EXPECT_FLOAT_EQ(Play.ObjectTable[n - 1].TargetX, static_cast<float>((n - 0.5) * 1600 / (n + 0.5)));
        // Puts the display back so the next case and the next test start from the fixture's
        // resolution.
        Display = {};
        SetLogicalResolution(W, H);
    }
}

TEST_F(PlayLoop, AnEasyGameAfterAReallyHardOneStartsClean) {
    StartGame(2);
    LightAll(true);
    // A 10-letter game with one bullet in flight leaves slots and lit flags that the Easy setup
    // must clear.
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
    // The phase advances 0.5 before the targets are placed. That makes it exactly 90 degrees,
    // which puts letter 0 at the ring's right-hand point (W/2 + W/3, H/2).
    Play.Phase = 89.5f;
    PlayFrame();
    // Letter 0 at 90 degrees on the ring: at its right-hand point.
    EXPECT_FLOAT_EQ(Play.ObjectTable[0].TargetX, static_cast<float>(W / 2 + W / 3));
    EXPECT_NEAR(Play.ObjectTable[0].TargetY, H / 2, 1e-3);
    Play.Phase = 360;
    PlayFrame();
    // From 360 the phase wraps and still advances, ending at 0.5.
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
        // Releasing Escape on the next sleep makes the press count once.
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
            // The score is set during play, at frame 10. Frame 20 then either opens the pause menu
            // with Escape or runs the clock out.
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
        // Quitting from the pause menu ends with code 99 and marks the saved record as quit. The
        // clock running out ends with code 1.
        EXPECT_EQ(Play.EndCode, c.quit ? 99 : 1);
        EXPECT_EQ(Frame.PlayState, 0);
        ASSERT_EQ(Hiscores.LocalScores.size(), 1u);
        const Scores& record = *Hiscores.LocalScores.front();
        EXPECT_EQ(record.Score, 1234);
        EXPECT_EQ(record.Quit, c.quitFlag);
        EXPECT_EQ(record.GameMode, 1);
    }
}

TEST_F(PlayLoop, EachFormationPutsItsLettersOnItsOwnCurve) {
    using Point = std::pair<double, double>;
    auto sine = [](double d) { return std::sin(d * std::numbers::pi / 180); };
    auto cosine = [](double d) { return std::cos(d * std::numbers::pi / 180); };
    // Letters are 32 degrees apart on each curve, and the phase starts at 19.5 and advances to 20
    // before placement.
    constexpr double Cx = W / 2, Cy = H / 2, Rx = W / 3, Ry = H / 3;
    // Letter i of the four of "EASY" at phase p, as each formation places it.
    const std::function<Point(double, double)> shapes[] = {
        [&](double i, double) { return Point{(i + 0.5) * W / 4.5, 100}; },
        [&](double i, double p) { return Point{Cx + Rx * sine(32 * i + p), Cy - Ry * cosine(32 * i + p)}; },
        [&](double i, double p) { return Point{Cx + Rx * sine(32 * i - p), Cy - Ry * cosine(32 * i - p)}; },
        [&](double i, double p) { return Point{Cx + Rx * sine(32 * i + 4 * p), Cy - Ry * cosine(32 * i + 4 * p)}; },
        [&](double i, double p) { return Point{Cx + Rx * sine(32 * i - 4 * p), Cy - Ry * cosine(32 * i - 8 * p)}; },
        [&](double i, double p) { return Point{(i + 0.5) * W / 4.5, Cy - Ry * cosine(32 * i + 2 * p)}; },
        [&](double i, double p) { return Point{Cx + Rx * sine(32 * i - 2 * p), Cy - H / 12 * cosine(32 * i + 2 * p)}; },
    };
    for (int pattern = 0; pattern <= 6; ++pattern) {
        SCOPED_TRACE(pattern);
        StartGame(0);
        Play.Pattern = pattern;
        Play.Phase = 19.5f;
        PlayFrame();
        for (int i = 0; i < 4; ++i) {
            const auto [x, y] = shapes[pattern](i, 20);
            EXPECT_NEAR(Play.ObjectTable[i].TargetX, x, 1e-3) << i;
            EXPECT_NEAR(Play.ObjectTable[i].TargetY, y, 1e-3) << i;
        }
    }
}

// The score shown eases a fifth of the way each frame and snaps once it is within 5.
TEST_F(PlayLoop, TheShownScoreEasesTowardTheScoreAndSnapsWhenClose) {
    const struct {
        float shown;
        int64_t score;
        std::string drawn;
        float after;
    } cases[] = {
        {0, 1000, "0", 200},   {200, 1000, "200", 360}, {995.5f, 1000, "995", 1000},
        {994, 1000, "994", 1000},   {993.75f, 1000, "993", 995}, {1000, 0, "1000", 800}, {3, 0, "3", 0},
    };
    RigRecordDrawing(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        StartGame(0);
        Play.DisplayedScore = c.shown;
        Game.CurrentScore = c.score;
        PlayFrame();
        EXPECT_EQ(TextsAt(W / 2, H - 48), std::vector<std::string>{c.drawn});
        EXPECT_FLOAT_EQ(Play.DisplayedScore, c.after);
    }
}

// A bullet is freed once it is more than 64 units beyond an edge, and a freed bullet is not drawn.
TEST_F(PlayLoop, BulletsAreFreedBeyondSixtyFourUnitsOffScreen) {
    const struct {
        float x, y, vx, vy;
        bool kept;
    } cases[] = {
        {W + 44, 300, 20, 0, true},  {W + 45, 300, 20, 0, false}, {-44, 300, -20, 0, true},
        {-45, 300, -20, 0, false},   {40, -44, 0, -20, true},     {40, -45, 0, -20, false},
        {40, H + 44, 0, 20, true},   {40, H + 45, 0, 20, false},
    };
    RigRecordDrawing(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        StartGame(0);
        const GameObject& bullet = PlaceBullet(c.x, c.y, c.vx, c.vy);
        PlayFrame();
        EXPECT_EQ(bullet.Glyph != 0, c.kept);
        EXPECT_EQ(TextsReading(RigPresentedFrame(), "|").size(), c.kept ? 1u : 0u);
    }
}

// Freed by leaving the screen, a bullet is still tested against the letters in that frame.
TEST_F(PlayLoop, ABulletLeavingTheScreenStillHitsInThatFrame) {
    StartGame(0);
    // The bullet moves to -70, past the -64 limit, yet it is 30 from the letter's centre, so it
    // still hits in this frame.
    Park(0, -100, 300, true);
    const GameObject& bullet = PlaceBullet(-50, 300, -20, 0);
    PlayFrame();
    EXPECT_EQ(bullet.Glyph, 0);
    EXPECT_EQ(Play.ObjectTable[0].Lit, 0);
}

// A hit needs the bullet within 48 units of the letter's centre on both axes, 48 itself a miss.
TEST_F(PlayLoop, TheHitBoxReachesJustShortOfFortyEightUnits) {
    const struct {
        float dx, dy;
        bool hit;
    } cases[] = {{47.5f, 0, true}, {48, 0, false}, {-47.5f, 0, true}, {-48, 0, false},
                 {0, 47.5f, true}, {0, 48, false}, {0, -48, false}, {-47.5f, 47.5f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
        StartGame(0);
        Park(3, 640, 400, false);
        PlaceBullet(640 + c.dx, 400 + c.dy);
        PlayFrame();
        EXPECT_EQ(Play.ObjectTable[3].Lit, c.hit ? 1 : 0);
    }
}

// The last letter lit by a bullet completes the word in the next frame, not in the frame of the hit.
TEST_F(PlayLoop, ACompletionIsJudgedOnTheLettersAsTheFrameBegan) {
    StartGame(0);
    LightAll(true);
    Park(3, 640, 400, false);
    PlaceBullet(640, 420, 0, -20);
    PlayFrame();
    EXPECT_EQ(Play.ObjectTable[3].Lit, 1);
    EXPECT_EQ(Game.CurrentScore, 0);
    // No completion in the frame of the hit. The next frame ticks the clock to 4498 and adds that.
    EXPECT_EQ(Play.TimeLeft, 4499);
    PlayFrame();
    EXPECT_EQ(Game.CurrentScore, 4498);
    EXPECT_EQ(Play.ObjectTable[3].Lit, 0);
}

// The title's hiscore panel and logo leave 25 units a frame over the game's first 32 frames.
TEST_F(PlayLoop, TheTitlesPanelAndLogoSlideOutOverThirtyTwoFrames) {
    // A blank image gives the logo a handle the test can find among the drawn images.
    Assets.GameLogo = CreateBlankImage(300, 120);
    constexpr int B = 415;  // the panel's width with the 800-wide display the settings start with
    RigRecordDrawing(true);
    StartGame(0);
    for (int frame = 1; frame <= 33; ++frame) {
        SCOPED_TRACE(frame);
        PlayFrame();
        const DrawnFrame& shown = RigPresentedFrame();
        std::vector<std::pair<float, float>> logos;
        for (const DrawnImage& image : shown.images) {
            if (image.image == Assets.GameLogo) logos.emplace_back(image.x, image.y);
        }
        std::vector<float> panels;
        for (const DrawnRect& rect : shown.rects) {
            // The panel is found among the drawn rectangles by its size alone.
            if (rect.w == B + 2 && rect.h == 575) panels.push_back(rect.x);
        }
        // After 32 frames of 25 units each, both have moved 800 units and are no longer drawn.
        if (frame == 33) {
            EXPECT_TRUE(logos.empty());
            EXPECT_TRUE(panels.empty());
            continue;
        }
        const float offset = 25.0f * frame;
        EXPECT_EQ(logos, (std::vector<std::pair<float, float>>{{(W - B) / 2, H / 2 - 60 + offset}}));
        EXPECT_EQ(panels, std::vector<float>{W - (B + 5) + offset + 7});
    }
}

// The last frame is presented once more, then "Game Over" is stamped over it: a white rim, a dark
// outline, yellow on top, in the big font, and presented again. Each presentation is a flip.
TEST_F(PlayLoop, GameOverStandsOverTheLastFrameInARimAndAnOutline) {
    Assets.Fonts[5] = LoadFontFile(GameFilesDir() + "Common/Blue Highway.ttf", 40);
    ASSERT_TRUE(Assets.Fonts[5]);
    RigRecordDrawing(true);
    StartGame(0);
    Play.TimeLeft = 0;
    const int flips = RigFlipCount();
    ASSERT_TRUE(PlayFrame());
    // The last frame is presented once, presented again, and then presented with the stamp.
    EXPECT_EQ(RigFlipCount() - flips, 3);
    const DrawnFrame& shown = RigPresentedFrame();
    const std::vector<DrawnText> stamps = TextsReading(shown, "Game Over");
    // The stamps come in three layers: a 7 x 7 white rim with reach 3 gives 49, a 5 x 5 outline
    // with reach 2 gives 25, and one yellow stamp. Each layer is drawn row by row, dy before dx,
    // in this order.
    ASSERT_EQ(stamps.size(), 49u + 25u + 1u);
    const struct {
        int reach;
        int red, green, blue;
    } layers[] = {{3, 255, 255, 255}, {2, 8, 8, 8}, {0, 255, 255, 0}};
    size_t k = 0;
    for (const auto& layer : layers) {
        for (int dy = -layer.reach; dy <= layer.reach; ++dy) {
            for (int dx = -layer.reach; dx <= layer.reach; ++dx, ++k) {
                const DrawnText& t = stamps[k];
                SCOPED_TRACE(::testing::Message() << layer.reach << ": " << dx << "," << dy);
                EXPECT_EQ(t.x, W / 2 + dx);
                EXPECT_EQ(t.y, H / 2 + dy);
                EXPECT_EQ(t.halign, AlignCentre);
                EXPECT_EQ(t.valign, AlignCentre);
                EXPECT_EQ(t.font, Assets.Fonts[5]);
                // The flip count in paint is the one at the time of drawing, so 2 means the stamp
                // was drawn after both presentations.
                EXPECT_EQ(t.paint.flips, 2) << "stamped after the last frame was presented twice";
                EXPECT_FLOAT_EQ(t.paint.alpha, 1);
                EXPECT_EQ(t.paint.red, layer.red);
                EXPECT_EQ(t.paint.green, layer.green);
                EXPECT_EQ(t.paint.blue, layer.blue);
            }
        }
    }
    const std::vector<DrawnText> clock = TextsReading(shown, "0");
    ASSERT_FALSE(clock.empty());
    EXPECT_EQ(clock[0].paint.flips, 0) << "the last frame lies underneath";
}

TEST_F(PlayLoop, AShotAndAHitPlayTheirEffectsAtTheRecordedPitch) {
    LoadGameEffects();
    StartGame(0);
    Park(3, 640, 400, false);
    PlaceBullet(640, 420, 0, -20);
    Play.FireLatch = 0;
    RigButtonDown(1);
    PollInput();
    PlayFrame();
    RigButtonUp(1);
    ASSERT_EQ(Play.ObjectTable[3].Lit, 1);
    // The shot and the hit land in the same frame, and their effects come in that order: 3 for the
    // shot, then 2 for the hit.
    EXPECT_EQ(EffectsPlayed(), (std::vector<PlayedEffect>{{3, 1}, {2, 1}}));
}

}  // namespace

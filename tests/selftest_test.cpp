#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/log.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/selftest.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

using namespace fw;


namespace {

// Runs the decision rule over scripted frame rates, one per measuring step from 500 sprites up;
// steps past the end of the script hold the last rate. Returns the best count and the steps that
// were measured.
struct Scripted {
    int32_t best = 0;
    std::vector<int32_t> measured;
};

Scripted RunScript(int target, const std::vector<int32_t>& fps) {
    Scripted run;
    run.best = MeasureBestSprites(target, [&](int32_t n) {
        run.measured.push_back(n);
        const size_t step = run.measured.size() - 1;
        return step < fps.size() ? fps[step] : fps.back();
    });
    return run;
}

TEST(SelfTestRule, ScriptedFrameRates) {
    struct Case {
        const char* name;
        int target;
        std::vector<int32_t> fps;
        int32_t best;
        int32_t lastStep;
    };
    const std::vector<Case> cases = {
        {"holds above 54 all the way", 60, {55}, 20000, 20000},
        {"holds 60 all the way", 60, {60}, 20000, 20000},
        {"exactly 54 every step stops at 1000", 60, {54}, 1000, 1000},
        {"holds at 1000, drops at 1500", 60, {60, 55, 53}, 1000, 1500},
        {"drops already at 1000", 60, {60, 40}, 0, 1000},
        {"exactly target - 6 records and stops", 60, {60, 60, 54}, 1500, 1500},
        {"the first step is never judged", 60, {10, 60, 60, 20}, 1500, 2000},
        {"one above the line keeps going", 60, {60, 55, 55, 53}, 1500, 2000},
        {"target 30 holds above 24", 30, {25}, 20000, 20000},
        {"target 30 stops at exactly 24", 30, {30, 25, 24}, 1500, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scripted run = RunScript(c.target, c.fps);
        EXPECT_EQ(run.best, c.best);
        ASSERT_FALSE(run.measured.empty());
        EXPECT_EQ(run.measured.front(), 500);
        EXPECT_EQ(run.measured.back(), c.lastStep);
    }
}

TEST(SelfTestRule, BudgetsAndFloors) {
    struct Case {
        const char* name;
        int32_t best;
        int32_t target;
        int32_t slowIn;
        int32_t measured;
        int32_t main;
        int32_t targetOut;
        int32_t slowOut;
    };
    const std::vector<Case> cases = {
        {"fast machine", 20000, 60, 0, 18000, 18000, 60, 0},
        {"900 is below the floor", 1000, 60, 0, 900, 1000, 30, 1},
        {"best 0", 0, 60, 0, 0, 1000, 30, 1},
        {"just above the floor", 1500, 60, 0, 1350, 1350, 60, 0},
        {"already slow, large budget", 20000, 30, 1, 18000, 18000, 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteBudgets b = BudgetsFromBest(c.best, c.target, c.slowIn);
        EXPECT_EQ(b.measured, c.measured);
        EXPECT_EQ(b.main, c.main);
        EXPECT_EQ(b.glow, 500);
        EXPECT_EQ(b.particles, 500);
        EXPECT_EQ(b.targetFps, c.targetOut);
        EXPECT_EQ(b.slowSystem, c.slowOut);
    }
}

// The real test on the headless display. Cycles take the 15 ms of the frame pacing until the
// given flip, and 101 ms after it, so the machine "slows down" at a chosen step.
class EngineSelfTestRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.Opened());
        SetLogicalResolution(1280, 960);
        OpenLog();
        ResetFramework();
    }
    void TearDown() override { CloseLog(); }

    // Runs the test and returns the number of frames it presented.
    int RunSlowingAfterFlip(int slowFrom) {
        RigSetFlipHook([this] { ++flips; });
        RigSetSleepHook([this, slowFrom] {
            if (flips >= slowFrom) RigAdvanceClock(100);
        });
        EngineSelfTest(60, 2);
        return flips;
    }

    static std::vector<std::string> LinesFrom(const std::string& first) {
        const auto& lines = Log.LogLines;
        return {std::find(lines.begin(), lines.end(), first), lines.end()};
    }

    // A small display: the frames cost little to draw, and the logical size stays 1280 x 960.
    HeadlessDisplay display{320, 240};
    ScratchFolder scratch;
    int flips = 0;
};

TEST_F(EngineSelfTestRun, MachineThatDropsAt1000GetsTheFloorsAndSlowMode) {
    Frame.DebugOverlay = 1;
    const int flips = RunSlowingAfterFlip(0);
    // One frame before the intro, 30 intro frames, then the steps of 500 and 1000 sprites.
    EXPECT_EQ(flips, 1 + 30 + 20);
    const std::vector<std::string> expected = {
        "Starting Engine Test", "Aiming for 60,2", "Test Complete", "", "Engine Test Results", "",
        "\tMaximum Sprites Allowed for 60 Frames Per Second", "\tMain sprites : 0",
        "\tGlowy Sprites : 500", "\tParticles : 500", "",
        "Settings Overwritten, Set to Default Lower Limits at 30fps.", "",
    };
    EXPECT_EQ(LinesFrom("Starting Engine Test"), expected);
    EXPECT_EQ(Draw.DrawLimit[MainSprites], 1000);
    EXPECT_EQ(Draw.DrawLimit[GlowSprites], 500);
    EXPECT_EQ(Draw.DrawLimit[Particles], 500);
    EXPECT_EQ(Settings[SlowSystem], 1);
    EXPECT_EQ(SelfTest.TargetFps, 30);
    EXPECT_EQ(Frame.DebugOverlay, 0);
}

TEST_F(EngineSelfTestRun, MachineThatHolds1500KeepsItsMeasuredBudget) {
    // Slow from the first frame of the 2000-sprite step: flip 1, 30 intro frames, 3 steps of 10.
    const int flips = RunSlowingAfterFlip(1 + 30 + 30);
    EXPECT_EQ(flips, 1 + 30 + 40);
    EXPECT_EQ(Draw.DrawLimit[MainSprites], 1350);
    EXPECT_EQ(Settings[SlowSystem], 0);
    EXPECT_EQ(SelfTest.TargetFps, 60);
    const std::vector<std::string> lines = LinesFrom("Engine Test Results");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\tMain sprites : 1350"), lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Settings Overwritten, Set to Default Lower Limits at 30fps."),
              0);
}

TEST_F(EngineSelfTestRun, SlowSystemAimsAt30AndSaysSoEvenWithALargeBudget) {
    Settings[SlowSystem] = 1;
    // Only every second cycle presents: flip 1, 15 intro frames, 3 steps of 5.
    RunSlowingAfterFlip(1 + 15 + 15);
    EXPECT_EQ(Draw.DrawLimit[MainSprites], 1350);
    EXPECT_EQ(Settings[SlowSystem], 1);
    EXPECT_EQ(SelfTest.TargetFps, 30);
    const std::vector<std::string> lines = LinesFrom("Starting Engine Test");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Aiming for 30,2");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\tMaximum Sprites Allowed for 30 Frames Per Second"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Settings Overwritten, Set to Default Lower Limits at 30fps."),
              lines.end());
}

// Every measured frame draws its n + 1 sprites through the drawing layer: invisible (alpha 0), at
// the sprite scale, each turned by a whole number of degrees from 1 to 360.
TEST_F(EngineSelfTestRun, EachMeasuredFrameDrawsItsSprites) {
    std::vector<size_t> sprites;
    RigRecordDrawing(true);
    RigSetFlipHook([&] {
        ++flips;
        size_t n = 0;
        for (const DrawnImage& image : RigPresentedFrame().images) {
            if (image.paint.alpha != 0) continue;
            ++n;
            EXPECT_FLOAT_EQ(image.paint.scale.x, 2);
            EXPECT_GE(image.paint.rotation, 1);
            EXPECT_LE(image.paint.rotation, 360);
        }
        sprites.push_back(n);
    });
    RigSetSleepHook([] { RigAdvanceClock(100); });
    EngineSelfTest(60, 2);
    RigRecordDrawing(false);
    // The first frame and the 30 of the intro draw none; then ten frames of each step, 500 and
    // 1000 sprites, and one more.
    std::vector<size_t> expected(31, 0);
    expected.insert(expected.end(), 10, 501);
    expected.insert(expected.end(), 10, 1001);
    EXPECT_EQ(sprites, expected);
}

}  // namespace

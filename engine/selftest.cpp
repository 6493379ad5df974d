/*
 * Finds how many sprites this machine can draw while holding a frame rate, and sets the draw
 * limits from that. EngineSelfTest lowers the limits to fixed test values and plays a 30-frame
 * logo intro. MeasureBestSprites then raises the sprite count step by step through MeasureStep
 * until the frame rate drops. BudgetsFromBest turns the best count into budgets, which are logged
 * and written to Draw.DrawLimit, SelfTest.TargetFps and Settings[SlowSystem]. The decision rule
 * and the budget arithmetic receive their measurements as plain values, so they do no drawing
 * themselves.
 */
#include "engine/selftest.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/settings.h"
#include "core/log.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "platform/platform.h"

namespace fw {

SelfTestState SelfTest;

namespace {

constexpr int32_t FirstStep = 500;
constexpr int32_t StepSize = 500;
constexpr int32_t LastStep = 20000;
constexpr int IntroStep = 500;
constexpr int IntroFrames = 30;
constexpr int FramesPerStep = 10;
constexpr int32_t MainFloor = 1000;
// Glow sprites and particles are not measured; their fixed budgets already meet their floors
// (500 and 250).
constexpr int32_t GlowBudget = 500;
constexpr int32_t ParticleBudget = 500;
constexpr int32_t SlowTargetFps = 30;

// The shortest text that reads back as the same value.
std::string DecimalText(float value) {
    char text[32];
#if __cpp_lib_to_chars >= 201611L
    // With no format given, to_chars writes the shortest form that reads back exactly, so 1.5f
    // gives "1.5".
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
#else
    // A standard library without floating-point to_chars (the browser build's).
    for (int digits = 1; digits <= 9; ++digits) {
        // Tries 1, 2, ... significant digits and stops at the first that reads back equal; nine
        // always suffice for a float.
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
#endif
}

// p runs from -1 to 1. At -1 the logos sit at -0.3 and 1.3 of the width, past both edges; at 1
// they rest at 0.3 and 0.7.
void DrawLogos(float p) {
    const float lw = static_cast<float>(Display.LogicalWidth);
    const float lh = static_cast<float>(Display.LogicalHeight);
    ApplyScale(1.5f);
    DrawImageAt(Assets.FrameworkLogo, static_cast<int>(lw * 0.3f * p), static_cast<int>(lh * 0.3f), 0);
    DrawImageAt(Assets.SiteLogo, static_cast<int>(lw - lw * 0.3f * p), static_cast<int>(lh * 0.7f), 0);
    ApplyScale(1);
}

void StartTestFrame() {
    BeginFrame(1);
    ResetDrawState();
    DrawBackdrop();
}

// The two logos slide in from beyond the left and right edges.
void RunIntro() {
    for (int i = IntroStep; i <= IntroStep * IntroFrames; i += IntroStep) {
        StartTestFrame();
        // i / 500 is the frame number, 1 to 30, so p = frame / 15 - 1: frame 15 gives 0 and frame
        // 30 gives 1.
        DrawLogos(std::clamp(static_cast<float>(i) / IntroStep / 15 - 1, -1.0f, 1.0f));
        FinishFrame(0);
    }
}

// Fully transparent sprites still go through the whole drawing path, so they cost what visible
// ones do. A missing icon strip must not make them free, hence the blank stand-in.
int32_t MeasureStep(const Image& sprite, int32_t n, float spriteScale) {
    for (int frame = 0; frame < FramesPerStep; ++frame) {
        StartTestFrame();
        DrawLogos(1);
        // s runs from 0 to n inclusive, so a step draws n + 1 sprites, each at a random angle and
        // place.
        for (int32_t s = 0; s <= n; ++s) {
            ApplyRotation(static_cast<float>(RandInt(1, 360)));
            ApplyColour(0, 0, 0, 0);
            ApplyScale(spriteScale);
            const int y = RandInt(1, Display.LogicalHeight);
            const int x = RandInt(1, Display.LogicalWidth);
            DrawImageAt(sprite, static_cast<float>(x), static_cast<float>(y), 0);
        }
        FinishFrame(0);
    }
    // The step's result is the rate the frame loop reports after its ten frames.
    return Frame.Fps;
}

void LogResults(int target, const SpriteBudgets& budgets) {
    LogLine("");
    LogLine("Engine Test Results");
    LogLine("");
    LogLine("\tMaximum Sprites Allowed for " + std::to_string(target) + " Frames Per Second");
    LogLine("\tMain sprites : " + std::to_string(budgets.measured));
    LogLine("\tGlowy Sprites : " + std::to_string(budgets.glow));
    LogLine("\tParticles : " + std::to_string(budgets.particles));
    LogLine("");
}

}  // namespace

// Counts run 500, 1000, ... 20000. A rate of exactly target - 6 both counts and stops the search.
// With target 60, 54 fps at 3000 gives 3000. At 53 fps the last count that held is kept, or 0 if
// 1000 already failed.
int32_t MeasureBestSprites(int target, const std::function<int32_t(int32_t n)>& measure) {
    int32_t best = 0;
    // The first step only warms up: it is never judged.
    for (int32_t n = FirstStep; n <= LastStep; n += StepSize) {
        const int32_t fps = measure(n);
        if (n == FirstStep) continue;
        if (fps >= target - 6) best = n;
        if (fps <= target - 6) break;
    }
    return best;
}

// Keeps 90 percent of the best in integer arithmetic, so 3000 gives 2700. If best is 1000, main
// would be 900, so it is raised to 1000 and the machine is marked slow with a 30 fps target;
// measured keeps 900 for the log.
SpriteBudgets BudgetsFromBest(int32_t best, int32_t targetFps, int32_t slowSystem) {
    SpriteBudgets budgets;
    budgets.measured = best * 9 / 10;
    budgets.main = budgets.measured;
    budgets.glow = GlowBudget;
    budgets.particles = ParticleBudget;
    budgets.targetFps = targetFps;
    budgets.slowSystem = slowSystem;
    if (budgets.main < MainFloor) {
        budgets.main = MainFloor;
        budgets.targetFps = SlowTargetFps;
        budgets.slowSystem = 1;
    }
    return budgets;
}

void EngineSelfTest(int target, float spriteScale) {
    Flip(-1);
    Sleep(250);
    Frame.DebugOverlay = 0;
    // A machine already marked slow is measured against 30 fps.
    if (Settings[SlowSystem] == 1) target = SlowTargetFps;
    SelfTest.TargetFps = target;
    // These limits hold only during the test; the measured ones replace them at the end.
    Draw.DrawLimit[MainSprites] = 500;
    Draw.DrawLimit[GlowSprites] = 500;
    Draw.DrawLimit[Particles] = 250;

    LogLine("Starting Engine Test");
    LogLine("Aiming for " + std::to_string(target) + "," + DecimalText(spriteScale));

    RunIntro();
    const Image sprite = Assets.IconStrip ? Assets.IconStrip : CreateBlankImage(16, 16);
    const int32_t best = MeasureBestSprites(
        target, [&](int32_t n) { return MeasureStep(sprite, n, spriteScale); });
    LogLine("Test Complete");

    const SpriteBudgets budgets = BudgetsFromBest(best, SelfTest.TargetFps, Settings[SlowSystem]);
    LogResults(target, budgets);
    Draw.DrawLimit[MainSprites] = budgets.main;
    Draw.DrawLimit[GlowSprites] = budgets.glow;
    Draw.DrawLimit[Particles] = budgets.particles;
    SelfTest.TargetFps = budgets.targetFps;
    Settings[SlowSystem] = budgets.slowSystem;
    // This is true both when the floor applied and when the machine was already marked slow.
    if (SelfTest.TargetFps == SlowTargetFps)
        LogLine("Settings Overwritten, Set to Default Lower Limits at 30fps.");
    LogLine("");
    Frame.DebugOverlay = 0;
}

}  // namespace fw

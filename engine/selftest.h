// The engine self-test: sizes the sprite budgets to the machine.
#pragma once

#include <cstdint>
#include <functional>

namespace fw {

struct SelfTestState {
    int32_t TargetFps = 60;
};
extern SelfTestState SelfTest;

void EngineSelfTest(int target, float spriteScale);

// The decision rule, apart from the drawing. measure(n) draws ten frames of n + 1 sprites and
// returns the frame rate they held; the result is the largest n that held target - 6.
int32_t MeasureBestSprites(int target, const std::function<int32_t(int32_t n)>& measure);

struct SpriteBudgets {
    int32_t measured = 0;  // main sprites before the floors, as the log shows them
    int32_t main = 0;
    int32_t glow = 0;
    int32_t particles = 0;
    int32_t targetFps = 60;
    int32_t slowSystem = 0;
};
// The budgets for the best count, with the floors of a slow machine applied.
SpriteBudgets BudgetsFromBest(int32_t best, int32_t targetFps, int32_t slowSystem);

}  // namespace fw

// The engine self-test: sizes the sprite budgets to the machine.
#pragma once

#include <cstdint>

struct SelfTestState {
    int32_t TargetFps = 60;
};
extern SelfTestState SelfTest;

void EngineSelfTest(int target, float spriteScale);

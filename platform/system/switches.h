// Platform-internal: the clock's switches and hook, which only the headless rig turns
// (platform/rig/rig.h says what each does).
#pragma once

#include <cstdint>
#include <functional>

namespace fw {

// Running from `start`, not frozen, nothing slept ahead.
void UseVirtualClock(bool on, uint32_t start);
void FreezeVirtualClock(bool on);
void AdvanceVirtualClock(uint32_t ms);
void SetSleepHook(std::function<void()> hook);
// A year of 0 gives back the real date.
void PinDate(int year, int month, int day, int hour, int minute, int second);

}  // namespace fw

/*
 * Stores the rig's clock settings in the shared Clock (virtual time, freezing, a sleep hook and a
 * pinned date); each call only sets fields, which the clock's readers act on later.
 */
#include "platform/system/switches.h"

#include "platform/system/system.h"

namespace fw {

// Restarting also clears any freeze and any sleep carried ahead, so the new run counts from start
// alone.
void UseVirtualClock(bool on, uint32_t start) {
    Clock.virtualOn = on;
    Clock.virtualNow = start;
    Clock.virtualFrozen = false;
    Clock.sleptAhead = 0;
}

void FreezeVirtualClock(bool on) {
    Clock.virtualFrozen = on;
}

void AdvanceVirtualClock(uint32_t ms) {
    Clock.virtualNow += ms;
}

void SetSleepHook(std::function<void()> hook) {
    Clock.sleepHook = std::move(hook);
}

void PinDate(int year, int month, int day, int hour, int minute, int second) {
    // A year of 0 or below unpins, though the fields are still filled; tm_year counts from 1900
    // and tm_mon from 0, so month 1 stores 0.
    Clock.pinnedDate = year > 0;
    Clock.pinned = {};
    Clock.pinned.tm_year = year - 1900;
    Clock.pinned.tm_mon = month - 1;
    Clock.pinned.tm_mday = day;
    Clock.pinned.tm_hour = hour;
    Clock.pinned.tm_min = minute;
    Clock.pinned.tm_sec = second;
}

}  // namespace fw

// Time, randomness and the end of the program.
#include <array>
#include <chrono>
#include <ctime>

#include "platform/audio.h"
#include "platform/platform.h"
#include "platform/rig/switches.h"
#include "platform/system/system.h"
#include "platform/video/video.h"

namespace fw {

ClockState Clock;
ScriptedClockState ScriptedClock;

static uint32_t RealMillis() {
    using namespace std::chrono;
    // The start point is fixed on the first call, so RealMillis counts from then and wraps to 0
    // after 2^32 ms, about 49.7 days.
    static const auto start = steady_clock::now();
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

// Millis and Sleep both read time through this, so a scripted virtual clock replaces real time for
// both at once.
static uint32_t SourceMillis() { return ScriptedClock.virtualOn ? ScriptedClock.virtualNow : RealMillis(); }

uint32_t Millis() { return SourceMillis() + Clock.sleptAhead; }

void Sleep(int ms) {
    if (ms < 0) ms = 0;
    const uint32_t before = SourceMillis();
    if (ScriptedClock.virtualOn) {
        // A frozen virtual clock does not move. Then moved is 0 below, and the whole of ms goes
        // into sleptAhead: Sleep(16) still moves Millis on by 16.
        if (!ScriptedClock.virtualFrozen) ScriptedClock.virtualNow += static_cast<uint32_t>(ms);
    } else {
        if (Clock.drawWhileWaiting) FlushDrawing();
        WaitRealMillis(ms);
    }
    // A system clock that stands still (or crawls) would hold every wait on it for ever: the
    // program's time never passes slower than its own sleeps.
    const uint32_t moved = SourceMillis() - before;
    // Unsigned subtraction keeps moved right across a wrap. If the clock moved 20 during a 16 ms
    // sleep, nothing is added.
    if (moved < static_cast<uint32_t>(ms)) Clock.sleptAhead += static_cast<uint32_t>(ms) - moved;
    // The hook runs after the sleep is counted, so it already sees the new Millis.
    if (ScriptedClock.sleepHook) ScriptedClock.sleepHook();
}

void DrawWhileWaiting(bool on) {
    Clock.drawWhileWaiting = on;
}

// xorshift64* seeded through splitmix64, so every seed (0 included) gives a full-period stream.
static uint64_t SplitMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

void SeedRandom(uint32_t seed) {
    Clock.randomState = SplitMix(seed);
    // A zero xorshift state would stay zero and give only zeros.
    if (Clock.randomState == 0) Clock.randomState = 1;
}

static uint32_t NextRandom() {
    uint64_t x = Clock.randomState;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    Clock.randomState = x;
    // The top 32 bits of the multiplied state are the output.
    return static_cast<uint32_t>((x * 0x2545F4914F6CDD1Dull) >> 32);
}

int RandInt(int a, int b) {
    int64_t lo = a < b ? a : b;
    int64_t hi = a < b ? b : a;
    uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    // Rejection keeps every value equally likely whatever the span.
    uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t r = NextRandom();
    while (r >= limit) r = NextRandom();
    return static_cast<int>(lo + static_cast<int64_t>(r % span));
}

static std::tm LocalNow() {
    std::tm now {};
    if (ScriptedClock.pinnedDate) return ScriptedClock.pinned;
    std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
    return now;
}

std::string CurrentDateText() {
    static constexpr std::array<const char*, 12> Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm now = LocalNow();
    // A month outside 0..11 falls back to Jan, so Months is never indexed out of range.
    int month = now.tm_mon >= 0 && now.tm_mon < 12 ? now.tm_mon : 0;
    char text[32];
    snprintf(text, sizeof text, "%02d %s %04d", now.tm_mday, Months[month], now.tm_year + 1900);
    return text;
}

std::string CurrentTimeText() {
    std::tm now = LocalNow();
    char text[32];
    snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
    return text;
}

void EndProgram(int code) {
    ShutdownAudio();
    CloseDisplay();
    // The program ends by a throw, after audio and display are shut, so whoever catches ProgramEnd
    // decides what happens with code.
    throw ProgramEnd{code};
}

}  // namespace fw

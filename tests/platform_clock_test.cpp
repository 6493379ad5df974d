#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <vector>

#include "platform/platform.h"
#include "platform/rig/rig.h"

using namespace fw;

namespace {

TEST(Random, RandIntCoversTheWholeRangeInEitherOrder) {
    struct Case {
        int a, b;
    };
    for (Case c : {Case{1, 6}, Case{6, 1}, Case{-3, 3}, Case{5, 5}, Case{0, 1}}) {
        SeedRandom(7);
        std::map<int, int> seen;
        for (int i = 0; i < 6000; ++i) seen[RandInt(c.a, c.b)]++;
        int lo = std::min(c.a, c.b);
        int hi = std::max(c.a, c.b);
        EXPECT_EQ(seen.begin()->first, lo) << c.a << ".." << c.b;
        EXPECT_EQ(seen.rbegin()->first, hi) << c.a << ".." << c.b;
        EXPECT_EQ(static_cast<int>(seen.size()), hi - lo + 1) << c.a << ".." << c.b;
        for (auto [value, count] : seen) EXPECT_GT(count, 6000 / (hi - lo + 1) / 2) << value;
    }
}

TEST(Random, RandIntHandlesTheWidestRange) {
    SeedRandom(1);
    for (int i = 0; i < 1000; ++i) {
        int v = RandInt(INT32_MIN, INT32_MAX);
        EXPECT_GE(v, INT32_MIN);
    }
    EXPECT_EQ(RandInt(INT32_MAX, INT32_MAX), INT32_MAX);
}

// The sequence is pinned: recorded games and tests depend on it staying the same.
TEST(Random, ASeedGivesTheSameSequenceEveryTime) {
    SeedRandom(37171650);
    std::vector<int> first;
    for (int i = 0; i < 8; ++i) first.push_back(RandInt(1, 1000));
    EXPECT_EQ(first, (std::vector<int>{258, 760, 30, 435, 112, 50, 245, 838}));
    SeedRandom(37171650);
    for (int expected : first) EXPECT_EQ(RandInt(1, 1000), expected);
    SeedRandom(0);
    EXPECT_NE(RandInt(1, 1000000), RandInt(1, 1000000));
}

TEST(Clock, TheVirtualClockMovesOnlyWithSleepAndTheRig) {
    RigUseVirtualClock(true, 4294967290u);
    int hooked = 0;
    RigSetSleepHook([&] { ++hooked; });
    EXPECT_EQ(Millis(), 4294967290u);
    Sleep(3);
    EXPECT_EQ(Millis(), 4294967293u);
    Sleep(-5);
    EXPECT_EQ(Millis(), 4294967293u);
    RigAdvanceClock(10);
    EXPECT_EQ(Millis(), 7u);  // 32 bits wrap round
    EXPECT_EQ(hooked, 2);
    RigSetSleepHook(nullptr);
    RigUseVirtualClock(false);
}

TEST(Clock, DateAndTimeTexts) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char* date;
        const char* time;
    };
    const std::vector<Case> cases = {
        {2012, 12, 9, 16, 5, 7, "09 Dec 2012", "16:05:07"},
        {2024, 1, 31, 0, 0, 0, "31 Jan 2024", "00:00:00"},
        {1999, 5, 1, 23, 59, 59, "01 May 1999", "23:59:59"},
    };
    for (const auto& c : cases) {
        RigSetDate(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(CurrentDateText(), c.date);
        EXPECT_EQ(CurrentTimeText(), c.time);
    }
    RigSetDate(0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(std::regex_match(CurrentDateText(), std::regex("[0-3][0-9] [A-Z][a-z][a-z] [0-9]{4}")));
    EXPECT_TRUE(std::regex_match(CurrentTimeText(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")));
}

TEST(Memory, PixmapsAreCountedWhileTheyLive) {
    int64_t before = MemoryInUse();
    {
        Pixmap pixmap = CreatePixmap(100, 50);
        EXPECT_EQ(MemoryInUse() - before, 100 * 50 * 4);
    }
    EXPECT_EQ(MemoryInUse(), before);
    EXPECT_GE(ReclaimMemory(), 0);
}

// The sanitizers bring an allocator of their own, which this does not reach.
#if !defined(TTB_SANITIZED)
// Freed heap goes back to the system on a thread of its own, once, when enough of it was freed; a
// heap that freed little is left alone, so the call every other frame costs next to nothing.
TEST(Memory, FreedHeapIsHandedBackOnceAndOnlyWhenThereIsEnough) {
    for (int settle = 0; settle < 2; ++settle) {
        ReclaimMemory();
        RigWaitForMemoryTrim();
    }
    ReclaimMemory();
    const int trims = RigMemoryTrims();
    for (int frame = 0; frame < 10; ++frame) EXPECT_EQ(ReclaimMemory(), 0);
    EXPECT_EQ(RigMemoryTrims(), trims);

    // 32 MB freed in the middle of the heap: blocks too small for the allocator to map on their
    // own, below one that stays, so freeing them cannot shrink the heap from its top.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 512; ++i) blocks.push_back(std::make_unique<char[]>(64 * 1024));
    auto kept = std::make_unique<char[]>(64 * 1024);
    blocks.clear();
    EXPECT_EQ(ReclaimMemory(), 0);
    EXPECT_EQ(RigMemoryTrims(), trims + 1);
    RigWaitForMemoryTrim();
    EXPECT_GT(ReclaimMemory(), int64_t{16} << 20);
    EXPECT_EQ(ReclaimMemory(), 0);
    EXPECT_EQ(RigMemoryTrims(), trims + 1);
}
#endif

}  // namespace

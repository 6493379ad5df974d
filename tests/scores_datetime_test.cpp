#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/text.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "scores/datetime.h"

using namespace fw;

namespace {

int64_t Encode(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
    return ((((year * 12 + month) * 31 + day) * 24 + hour) * 60 + minute) * 60 + second;
}

TEST(DateTimeText, ShowsTheEncodedDateAndTime) {
    const struct {
        int64_t ts;
        std::string date;
        std::string time;
    } cases[] = {
        {64700258707, "09-12-2012", "14:05:07"},
        {Encode(2013, 1, 31, 0, 0, 0), "31-01-2013", "00:00:00"},
        {Encode(2013, 2, 1, 0, 0, 0), "01-02-2013", "00:00:00"},
        {Encode(2012, 12, 31, 23, 59, 59), "31-12-2012", "23:59:59"},
        {Encode(2013, 1, 1, 0, 0, 0), "01-01-2013", "00:00:00"},
        {Encode(987, 3, 5, 7, 8, 9), "05-03-0987", "07:08:09"},
        // A record without a stamp: the arithmetic truncates, every field 0.
        {0, "00-00-0000", "00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateText(c.ts), c.date) << c.ts;
        EXPECT_EQ(TimeText(c.ts), c.time) << c.ts;
    }
    EXPECT_EQ(Encode(2012, 12, 9, 14, 5, 7), 64700258707);
    EXPECT_EQ(Encode(2013, 2, 1, 0, 0, 0) - Encode(2013, 1, 31, 0, 0, 0), 86400);
    EXPECT_LT(Encode(2012, 12, 31, 23, 59, 59), Encode(2013, 1, 1, 0, 0, 0));
}

// A damaged record may carry any stamp; the texts keep their width and never fail, and the time
// of day stays in its ranges.
TEST(DateTimeText, KeepsTheirWidthForDamagedStamps) {
    for (int64_t ts : {int64_t{-1}, int64_t{-86400 * 40}, INT64_MIN, INT64_MAX}) {
        const std::string time = TimeText(ts);
        ASSERT_EQ(time.size(), 8u) << ts;
        EXPECT_LT(ReadInt(time.substr(0, 2)), 24) << ts;
        EXPECT_LT(ReadInt(time.substr(3, 2)), 60) << ts;
        EXPECT_LT(ReadInt(time.substr(6, 2)), 60) << ts;
        EXPECT_EQ(DateText(ts).size(), 10u) << ts;
    }
    EXPECT_EQ(DateText(-86400 * 40), "-9--1-0000");
}

TEST(MakeTimestamp, EncodesThePlatformsDateAndTime) {
    const struct {
        int year, month, day, hour, minute, second;
    } cases[] = {
        {2012, 12, 9, 14, 5, 7}, {2013, 1, 31, 0, 0, 0}, {2013, 2, 1, 23, 59, 59},
        {2024, 5, 17, 8, 30, 0}, {2031, 10, 3, 12, 0, 1},
    };
    for (const auto& c : cases) {
        RigSetDate(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(MakeTimestamp(), Encode(c.year, c.month, c.day, c.hour, c.minute, c.second))
            << CurrentDateText() << " " << CurrentTimeText();
    }
    RigSetDate(0, 0, 0, 0, 0, 0);
}

// Past the year 9999 the clock's fifth digit is read, not cut off (which made 10000 the year
// 1000): a game is stamped with the last second of 9999, shown in four digits and after every
// earlier game.
TEST(MakeTimestamp, YearsPast9999AreHeldAtItsLastSecond) {
    const int64_t last = Encode(9999, 12, 31, 23, 59, 59);
    const struct {
        int year, month, day;
        int64_t stamp;
    } cases[] = {
        {9999, 12, 31, Encode(9999, 12, 31, 10, 0, 0)},
        {10000, 1, 1, last},
        {12345, 6, 7, last},
    };
    for (const auto& c : cases) {
        RigSetDate(c.year, c.month, c.day, 10, 0, 0);
        EXPECT_EQ(MakeTimestamp(), c.stamp) << CurrentDateText();
    }
    RigSetDate(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(DateText(last), "31-12-9999");
}

}  // namespace

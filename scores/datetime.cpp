#include "scores/datetime.h"

#include <array>
#include <cstdlib>

#include "core/text.h"
#include "platform/platform.h"

namespace fw {

namespace {

const std::array<std::string, 12> MonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Characters first..first+count-1 (from 1); whatever part lies inside the text.
std::string Mid(const std::string& text, size_t first, size_t count) {
    if (first < 1 || first > text.size()) return "";
    return text.substr(first - 1, count);
}

int64_t FieldValue(const std::string& text, size_t first, size_t count) {
    return std::llabs(static_cast<int64_t>(ReadInt(Mid(text, first, count))));
}

int64_t MonthOf(const std::string& name) {
    for (size_t m = 0; m < MonthNames.size(); ++m) {
        if (MonthNames[m] == name) return static_cast<int64_t>(m) + 1;
    }
    return 0;
}

// Floored so that a damaged, negative stamp still shows a time of day; for real times this is
// the same as truncation.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

int64_t FloorMod(int64_t a, int64_t b) {
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

constexpr int64_t LastYear = 9999;

int64_t Encode(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
    return ((((year * 12 + month) * 31 + day) * 24 + hour) * 60 + minute) * 60 + second;
}

}  // namespace

int64_t MakeTimestamp() {
    std::string d = UpperCase(CurrentDateText());
    // Every digit of the year is read, so that a fifth one is not cut off: past 9999, a game is
    // stamped with the last second of 9999, after every earlier game and in the four digits a
    // date shows.
    int64_t year = FieldValue(d, 8, std::string::npos);
    if (year > LastYear) return Encode(LastYear, 12, 31, 23, 59, 59);
    int64_t month = MonthOf(Mid(d, 4, 3));
    int64_t day = FieldValue(d, 1, 2);
    std::string t = CurrentTimeText();
    int64_t hour = FieldValue(t, 1, 2);
    int64_t minute = FieldValue(t, 4, 2);
    int64_t second = FieldValue(t, 7, 2);
    return Encode(year, month, day, hour, minute, second);
}

std::string TimeText(int64_t ts) {
    int64_t second = FloorMod(ts, 60);
    int64_t minute = FloorMod(FloorDiv(ts, 60), 60);
    int64_t hour = FloorMod(FloorDiv(ts, 3600), 24);
    return LastDigits(hour, 2) + ":" + LastDigits(minute, 2) + ":" + LastDigits(second, 2);
}

// Truncating arithmetic: a stamp below the first day of year 0 (a record without one) gives
// fields of 0 or below, still ten characters.
std::string DateText(int64_t ts) {
    const int64_t d = ts / 86400 - 32;
    const int64_t day = d % 31 + 1;
    const int64_t month = d / 31 % 12 + 1;
    const int64_t year = d / 372;
    return LastDigits(day, 2) + "-" + LastDigits(month, 2) + "-" + LastDigits(year, 4);
}

}  // namespace fw

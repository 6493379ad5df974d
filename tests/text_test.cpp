/*
 * Checks the text helpers against tables of inputs: field cutting with GetField, integer parsing
 * with ReadInt and ReadInt64, and Trim with UpperCase. Each row is checked with EXPECT and carries
 * its inputs in the message, so one failing row names itself and the rest still run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/text.h"

using namespace fw;

namespace {

// One GetField row: the text, the separator, the field number counted from 1, and the field
// expected.
struct FieldCase {
    std::string text;
    std::string separator;
    int n;
    std::string expected;
};

TEST(GetField, CutsTrimmedTextAtTheSeparator) {
    // The rows fix these rules: the whole text is trimmed first but each field keeps its spaces,
    // and n of 0 or below acts as 1. Text without the separator answers fields 1 and 2 with the
    // whole text, and fields past the last answer "-+-". Separators match case-sensitively from
    // the left, so "a|||b" cut at "||" gives field 2 "|b".
    const FieldCase cases[] = {
        {"  Width=800 \t", "=", 1, "Width"},
        {"  Width=800 \t", "=", 2, "800"},
        {"a=", "=", 2, ""},
        {"a=", "=", 3, "-+-"},
        {"  no separator  ", "=", 1, "no separator"},
        {"  no separator  ", "=", 2, "no separator"},
        {"  no separator  ", "=", 3, "-+-"},
        {" key = mid dle = end ", "=", 2, " mid dle "},
        {"a=b=c", "=", 3, "c"},
        {"a=b=c", "=", 4, "-+-"},
        {"a=b", "=", 0, "a"},
        {"a=b", "=", -7, "a"},
        {"=", "=", 1, ""},
        {"=", "=", 2, ""},
        {"a||b||c", "||", 2, "b"},
        {"a|||b", "||", 2, "|b"},
        {"one<sep>two", "<sep>", 2, "two"},
        {"aXb", "x", 2, "aXb"},
        {"", "=", 1, ""},
        {"", "=", 3, "-+-"},
        {"a=b", "", 2, "a=b"},
        {"a=b", "", 3, "-+-"},
        {std::string("\r\n\x01k=v\0", 7), "=", 2, "v"},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(GetField(c.text, c.separator, c.n), c.expected)
            << "text '" << c.text << "' separator '" << c.separator << "' field " << c.n;
    }
}

TEST(ReadInt, ReadsSignsBasesAndStopsAtOtherCharacters) {
    // Blanks are skipped, digits are read up to the first other character, $ marks hex and %
    // binary, and values out of range clamp to the int32 ends; "%102" reads "10" and stops at 2,
    // giving 2.
    const struct {
        std::string text;
        int32_t expected;
    } cases[] = {
        {"800", 800},
        {"  \t 42abc", 42},
        {"-30", -30},
        {"+17", 17},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"$ff", 255},
        {"$1F", 31},
        {"-$10", -16},
        {"$", 0},
        {"$g", 0},
        {"%101", 5},
        {"%102", 2},
        {"12 34", 12},
        {"2147483647", 2147483647},
        {"2147483648", std::numeric_limits<int32_t>::max()},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"-99999999999999999999999", std::numeric_limits<int32_t>::min()},
        {"99999999999999999999999", std::numeric_limits<int32_t>::max()},
        {"$FFFFFFFFFFFFFFFFFFFF", std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadInt(c.text), c.expected) << "text '" << c.text << "'";
}

TEST(ReadInt64, SaturatesAtTheEndsOfItsRange) {
    // Values one past either end clamp rather than wrap, and 5000 nines check that very long input
    // saturates too.
    EXPECT_EQ(ReadInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ReadInt64("9223372036854775808"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ReadInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(ReadInt64("-9223372036854775809"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(ReadInt64(std::string(5000, '9')), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ReadInt64("$7FFFFFFFFFFFFFFF"), std::numeric_limits<int64_t>::max());
    // The value 2^32 checks that the 64-bit reader keeps bits above the lower 32.
    EXPECT_EQ(ReadInt64("4294967296"), 4294967296LL);
}

TEST(TextCase, TrimAndUpperCaseTouchOnlyWhatTheyShould) {
    // Trim strips NUL, spaces, tabs, CR and LF from both ends but keeps inner spaces and bytes
    // above 127; UpperCase changes only ASCII lowercase letters.
    EXPECT_EQ(Trim(std::string("\0 \t x y \r\n", 10)), "x y");
    EXPECT_EQ(Trim(" \t\r\n"), "");
    EXPECT_EQ(Trim("\xE9t\xE9"), "\xE9t\xE9");
    EXPECT_EQ(UpperCase("dx9 Gfx Engine"), "DX9 GFX ENGINE");
    EXPECT_EQ(UpperCase("\xE9z{"), "\xE9Z{");
}

}  // namespace

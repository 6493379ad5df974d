// Text utilities shared by every reader of outside text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

// Field n (from 1) of text cut at separator, after trimming codes below 33 from both ends;
// "-+-" past the end.
std::string GetField(const std::string& text, const std::string& separator, int n);
// Skips leading codes below 33, takes an optional sign, then decimal digits ("$" hexadecimal,
// "%" binary) up to the first other character; no digits give 0. Saturates instead of
// overflowing.
int32_t ReadInt(std::string_view text);
int64_t ReadInt64(std::string_view text);
// Removes codes below 33 from both ends.
std::string Trim(const std::string& text);
std::string UpperCase(const std::string& text);
// The last width characters of the decimal text behind width zeros: a fixed width for any
// value, a minus sign counting as a character.
std::string LastDigits(int64_t value, size_t width);

}  // namespace fw

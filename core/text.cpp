/*
 * Helpers for reading outside text: trimming, upper-casing, fixed-width digits, field cutting and
 * integer parsing. Any code below 33 counts as blank. GetField trims before it cuts, and ReadInt
 * clamps ReadInt64's saturated result to 32 bits.
 */
#include "core/text.h"

#include <limits>

namespace fw {

namespace {

const std::string PastTheEnd = "-+-";

bool IsBlank(char c) { return static_cast<unsigned char>(c) < 33; }

// 99 is above every base, so any non-digit ends the number at ReadInt64's digit >= base test.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

}  // namespace

std::string Trim(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::string UpperCase(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

std::string LastDigits(int64_t value, size_t width) {
    // Pads, then keeps the tail: 7 at width 3 gives "0007", then "007"; -5 gives "0-5"; 12345
    // gives "345".
    const std::string text = std::string(width, '0') + std::to_string(value);
    return text.substr(text.size() - width);
}

std::string GetField(const std::string& text, const std::string& separator, int n) {
    const std::string t = Trim(text);
    // An empty separator would match everywhere; it cuts nothing instead.
    const size_t first = separator.empty() ? std::string::npos : t.find(separator);
    // With no separator in the text, the whole trimmed text answers any n of 2 or less.
    if (first == std::string::npos) {
        if (n <= 2) return t;
        return PastTheEnd;
    }
    size_t start = 0;
    // Walks field by field: "a,b,c" with "," gives "b" for n 2 (start 2, end 3) and "-+-" for n 4;
    // n of 0 or less gives the first field.
    for (int field = 1;; ++field) {
        const size_t end = t.find(separator, start);
        if (field >= n) return t.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) return PastTheEnd;
        start = end + separator.size();
    }
}

int64_t ReadInt64(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && text[i] == '%') {
        base = 2;
        ++i;
    }
    // The magnitude is gathered unsigned and capped, so no input can overflow.
    const uint64_t cap = negative ? uint64_t{1} << 63 : uint64_t{std::numeric_limits<int64_t>::max()};
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= base) break;
        // Tests magnitude * base + digit > cap without computing it; once capped, every later
        // digit keeps it at the cap.
        if (magnitude > (cap - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
            magnitude = cap;
        } else {
            magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        }
    }
    if (!negative) return static_cast<int64_t>(magnitude);
    // A negative cap is 2^63, which no positive int64 holds, so it maps straight to the minimum.
    if (magnitude == cap) return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(magnitude);
}

int32_t ReadInt(std::string_view text) {
    const int64_t value = ReadInt64(text);
    // Clamps rather than truncating, so "$FFFFFFFF" reads as 2147483647, not -1.
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace fw

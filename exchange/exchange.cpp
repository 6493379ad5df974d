/*
 * Implements the exchange's lookups and input checks: period names to Period, each Error to its
 * wire name and HTTP status through one table, and checks for user names, entry names, tokens and
 * idempotency keys. Each function is independent and keeps no state.
 */
#include "exchange/exchange.h"

namespace fw::exchange {

// PeriodNames must follow the enum's order, since a match's index becomes the Period: "week" gives
// Period::Week, and unknown or differently cased text gives nullopt.
std::optional<Period> ParsePeriod(std::string_view text) {
    for (int i = 0; i < 3; ++i)
        if (PeriodNames[i] == text) return static_cast<Period>(i);
    return std::nullopt;
}

namespace {
struct ErrorInfo {
    std::string_view name;
    int status;
};
constexpr ErrorInfo Errors[] = {
    {"bad_request", 400},    {"bad_name", 400},       {"bad_password", 400},
    {"name_taken", 409},     {"bad_credentials", 401}, {"locked_out", 429},
    {"unauthorized", 401},   {"suspended", 403},      {"unknown_game", 404},
    {"not_found", 404},      {"ticket_used", 409},    {"ticket_foreign", 403},
    {"ticket_expired", 410}, {"ticket_invalid", 400}, {"too_early", 422},
    {"over_ceiling", 422},   {"unverified_refused", 422}, {"too_large", 413},
    {"rate_limited", 429},   {"busy", 503},           {"internal", 500},
};
// Checks only the count, not the order, so the rows must follow the enum's order because ErrorName
// and ErrorStatus index the table by value.
static_assert(std::size(Errors) == static_cast<std::size_t>(Error::Internal) + 1);

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
}  // namespace

std::string_view ErrorName(Error e) { return Errors[static_cast<int>(e)].name; }
int ErrorStatus(Error e) { return Errors[static_cast<int>(e)].status; }

bool ValidUserName(std::string_view name) {
    // Lengths are in bytes, which equal characters here because the loop passes only ASCII.
    if (name.size() < MinNameLength || name.size() > MaxNameLength) return false;
    for (char c : name)
        if (!IsAsciiAlnum(c) && c != ' ' && c != '_' && c != '.') return false;
    return true;
}

// Only A-Z are lowered, so "Ann.B" gives "ann.b"; bytes above 0x7F are left as they are.
std::string NameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

bool ValidEntryName(std::string_view name) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < name.size(); ++chars) {
        auto b = static_cast<unsigned char>(name[i]);
        // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a stray
        // continuation byte or 0xF8 and up gives 0 and fails.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > name.size()) return false;
        // For "é" (C3 A9): 0xC3 & 0x1F is 0x03, then (0x03 << 6) | 0x29 is 0xE9.
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            auto cont = static_cast<unsigned char>(name[i + k]);
            if ((cont >> 6) != 0x2) return false;
            cp = (cp << 6) | (cont & 0x3F);
        }
        // Overlong forms, surrogates and control characters are refused.
        constexpr char32_t MinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < MinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;
        i += len;
    }
    // chars counts code points, not bytes; an empty name fails.
    return chars >= 1 && chars <= MaxNameLength;
}

bool ValidToken(std::string_view token) {
    if (token.empty() || token.size() > MaxTokenLength) return false;
    for (char c : token)
        if (!IsAsciiAlnum(c)) return false;
    return true;
}

bool ValidIdempotencyKey(std::string_view key) {
    return key.size() >= 8 && key.size() <= 64 && ValidToken(key);
}

}  // namespace fw::exchange

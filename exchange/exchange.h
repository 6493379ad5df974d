#pragma once
// The score exchange's wire format, written once for the server and the client (docs/score-protocol.md
// is its reference). Bodies are JSON in UTF-8; the client converts the game's Latin-1 names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fw::exchange {

// ---- Paths (version 1) ----
inline constexpr std::string_view PathRegister = "/v1/accounts/register";
inline constexpr std::string_view PathLogin = "/v1/accounts/login";
inline constexpr std::string_view PathRefresh = "/v1/accounts/refresh";
inline constexpr std::string_view PathLogout = "/v1/accounts/logout";
inline constexpr std::string_view PathPassword = "/v1/accounts/password";
inline constexpr std::string_view PathDelete = "/v1/accounts/delete";
inline constexpr std::string_view PathGuest = "/v1/accounts/guest";
inline constexpr std::string_view PathRuns = "/v1/runs";
inline constexpr std::string_view PathScores = "/v1/scores";
inline constexpr std::string_view PathGames = "/v1/games";
// Followed by "<game>/<difficulty>/<period>", and "/around/<account>" for a player's place.
inline constexpr std::string_view PathTables = "/v1/tables/";
// Followed by "<account>/scores".
inline constexpr std::string_view PathPlayers = "/v1/players/";
inline constexpr std::string_view PathHealth = "/health";
inline constexpr std::string_view PathMetrics = "/metrics";

// ---- Field names ----
namespace field {
inline constexpr const char* Name = "name";
inline constexpr const char* Password = "password";
inline constexpr const char* NewPassword = "new_password";
inline constexpr const char* Installation = "installation";
inline constexpr const char* Token = "token";
inline constexpr const char* Expires = "expires";
inline constexpr const char* Refresh = "refresh";
inline constexpr const char* RefreshExpires = "refresh_expires";
inline constexpr const char* Account = "account";
inline constexpr const char* Guest = "guest";
inline constexpr const char* Game = "game";
inline constexpr const char* Difficulty = "difficulty";
inline constexpr const char* Ticket = "ticket";
inline constexpr const char* Issued = "issued";
inline constexpr const char* Score = "score";
inline constexpr const char* PlayedMs = "played_ms";
inline constexpr const char* Key = "key";
inline constexpr const char* Id = "id";
inline constexpr const char* Ranks = "ranks";
inline constexpr const char* Unverified = "unverified";
inline constexpr const char* Rows = "rows";
inline constexpr const char* Rank = "rank";
inline constexpr const char* At = "at";
inline constexpr const char* Next = "next";
inline constexpr const char* Best = "best";
inline constexpr const char* Error = "error";
inline constexpr const char* Message = "message";
inline constexpr const char* RetryAfter = "retry_after";
}  // namespace field

// ---- Periods ----
enum class Period { All, Week, Today };
inline constexpr std::string_view PeriodNames[] = {"all", "week", "today"};
std::optional<Period> ParsePeriod(std::string_view text);

// ---- Error codes: the "error" field of every refusal, with its HTTP status ----
enum class Error {
    BadRequest,         // 400: not JSON, a field missing or of the wrong type
    BadName,            // 400: the user name breaks the rules below
    BadPassword,        // 400: the password is shorter than MinPasswordLength or too long
    NameTaken,          // 409: another account has this name, in any case
    BadCredentials,     // 401: no such account, or the wrong password
    LockedOut,          // 429: too many failed log-ins for this account or address
    Unauthorized,       // 401: no session token, or an expired or unknown one
    Suspended,          // 403: the account is suspended by the operator
    UnknownGame,        // 404: no such game or difficulty
    NotFound,           // 404: no such path, account or row
    TicketUsed,         // 409: the ticket already carried a score
    TicketForeign,      // 403: the ticket is another account's, game's or difficulty's
    TicketExpired,      // 410: the ticket is older than a week
    TicketInvalid,      // 400: the ticket is not one this server signed
    TooEarly,           // 422: less time passed since the ticket than the game's minimum play time
    OverCeiling,        // 422: the score is over the difficulty's ceiling
    UnverifiedRefused,  // 422: no ticket, and this game takes no unverified scores
    TooLarge,           // 413: the headers or the body are over the limits
    RateLimited,        // 429: too many requests from this address; see Retry-After
    Busy,               // 503: the server's queues are full; see Retry-After
    Internal,           // 500: the server failed; nothing was stored
};
std::string_view ErrorName(Error e);
int ErrorStatus(Error e);

// ---- User names and passwords ----
// Letters, digits, space, '_' and '.', 2 to 24 characters; unique regardless of case.
inline constexpr std::size_t MinNameLength = 2;
inline constexpr std::size_t MaxNameLength = 24;
inline constexpr std::size_t MinPasswordLength = 8;
inline constexpr std::size_t MaxPasswordLength = 128;
bool ValidUserName(std::string_view name);
// The form two names are compared in: ASCII letters lowered.
std::string NameKey(std::string_view name);
// The name typed at the name entry: 1 to 24 characters of valid UTF-8, no control characters.
bool ValidEntryName(std::string_view name);

// ---- Tokens ----
// Session and refresh tokens and tickets use only these characters, so the game's title loop,
// which turns punctuation into '_' and splits fields at '|', keeps them whole.
inline constexpr std::string_view TokenAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::size_t MaxTokenLength = 128;
bool ValidToken(std::string_view token);
// Idempotency keys: 8 to 64 token characters.
bool ValidIdempotencyKey(std::string_view key);

}  // namespace fw::exchange

/*
 * Keeps the account secrets and limits away from the network. Argon2id hashing runs behind a
 * counted gate of HashThreads running and HashQueue waiting. It also issues session and refresh
 * tokens, signs tickets with a MAC, and keeps log-in and request limits per name and per address.
 * A token is a selector the store looks up plus a verifier whose BLAKE2b digest alone is stored,
 * so Genuine compares digests in constant time and then checks the expiry. hashMutex_ guards only
 * the hash gate and limitsMutex_ the four limit maps; the token and ticket methods take no lock
 * and leave consistency to the store.
 */
#include "server/accounts.h"

#include <sodium.h>

#include <cmath>

#include "exchange/exchange.h"

namespace fw::server {
namespace {

// Tokens are SelectorLength then VerifierLength characters, 48 in all; WellFormed, Genuine and
// PostCheckFor split them at SelectorLength.
constexpr std::size_t SelectorLength = 16;
constexpr std::size_t VerifierLength = 32;  // 62^32: over 190 bits
// Tickets keep only the first 16 of crypto_auth's 32 MAC bytes, written as 32 lowercase hex
// digits.
constexpr std::size_t TicketMacBytes = 16;

// Sessions store this 64-hex-digit crypto_generichash of each verifier instead of the verifier;
// the hex buffer holds the 64 digits plus the terminator.
std::string Digest(const std::string& text) {
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, out, sizeof out);
    return hex;
}

// Unequal lengths return false at once; equal lengths go to sodium_memcmp, whose time does not
// depend on where the texts differ.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// randombytes_uniform draws each character evenly from exchange::TokenAlphabet, without the bias
// of reducing a raw random word modulo the alphabet size.
std::string RandomText(std::size_t length) {
    std::string out(length, ' ');
    for (char& c : out) c = exchange::TokenAlphabet[randombytes_uniform(static_cast<uint32_t>(exchange::TokenAlphabet.size()))];
    return out;
}

Accounts::Accounts(Store& store, const Settings& settings, const Clock& clock)
    : store_(store), settings_(settings), clock_(clock), ticketKey_(store.TicketKey()) {
    // Hashes a random verifier-length text that is then discarded, so no known password matches
    // decoyHash_. Like any Hash call, it takes a slot of the gate.
    Hash(RandomText(VerifierLength), decoyHash_);
}

// At most HashThreads hashes run and at most HashQueue callers wait; a caller arriving when both
// are full gets false at once. Each true must be paired with exactly one LeaveHash, or the slot is
// lost for good.
bool Accounts::EnterHash() {
    std::unique_lock lock(hashMutex_);
    if (hashing_ >= settings_.HashThreads) {
        if (hashWaiting_ >= settings_.HashQueue) return false;
        ++hashWaiting_;
        // The predicate is rechecked after every wake-up, so a spurious wake-up, or a slot another
        // thread took first, sends the caller back to waiting.
        hashFree_.wait(lock, [&] { return hashing_ < settings_.HashThreads; });
        --hashWaiting_;
    }
    ++hashing_;
    return true;
}

void Accounts::LeaveHash() {
    {
        std::lock_guard lock(hashMutex_);
        --hashing_;
    }
    // Notifies after unlocking so the woken waiter can take the mutex at once; one freed slot
    // wakes one waiter.
    hashFree_.notify_one();
}

HashOutcome Accounts::Hash(const std::string& password, std::string& hash) {
    if (!EnterHash()) return HashOutcome::Busy;
    char out[crypto_pwhash_STRBYTES];
    int rc = crypto_pwhash_str_alg(out, password.data(), password.size(), settings_.HashOpsLimit,
                                   settings_.HashMemoryBytes, crypto_pwhash_ALG_ARGON2ID13);
    // Runs before rc is looked at, so a failed hash still frees its slot; a nonzero rc is then
    // answered as Busy.
    LeaveHash();
    if (rc != 0) return HashOutcome::Busy;
    hash = out;
    return HashOutcome::Done;
}

HashOutcome Accounts::Verify(const std::string& password, const std::string& hash) {
    if (!EnterHash()) return HashOutcome::Busy;
    // Any nonzero result counts as NoMatch, including a stored string that is not a crypto_pwhash
    // string.
    int rc = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size());
    LeaveHash();
    return rc == 0 ? HashOutcome::Match : HashOutcome::NoMatch;
}

IssuedSession Accounts::StartSession(int64_t account) {
    // Two independent pairs: the access token and the refresh token each get a selector for lookup
    // and a verifier for proof.
    std::string tokenSelector = RandomText(SelectorLength), tokenVerifier = RandomText(VerifierLength);
    std::string refreshSelector = RandomText(SelectorLength), refreshVerifier = RandomText(VerifierLength);
    int64_t now = clock_.NowSeconds();
    Session s;
    s.Account = account;
    s.TokenSelector = tokenSelector;
    s.TokenHash = Digest(tokenVerifier);
    s.Expires = now + settings_.SessionSeconds;
    s.RefreshSelector = refreshSelector;
    s.RefreshHash = Digest(refreshVerifier);
    s.RefreshExpires = now + settings_.RefreshSeconds;
    store_.SaveSession(s);
    // Only here do the plain verifiers leave the server, joined to their selectors; the store
    // keeps selectors and digests, so a copy of the store cannot present a token.
    return {account, tokenSelector + tokenVerifier, s.Expires, refreshSelector + refreshVerifier, s.RefreshExpires};
}

namespace {
bool WellFormed(const std::string& token) {
    // Exactly 48 characters of the token alphabet; anything else is refused before the store is
    // asked.
    return token.size() == SelectorLength + VerifierLength && exchange::ValidToken(token);
}
}  // namespace

bool Accounts::Genuine(const Session& s, const std::string& token, bool refresh) const {
    // token.substr(SelectorLength) is the verifier. The expiry test is strict: a session whose
    // Expires equals the current second is already over.
    const std::string& stored = refresh ? s.RefreshHash : s.TokenHash;
    if (!SameText(stored, Digest(token.substr(SelectorLength)))) return false;
    return (refresh ? s.RefreshExpires : s.Expires) > clock_.NowSeconds();
}

std::optional<Session> Accounts::SessionOf(const std::string& token, bool refresh) {
    if (!WellFormed(token)) return std::nullopt;
    std::string selector = token.substr(0, SelectorLength);
    // Looks the selector up among the access or the refresh selectors, as asked; Genuine then
    // checks the matching verifier and expiry.
    auto s = refresh ? store_.FindRefresh(selector) : store_.FindSession(selector);
    if (!s || !Genuine(*s, token, refresh)) return std::nullopt;
    return s;
}

// The session and its account in one look-up: every signed-in request starts here.
std::optional<Account> Accounts::Authenticate(const std::string& token) {
    if (!WellFormed(token)) return std::nullopt;
    // FindSignedIn returns the session and its account together, so each authenticated request
    // costs one store lookup.
    auto found = store_.FindSignedIn(token.substr(0, SelectorLength));
    if (!found || !Genuine(found->first, token, false)) return std::nullopt;
    return found->second;
}

std::optional<int64_t> Accounts::SessionId(const std::string& token) {
    auto s = SessionOf(token, false);
    return s ? std::optional<int64_t>(s->Id) : std::nullopt;
}

std::optional<IssuedSession> Accounts::Refresh(const std::string& refresh) {
    auto s = SessionOf(refresh, true);
    if (!s) return std::nullopt;
    // The old session, access and refresh alike, is deleted before the new one starts, so each
    // refresh token is accepted once.
    store_.DeleteSession(s->Id);
    return StartSession(s->Account);
}

namespace {
std::string TicketMac(const std::string& key, const Ticket& t) {
    // The MAC covers id, account, game, difficulty and issue time joined by '|', so changing any
    // of them in the store invalidates the ticket text; the hex key is decoded to crypto_auth's
    // key size first.
    std::string message = std::to_string(t.Id) + "|" + std::to_string(t.Account) + "|" + std::to_string(t.Game) + "|" +
                          std::to_string(t.Difficulty) + "|" + std::to_string(t.IssuedMs);
    unsigned char rawKey[crypto_auth_KEYBYTES] = {};
    sodium_hex2bin(rawKey, sizeof rawKey, key.data(), key.size(), nullptr, nullptr, nullptr);
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(message.data()), message.size(), rawKey);
    char hex[TicketMacBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, mac, TicketMacBytes);
    return hex;
}
}  // namespace

// "<id>T<mac>": the id in decimal, then the first bytes of its MAC in hexadecimal.
std::string Accounts::TicketText(const Ticket& t) { return std::to_string(t.Id) + "T" + TicketMac(ticketKey_, t); }

namespace {
struct TicketParts {
    int64_t Id = 0;
    std::string Mac;
};

std::optional<TicketParts> SplitTicket(const std::string& text) {
    auto split = text.find('T');
    // The id must be 1 to 18 decimal digits before the 'T', so it cannot overflow int64_t
    // (eighteen nines is below 2^63). The whole text must also pass exchange::ValidToken; the
    // caller checks the MAC part's shape.
    if (split == std::string::npos || split == 0 || split > 18 || !exchange::ValidToken(text)) return std::nullopt;
    TicketParts parts;
    for (std::size_t i = 0; i < split; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        parts.Id = parts.Id * 10 + (text[i] - '0');
    }
    parts.Mac = text.substr(split + 1);
    return parts;
}

// HMAC's key pads, the key zero-filled to SHA-512's block and xored with 0x36 or 0x5c: with
// them a store computes the ticket's MAC as crypto_auth does, without being given the key.
std::string KeyPad(const std::string& keyHex, unsigned char with) {
    // 128 bytes: the decoded key fills the first crypto_auth_KEYBYTES and the rest stays zero
    // before the xor.
    unsigned char block[128] = {};
    sodium_hex2bin(block, crypto_auth_KEYBYTES, keyHex.data(), keyHex.size(), nullptr, nullptr, nullptr);
    for (unsigned char& b : block) b ^= with;
    char hex[sizeof block * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, block, sizeof block);
    return hex;
}

// Only lowercase digits are accepted, matching what sodium_bin2hex writes in TicketMac; the same
// bytes in uppercase are refused.
bool LowerHex(const std::string& text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
}  // namespace

std::optional<Ticket> Accounts::CheckTicket(const std::string& text) {
    auto parts = SplitTicket(text);
    if (!parts) return std::nullopt;
    auto ticket = store_.FindTicket(parts->Id);
    // An id missing from the store and a MAC that differs from the one recomputed from the stored
    // row both give nullopt.
    if (!ticket || !SameText(parts->Mac, TicketMac(ticketKey_, *ticket))) return std::nullopt;
    return ticket;
}

bool Accounts::PostCheckFor(const std::string& token, const std::optional<std::string>& ticket, PostCheck& check) const {
    // The checks below give the store what it needs without this object: the token's selector and
    // verifier digest, the time, the ticket's maximum age in milliseconds and both key pads.
    // Without a ticket it stops there, leaving the ticket fields untouched.
    if (!WellFormed(token)) return false;
    check.TokenSelector = token.substr(0, SelectorLength);
    check.TokenDigest = Digest(token.substr(SelectorLength));
    check.NowSeconds = clock_.NowSeconds();
    check.TicketMaxAgeMs = settings_.TicketSeconds * 1000;
    check.MacInnerPad = KeyPad(ticketKey_, 0x36);
    check.MacOuterPad = KeyPad(ticketKey_, 0x5c);
    if (!ticket) return true;
    auto parts = SplitTicket(*ticket);
    bool shaped = parts && LowerHex(parts->Mac, TicketMacBytes * 2);
    // A ticket that does not split, or whose MAC is not 32 lowercase hex digits, is passed on as
    // id -1 with an empty MAC instead of being refused here.
    check.TicketId = shaped ? parts->Id : -1;
    check.TicketMac = shaped ? parts->Mac : "";
    return true;
}

std::optional<int64_t> Accounts::Remaining(std::map<std::string, Failures>& failures, const std::string& key) {
    auto it = failures.find(key);
    if (it == failures.end()) return std::nullopt;
    // Kept in milliseconds and rounded up: a lockout of 900 s still says 900 a moment later.
    int64_t now = clock_.NowMs();
    if (it->second.LockedUntilMs > now) return (it->second.LockedUntilMs - now + 999) / 1000;
    // An expired lockout removes the entry, so counting starts again from zero. An entry never
    // locked (LockedUntilMs 0) is kept, so its failures keep adding up.
    if (it->second.LockedUntilMs != 0) failures.erase(it);
    return std::nullopt;
}

std::optional<int64_t> Accounts::LockedFor(const std::string& nameKey, const std::string& address) {
    std::lock_guard lock(limitsMutex_);
    auto a = Remaining(accountFailures_, nameKey);
    auto b = Remaining(addressFailures_, address);
    // When both are locked, the longer wait wins: 30 s for the name and 600 s for the address
    // gives 600.
    if (a && b) return std::max(*a, *b);
    return a ? a : b;
}

void Accounts::Fail(std::map<std::string, Failures>& failures, const std::string& key, int limit) {
    Failures& f = failures[key];
    // The lock starts when the count reaches limit: with a limit of 5, the fifth failure sets
    // LockedUntilMs to now plus LockoutSeconds.
    if (++f.Count >= limit) f.LockedUntilMs = clock_.NowMs() + settings_.LockoutSeconds * 1000;
}

void Accounts::LoginFailed(const std::string& nameKey, const std::string& address) {
    std::lock_guard lock(limitsMutex_);
    Fail(accountFailures_, nameKey, settings_.AccountFailures);
    Fail(addressFailures_, address, settings_.AddressFailures);
}

void Accounts::LoginSucceeded(const std::string& nameKey) {
    std::lock_guard lock(limitsMutex_);
    // Only the name's failures are forgotten; the address keeps its count, so many names tried
    // from one address still add up.
    accountFailures_.erase(nameKey);
}

std::optional<int64_t> Accounts::Take(std::map<std::string, Bucket>& buckets, const std::string& address, double burst,
                                      double perSecond) {
    int64_t now = clock_.NowMs();
    // Forgets full buckets now and then, so a sweep of addresses cannot grow the map for ever.
    if (buckets.size() > 100000) {
        // A bucket that would be full by now is erased without loss, since recreating it starts it
        // full as well.
        for (auto it = buckets.begin(); it != buckets.end();)
            it = (it->second.Tokens + (now - it->second.Updated) / 1000.0 * perSecond >= burst) ? buckets.erase(it) : ++it;
    }
    // A new address starts with a full bucket of burst tokens.
    auto [it, fresh] = buckets.try_emplace(address, Bucket{burst, now});
    Bucket& b = it->second;
    // Refills at perSecond over the time since the last call, capped at burst. Example: burst 10,
    // 2 per second, 0.5 left and 1500 ms later gives 3.5.
    b.Tokens = std::min(burst, b.Tokens + (now - b.Updated) / 1000.0 * perSecond);
    b.Updated = now;
    if (b.Tokens >= 1) {
        b.Tokens -= 1;
        return std::nullopt;
    }
    // Seconds until a whole token is back, rounded up: 0.25 left at 0.5 per second needs (1 -
    // 0.25) / 0.5 = 1.5, reported as 2. A refused call spends nothing.
    return static_cast<int64_t>(std::ceil((1 - b.Tokens) / perSecond));
}

std::optional<int64_t> Accounts::Throttle(const std::string& address) {
    std::lock_guard lock(limitsMutex_);
    return Take(requests_, address, settings_.RequestBurst, settings_.RequestsPerSecond);
}

std::optional<int64_t> Accounts::ThrottleGuest(const std::string& address) {
    std::lock_guard lock(limitsMutex_);
    // Turns GuestEverySeconds into a rate: 60 gives 1/60 of a token per second, one new guest a
    // minute.
    return Take(guests_, address, settings_.GuestBurst, 1.0 / settings_.GuestEverySeconds);
}

}  // namespace fw::server

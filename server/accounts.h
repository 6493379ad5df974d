#pragma once
// Accounts: password hashing (Argon2id, a bounded number at once), session and refresh tokens,
// signed tickets, and the limits on log-ins and requests. Knows the store, never the network.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "server/clock.h"
#include "server/settings.h"
#include "server/store.h"

namespace fw::server {

// Random text of the token alphabet.
std::string RandomText(std::size_t length);

struct IssuedSession {
    int64_t Account = 0;
    std::string Token;
    int64_t Expires = 0;
    std::string Refresh;
    int64_t RefreshExpires = 0;
};

enum class HashOutcome { Done, Match, NoMatch, Busy };

class Accounts {
public:
    Accounts(Store& store, const Settings& settings, const Clock& clock);

    // Both wait for a place among HashThreads; past HashQueue waiting they answer Busy at once.
    HashOutcome Hash(const std::string& password, std::string& hash);
    HashOutcome Verify(const std::string& password, const std::string& hash);
    // A hash no password matches, verified for unknown names so they take as long as known ones.
    const std::string& DecoyHash() const { return decoyHash_; }

    IssuedSession StartSession(int64_t account);
    // The account behind a bearer token, when the token is known and unexpired.
    std::optional<Account> Authenticate(const std::string& token);
    std::optional<int64_t> SessionId(const std::string& token);
    // A fresh pair for a valid refresh token; the old session ends.
    std::optional<IssuedSession> Refresh(const std::string& refresh);

    std::string TicketText(const Ticket& ticket);
    // The ticket's id when the text is one this server signed.
    std::optional<Ticket> CheckTicket(const std::string& text);
    // The checks of a post's bearer token and ticket (if any) for a store that makes them itself;
    // false when the token is not of the shape this server gives out.
    bool PostCheckFor(const std::string& token, const std::optional<std::string>& ticket, PostCheck& check) const;

    // Log-in limits: the seconds a lockout still lasts for this name or address, if any.
    std::optional<int64_t> LockedFor(const std::string& nameKey, const std::string& address);
    void LoginFailed(const std::string& nameKey, const std::string& address);
    void LoginSucceeded(const std::string& nameKey);
    // Request limits: the seconds to wait when the address is over its rate.
    std::optional<int64_t> Throttle(const std::string& address);
    std::optional<int64_t> ThrottleGuest(const std::string& address);

private:
    struct Failures {
        int Count = 0;
        int64_t LockedUntilMs = 0;
    };
    struct Bucket {
        double Tokens = 0;
        int64_t Updated = 0;
    };
    std::optional<int64_t> Take(std::map<std::string, Bucket>& buckets, const std::string& address, double burst,
                                double perSecond);
    void Fail(std::map<std::string, Failures>& failures, const std::string& key, int limit);
    std::optional<int64_t> Remaining(std::map<std::string, Failures>& failures, const std::string& key);
    bool EnterHash();
    void LeaveHash();
    std::optional<Session> SessionOf(const std::string& token, bool refresh);
    // The token's verifier matches the session's and the session (or its refresh) is unexpired.
    bool Genuine(const Session& session, const std::string& token, bool refresh) const;

    Store& store_;
    const Settings& settings_;
    const Clock& clock_;
    std::string ticketKey_;
    std::string decoyHash_;

    std::mutex hashMutex_;
    std::condition_variable hashFree_;
    std::size_t hashing_ = 0;
    std::size_t hashWaiting_ = 0;

    std::mutex limitsMutex_;
    std::map<std::string, Failures> accountFailures_;
    std::map<std::string, Failures> addressFailures_;
    std::map<std::string, Bucket> requests_;
    std::map<std::string, Bucket> guests_;
};

}  // namespace fw::server

#pragma once
// What the handlers ask of a database. One implementation per database (sqlite_store.cpp,
// postgres_store.cpp); every call may block and is made from a worker thread, never from the
// network loop, but InOneWriteLater, which only queues. A call that fails throws StoreError.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "exchange/exchange.h"

namespace fw::server {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Account {
    int64_t Id = 0;
    std::string Name;
    std::string PasswordHash;
    bool Guest = false;
    bool Suspended = false;
};

// A session as stored: the secret halves of both tokens only as hashes.
struct Session {
    int64_t Id = 0;
    int64_t Account = 0;
    std::string TokenSelector;
    std::string TokenHash;
    int64_t Expires = 0;
    std::string RefreshSelector;
    std::string RefreshHash;
    int64_t RefreshExpires = 0;
};

struct Ticket {
    int64_t Id = 0;
    int64_t Account = 0;
    int Game = 0;
    int Difficulty = 0;
    int64_t IssuedMs = 0;
    bool Used = false;
};

// One table: a game's difficulty in one period. PeriodNo is the day or week number (unused for
// all time); BucketWidth divides scores into the buckets whose counts give a rank.
struct TableKey {
    int Game = 0;
    int Difficulty = 0;
    exchange::Period Period = exchange::Period::All;
    int64_t PeriodNo = 0;
    int64_t BucketWidth = 1;
};

// Both stores count a table's scores per bucket, per group of buckets and per block of groups, so a
// rank sums a few counts of each level; the migrations that fill them write these numbers out.
inline constexpr int64_t BucketsPerGroup = 32, GroupsPerBlock = 32;

// Rows are ordered by score (higher first), then time (earlier first), then id.
struct Cursor {
    int64_t Score = 0;
    int64_t At = 0;
    int64_t Id = 0;
};

struct ScoreRow {
    int64_t Id = 0;
    int64_t Account = 0;
    std::string AccountName;
    std::string Name;
    int Game = 0;
    int Difficulty = 0;
    int64_t Score = 0;
    int64_t PlayedMs = 0;
    int64_t At = 0;
    bool Unverified = false;
    int64_t Rank = 0;
};

struct PostRequest {
    int64_t Account = 0;
    std::string Key;
    std::optional<int64_t> TicketId;
    int Game = 0;
    int Difficulty = 0;
    int64_t Score = 0;
    int64_t PlayedMs = 0;
    std::string Name;
    // The period clock: the ticket's issue, or the receipt of an unverified score.
    int64_t At = 0;
    bool Unverified = false;
    int64_t BucketWidth = 1;
};

struct Neighbourhood {
    std::optional<ScoreRow> Best;
    std::vector<ScoreRow> Above;  // in table order, ending just above the best row
    std::vector<ScoreRow> Below;
};

// Ranks rows that follow each other in table order, the first at `first`.
inline void NumberFrom(std::vector<ScoreRow>& rows, int64_t first) {
    for (auto& r : rows) r.Rank = first++;
}

// After TicketUsed: the refusals of a post the store checks itself (PostChecked), in the order
// they are checked.
enum class PostOutcome { Stored, Replayed, TicketUsed, Unauthorized, Suspended, TicketInvalid, TicketForeign, TicketExpired, TooEarly };

struct PostResult {
    PostOutcome Outcome = PostOutcome::Stored;
    // The answer sent for the first post with this key, kept for its retries.
    std::string Answer;
};

// Builds the answer from the new row's id, its ranks (all, week, today) and the time its periods
// count from, inside the transaction.
using PostAnswer = std::function<std::string(int64_t id, const int64_t ranks[3], int64_t at)>;

// What a store needs to check a post's session and ticket itself, in the post's own round trip.
// Only hashes of secrets: the token's verifier as Digest gives it, and the ticket key's HMAC pads.
struct PostCheck {
    std::string TokenSelector;
    std::string TokenDigest;
    int64_t NowSeconds = 0;
    // Unset: an unverified post. A ticket of the wrong shape comes as id -1.
    std::optional<int64_t> TicketId;
    std::string TicketMac;  // hex
    std::string MacInnerPad, MacOuterPad;  // hex
    int64_t TicketMaxAgeMs = 0;
    int64_t MinPlayMs = 0;
    // The rows of a table's kept top: a post ranked below them in every period changes no kept
    // top, and need not tell other processes to drop theirs.
    int64_t KeptTopRows = 0;
};

class Store {
public:
    virtual ~Store() = default;
    // Calls `changed` when another process changed a table (game and difficulty, or -1 for any).
    virtual void Watch(std::function<void(int game, int difficulty)> changed) { (void)changed; }

    virtual std::optional<Account> FindAccount(int64_t id) = 0;
    virtual std::optional<Account> FindAccountByName(const std::string& nameKey) = 0;
    virtual std::optional<Account> FindGuest(const std::string& installation) = 0;
    // Nothing when the name is taken. A guest given is folded in: its scores become the new account's.
    virtual std::optional<int64_t> CreateAccount(const std::string& name, const std::string& passwordHash,
                                                 bool guest, const std::string& installation,
                                                 std::optional<int64_t> claimGuest) = 0;
    virtual void SetPassword(int64_t account, const std::string& passwordHash) = 0;
    virtual void SetSuspended(int64_t account, bool suspended) = 0;
    // Removes the account, its sessions, tickets and scores.
    virtual bool DeleteAccount(int64_t account) = 0;
    virtual bool HideScore(int64_t id) = 0;

    virtual void SaveSession(const Session& session) = 0;
    virtual std::optional<Session> FindSession(const std::string& tokenSelector) = 0;
    virtual std::optional<Session> FindRefresh(const std::string& refreshSelector) = 0;
    // The session with its account, in one look-up.
    virtual std::optional<std::pair<Session, Account>> FindSignedIn(const std::string& tokenSelector) = 0;
    virtual void DeleteSession(int64_t id) = 0;
    virtual void DeleteSessionsOf(int64_t account) = 0;

    virtual int64_t CreateTicket(int64_t account, int game, int difficulty, int64_t issuedMs) = 0;
    virtual std::optional<Ticket> FindTicket(int64_t id) = 0;
    // The key that signs tickets, made once per database.
    virtual std::string TicketKey() = 0;

    // Stores a post whose session and ticket the caller checked; a store that checks them itself
    // (PostChecked) may refuse it.
    virtual PostResult Post(const PostRequest& post, const PostAnswer& answer) = 0;
    // Post with its session and ticket checked by the store (`post` brings the score; its account,
    // ticket and time come from the check), all in one write. Nothing when the store leaves the
    // checks to its caller.
    virtual std::optional<PostResult> PostChecked(const PostCheck& check, const PostRequest& post, const PostAnswer& answer) {
        (void)check;
        (void)post;
        (void)answer;
        return std::nullopt;
    }
    // Runs `work` as one write: the store calls it makes read and write in that write's
    // transaction, and it returns once that is on disk. A store may instead just run it.
    virtual void InOneWrite(const std::function<void()>& work) { work(); }
    // Queues `work` as InOneWrite would and returns at once; `then` is called, from a thread of
    // the store's, once the write is on disk, with what `work` or the commit threw. False when
    // the store cannot: the caller runs InOneWrite on a thread that may wait instead.
    virtual bool InOneWriteLater(std::function<void()> work, std::function<void(std::exception_ptr)> then) {
        (void)work;
        (void)then;
        return false;
    }
    // Returns once every write queued by InOneWriteLater has been committed and answered.
    virtual void Settle() {}

    virtual std::vector<ScoreRow> Top(const TableKey& table, const std::optional<Cursor>& after, int limit) = 0;
    virtual int64_t Rank(const TableKey& table, const Cursor& row) = 0;
    // The account's best row with up to `rows` rows either side, all ranked, from one snapshot.
    virtual Neighbourhood Around(const TableKey& table, int64_t account, int rows) = 0;
    virtual std::vector<ScoreRow> History(int64_t account, int limit) = 0;

    virtual void ExportCsv(std::ostream& out) = 0;
    virtual void Backup(const std::string& path) = 0;
    // The settings that make an acknowledged write durable, as "name=value" pairs.
    virtual std::vector<std::string> Durability() = 0;
};

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::size_t groupCommitMax, int checkpointFrames);
// `conninfo`: a libpq connection URI, postgresql://…
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo);

}  // namespace fw::server

// The SQLite store: WAL with synchronous=FULL; one writer connection, on which the first caller
// to find it free gathers the writes waiting into one transaction (group commit) and returns each
// only once that commit is on disk; readers on connections of their own; the WAL copied back into
// the database by a thread of its own. Every statement is prepared once per connection and kept.
#include <sqlite3.h>
#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "server/store.h"

namespace fw::server {
namespace {

class Db {
public:
    explicit Db(const std::string& path) {
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("cannot open " + path + ": " + why);
        }
        sqlite3_busy_timeout(db_, 10000);
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
        Exec("PRAGMA foreign_keys=ON");
        // The savepoint each write of a group commit runs in keeps its undo pages in memory: on
        // disk they cost a temporary file's writes, opening and unlinking per commit.
        Exec("PRAGMA temp_store=MEMORY");
    }
    ~Db() {
        for (auto& [_, s] : statements_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* Handle() { return db_; }

    void Exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "failed";
            sqlite3_free(err);
            throw StoreError(std::string(sql) + ": " + why);
        }
    }

    sqlite3_stmt* Prepare(const std::string& sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            throw StoreError(sql + ": " + sqlite3_errmsg(db_));
        statements_.emplace(sql, s);
        return s;
    }

private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

// A prepared statement in use: binds in order, steps, reads columns; reset when done.
class Query {
public:
    template <typename... Args>
    Query(Db& db, const std::string& sql, const Args&... args) : db_(db), s_(db.Prepare(sql)) {
        int i = 1;
        (Bind(i++, args), ...);
    }
    ~Query() { sqlite3_reset(s_); }

    bool Step() {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreError(std::string(sqlite3_sql(s_)) + ": " + sqlite3_errmsg(db_.Handle()));
    }
    void Run() { while (Step()) {} }
    int64_t Int(int col) const { return sqlite3_column_int64(s_, col); }
    std::string Text(int col) const {
        auto* p = sqlite3_column_text(s_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s_, col)) : std::string();
    }
    int Changes() const { return sqlite3_changes(db_.Handle()); }

private:
    void Bind(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    void Bind(int i, int v) { sqlite3_bind_int64(s_, i, v); }
    void Bind(int i, bool v) { sqlite3_bind_int64(s_, i, v ? 1 : 0); }
    void Bind(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    void Bind(int i, std::nullopt_t) { sqlite3_bind_null(s_, i); }
    Db& db_;
    sqlite3_stmt* s_;
};

// Each step upgrades the database from the version before it; a database is brought up to the
// last one in place, at open.
const char* const Migrations[] = {
    R"(CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE,
         password_hash TEXT NOT NULL, guest INTEGER NOT NULL, installation TEXT, suspended INTEGER NOT NULL DEFAULT 0,
         created INTEGER NOT NULL DEFAULT (unixepoch()));
       CREATE UNIQUE INDEX accounts_installation ON accounts(installation) WHERE guest = 1;
       CREATE TABLE sessions(id INTEGER PRIMARY KEY, account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         token_selector TEXT NOT NULL UNIQUE, token_hash TEXT NOT NULL, expires INTEGER NOT NULL,
         refresh_selector TEXT NOT NULL UNIQUE, refresh_hash TEXT NOT NULL, refresh_expires INTEGER NOT NULL);
       CREATE INDEX sessions_account ON sessions(account);
       CREATE TABLE tickets(id INTEGER PRIMARY KEY, account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         game INTEGER NOT NULL, difficulty INTEGER NOT NULL, issued INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0);
       CREATE INDEX tickets_account ON tickets(account);
       CREATE TABLE scores(id INTEGER PRIMARY KEY, account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         game INTEGER NOT NULL, difficulty INTEGER NOT NULL, score INTEGER NOT NULL, played_ms INTEGER NOT NULL,
         name TEXT NOT NULL, at INTEGER NOT NULL, day INTEGER NOT NULL, week INTEGER NOT NULL,
         unverified INTEGER NOT NULL, hidden INTEGER NOT NULL DEFAULT 0, bucket_width INTEGER NOT NULL);
       CREATE INDEX scores_all ON scores(game, difficulty, score DESC, at, id) WHERE hidden = 0;
       CREATE INDEX scores_week ON scores(game, difficulty, week, score DESC, at, id) WHERE hidden = 0;
       CREATE INDEX scores_day ON scores(game, difficulty, day, score DESC, at, id) WHERE hidden = 0;
       CREATE INDEX scores_account ON scores(account, at);
       CREATE TABLE buckets(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, period INTEGER NOT NULL,
         period_no INTEGER NOT NULL, bucket INTEGER NOT NULL, count INTEGER NOT NULL,
         PRIMARY KEY(game, difficulty, period, period_no, bucket)) WITHOUT ROWID;
       CREATE TABLE posts(account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, key TEXT NOT NULL,
         answer TEXT NOT NULL, PRIMARY KEY(account, key)) WITHOUT ROWID;
       CREATE TABLE secrets(name TEXT PRIMARY KEY, value TEXT NOT NULL);)",
    // Counts per group of 64 buckets, so a rank sums at most 64 groups and 63 buckets; and a
    // player's best row found from their own rows, not by walking the table from its top.
    R"(CREATE TABLE bucket_groups(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, period INTEGER NOT NULL,
         period_no INTEGER NOT NULL, grp INTEGER NOT NULL, count INTEGER NOT NULL,
         PRIMARY KEY(game, difficulty, period, period_no, grp)) WITHOUT ROWID;
       INSERT INTO bucket_groups(game, difficulty, period, period_no, grp, count)
         SELECT game, difficulty, period, period_no, bucket / 64, sum(count) FROM buckets
         GROUP BY game, difficulty, period, period_no, bucket / 64;
       CREATE INDEX scores_player ON scores(account, game, difficulty, score DESC, at, id) WHERE hidden = 0;)",
    // 65,536 buckets instead of 4,096, 32 to a group and 32 groups to a block, so a rank sums at
    // most 63 blocks, 31 groups and 31 buckets and counts few rows inside its bucket in a big
    // table: each row's width becomes a 65,536th of the ceiling (its 4,096th divided by 16) and
    // the counts are made again from the rows.
    R"(CREATE TABLE bucket_blocks(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, period INTEGER NOT NULL,
         period_no INTEGER NOT NULL, block INTEGER NOT NULL, count INTEGER NOT NULL,
         PRIMARY KEY(game, difficulty, period, period_no, block)) WITHOUT ROWID;
       UPDATE scores SET bucket_width = max(1, bucket_width / 16);
       DELETE FROM buckets;
       DELETE FROM bucket_groups;
       INSERT INTO buckets(game, difficulty, period, period_no, bucket, count)
         SELECT game, difficulty, 0, 0, score / bucket_width, count(*) FROM scores WHERE hidden = 0
           GROUP BY game, difficulty, score / bucket_width
         UNION ALL SELECT game, difficulty, 1, week, score / bucket_width, count(*) FROM scores WHERE hidden = 0
           GROUP BY game, difficulty, week, score / bucket_width
         UNION ALL SELECT game, difficulty, 2, day, score / bucket_width, count(*) FROM scores WHERE hidden = 0
           GROUP BY game, difficulty, day, score / bucket_width;
       INSERT INTO bucket_groups(game, difficulty, period, period_no, grp, count)
         SELECT game, difficulty, period, period_no, bucket / 32, sum(count) FROM buckets
           GROUP BY game, difficulty, period, period_no, bucket / 32;
       INSERT INTO bucket_blocks(game, difficulty, period, period_no, block, count)
         SELECT game, difficulty, period, period_no, grp / 32, sum(count) FROM bucket_groups
           GROUP BY game, difficulty, period, period_no, grp / 32;)",
    // One row per bucket, group and block (level 0, 1, 2) with all three periods' counts, so a post
    // writes three count rows, not nine on as many pages. A row keeps the latest week and day any
    // of its scores counts in: only the current week and day are read from counts, and an earlier
    // one is counted from its rows. Made again from the rows: each slot's total, and the count of
    // its latest week and day (SQLite takes a bare column from the row of the max()).
    R"(CREATE TABLE rank_counts(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, level INTEGER NOT NULL,
         slot INTEGER NOT NULL, total INTEGER NOT NULL, week INTEGER NOT NULL, week_count INTEGER NOT NULL,
         day INTEGER NOT NULL, day_count INTEGER NOT NULL, PRIMARY KEY(game, difficulty, level, slot)) WITHOUT ROWID;
       WITH listed AS (SELECT game, difficulty, score / bucket_width AS bucket, week, day FROM scores WHERE hidden = 0),
         slots AS (SELECT game, difficulty, 0 AS level, bucket AS slot, week, day FROM listed
           UNION ALL SELECT game, difficulty, 1, bucket / 32, week, day FROM listed
           UNION ALL SELECT game, difficulty, 2, bucket / 1024, week, day FROM listed),
         weeks AS (SELECT game, difficulty, level, slot, week, count(*) AS n FROM slots GROUP BY 1, 2, 3, 4, 5),
         latest_week AS (SELECT game, difficulty, level, slot, sum(n) AS total, max(week) AS week, n FROM weeks GROUP BY 1, 2, 3, 4),
         days AS (SELECT game, difficulty, level, slot, day, count(*) AS n FROM slots GROUP BY 1, 2, 3, 4, 5),
         latest_day AS (SELECT game, difficulty, level, slot, max(day) AS day, n FROM days GROUP BY 1, 2, 3, 4)
       INSERT INTO rank_counts(game, difficulty, level, slot, total, week, week_count, day, day_count)
         SELECT w.game, w.difficulty, w.level, w.slot, w.total, w.week, w.n, d.day, d.n
         FROM latest_week w JOIN latest_day d USING (game, difficulty, level, slot);
       DROP TABLE buckets;
       DROP TABLE bucket_groups;
       DROP TABLE bucket_blocks;)",
    // The latest week and day any count of a game and difficulty holds, in a row of their own: a
    // rank looks it up instead of reading every block for it.
    R"(CREATE TABLE rank_latest(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, week INTEGER NOT NULL,
         day INTEGER NOT NULL, PRIMARY KEY(game, difficulty)) WITHOUT ROWID;
       INSERT INTO rank_latest(game, difficulty, week, day)
         SELECT game, difficulty, max(week), max(day) FROM rank_counts GROUP BY game, difficulty;)",
};

constexpr int PeriodCount = 3;

std::string PeriodWhere(exchange::Period p) {
    switch (p) {
    case exchange::Period::All: return "";
    case exchange::Period::Week: return " AND week = ?3";
    case exchange::Period::Today: return " AND day = ?3";
    }
    return "";
}

// The period's own index, which holds every column a table's rows are ordered and counted by.
// Statistics that see one week's or day's scores only would have the planner walk the all-time
// index instead and read each row to learn its period.
std::string PeriodIndex(exchange::Period p) {
    switch (p) {
    case exchange::Period::All: return " INDEXED BY scores_all";
    case exchange::Period::Week: return " INDEXED BY scores_week";
    case exchange::Period::Today: return " INDEXED BY scores_day";
    }
    return "";
}

const std::string RowColumns =
    "s.id, s.account, a.name, s.name, s.game, s.difficulty, s.score, s.played_ms, s.at, s.unverified";

ScoreRow ReadRow(const Query& q) {
    ScoreRow r;
    r.Id = q.Int(0);
    r.Account = q.Int(1);
    r.AccountName = q.Text(2);
    r.Name = q.Text(3);
    r.Game = static_cast<int>(q.Int(4));
    r.Difficulty = static_cast<int>(q.Int(5));
    r.Score = q.Int(6);
    r.PlayedMs = q.Int(7);
    r.At = q.Int(8);
    r.Unverified = q.Int(9) != 0;
    return r;
}

int64_t PeriodNoOf(int period, int64_t atMs) {
    return period == 1 ? (atMs / 86400000 + 3) / 7 : period == 2 ? atMs / 86400000 : 0;
}

// Copies the WAL back into the database on a thread of its own, so that no commit waits while
// thousands of pages are copied and synced. The WAL starts again from its beginning only when a
// write begins on a WAL copied to its end, which a copy running beside a steady stream of commits
// never sees: so the writer copies the last few frames itself, between two commits.
class Checkpointer {
public:
    Checkpointer(std::string path, int startFrames)
        : path_(std::move(path)), start_(std::clamp(startFrames, 1, 1 << 24)) {}
    ~Checkpointer() { Stop(); }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // On the writer's thread after a batch's commit, with the WAL's length in frames then.
    void AfterCommit(Db& writer, int frames) {
        {
            std::lock_guard lock(mutex_);
            if (frames < lastFrames_) copiedTo_ = -1;
            lastFrames_ = frames;
            if (frames < start_) return;
            bool nearEnd = copiedTo_ >= frames - TailOf(start_);
            bool overLimit = frames >= LimitOf(start_);
            if (copying_ && !overLimit) return;
            if (!copying_ && !nearEnd && !overLimit) {
                copying_ = true;
                if (!thread_.joinable()) thread_ = std::thread([this] { CopyWhenWoken(); });
                wake_.notify_one();
                return;
            }
        }
        // Busy while the thread copies: the WAL then grows past its limit until it is done.
        sqlite3_wal_checkpoint_v2(writer.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        std::lock_guard lock(mutex_);
        copiedTo_ = -1;
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    static int TailOf(int start) { return std::max(start / 16, 1); }
    static int LimitOf(int start) { return start * 8; }

    void CopyWhenWoken() {
        std::unique_ptr<Db> db;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || copying_; });
            if (stopping_) return;
            lock.unlock();
            int copied = -1, log = 0;
            try {
                if (!db) db = std::make_unique<Db>(path_);
                if (sqlite3_wal_checkpoint_v2(db->Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) != SQLITE_OK)
                    copied = -1;
            } catch (const StoreError&) {
                // Copied next time, or by the writer once the WAL is over its limit.
            }
            lock.lock();
            // A WAL longer than the writer's last one has started again since: the copy point was
            // another WAL's.
            copiedTo_ = log <= lastFrames_ ? copied : -1;
            copying_ = false;
        }
    }

    std::string path_;
    int start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool copying_ = false;
    bool stopping_ = false;
    // How far the thread's last copy reached in this WAL, and the WAL's length after the last commit.
    int copiedTo_ = -1;
    int lastFrames_ = 0;
    std::thread thread_;
};

class SqliteStore;
// The store whose writes this thread is committing: its calls from inside a write (InOneWrite) run
// on the writer connection, in that write's transaction.
thread_local const SqliteStore* writing = nullptr;

class SqliteStore final : public Store {
public:
    SqliteStore(const std::string& path, std::size_t groupCommitMax, int checkpointFrames)
        : path_(path), groupMax_(groupCommitMax), checkpointer_(path, checkpointFrames) {
        writer_ = std::make_unique<Db>(path);
        // The writer's pages stay valid from one commit to the next (nobody else writes), so a
        // cache that holds the indexes a post touches saves reading them back each time.
        writer_->Exec("PRAGMA cache_size=-65536");
        writer_->Exec("PRAGMA wal_autocheckpoint=0");
        sqlite3_wal_hook(writer_->Handle(), WalGrew, this);
        Migrate(*writer_);
    }
    ~SqliteStore() override { Settle(); }

    std::optional<Account> FindAccount(int64_t id) override {
        return Single([&](Db& db) { return AccountWhere(db, "id = ?1", id); });
    }
    std::optional<Account> FindAccountByName(const std::string& key) override {
        return Single([&](Db& db) { return AccountWhere(db, "name_key = ?1", key); });
    }
    std::optional<Account> FindGuest(const std::string& installation) override {
        return Single([&](Db& db) { return AccountWhere(db, "guest = 1 AND installation = ?1", installation); });
    }

    std::optional<int64_t> CreateAccount(const std::string& name, const std::string& hash, bool guest,
                                         const std::string& installation, std::optional<int64_t> claim) override {
        return Write([&](Db& db) -> std::optional<int64_t> {
            Query taken(db, "SELECT 1 FROM accounts WHERE name_key = ?1", exchange::NameKey(name));
            if (taken.Step()) return std::nullopt;
            Query add(db, "INSERT INTO accounts(name, name_key, password_hash, guest, installation) VALUES(?1, ?2, ?3, ?4, ?5)",
                      name, exchange::NameKey(name), hash, guest, installation);
            add.Run();
            int64_t id = sqlite3_last_insert_rowid(db.Handle());
            if (claim) {
                Query move(db, "UPDATE scores SET account = ?1 WHERE account = ?2", id, *claim);
                move.Run();
                Query tickets(db, "UPDATE tickets SET account = ?1 WHERE account = ?2", id, *claim);
                tickets.Run();
                Query posts(db, "UPDATE posts SET account = ?1 WHERE account = ?2", id, *claim);
                posts.Run();
                Query drop(db, "DELETE FROM accounts WHERE id = ?1 AND guest = 1", *claim);
                drop.Run();
            }
            return id;
        });
    }

    void SetPassword(int64_t account, const std::string& hash) override {
        Write([&](Db& db) {
            Query q(db, "UPDATE accounts SET password_hash = ?1, guest = 0 WHERE id = ?2", hash, account);
            q.Run();
            return 0;
        });
    }
    void SetSuspended(int64_t account, bool suspended) override {
        Write([&](Db& db) {
            Query q(db, "UPDATE accounts SET suspended = ?1 WHERE id = ?2", suspended, account);
            q.Run();
            return 0;
        });
    }
    bool DeleteAccount(int64_t account) override {
        return Write([&](Db& db) {
            std::vector<int64_t> ids;
            {
                Query q(db, "SELECT id FROM scores WHERE account = ?1 AND hidden = 0", account);
                while (q.Step()) ids.push_back(q.Int(0));
            }
            for (int64_t id : ids) Unlist(db, id);
            Query q(db, "DELETE FROM accounts WHERE id = ?1", account);
            q.Run();
            return q.Changes() > 0;
        });
    }
    bool HideScore(int64_t id) override {
        return Write([&](Db& db) { return Unlist(db, id); });
    }

    void SaveSession(const Session& s) override {
        Write([&](Db& db) {
            Query q(db, "INSERT INTO sessions(account, token_selector, token_hash, expires, refresh_selector, refresh_hash, "
                        "refresh_expires) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                    s.Account, s.TokenSelector, s.TokenHash, s.Expires, s.RefreshSelector, s.RefreshHash, s.RefreshExpires);
            q.Run();
            return 0;
        });
    }
    std::optional<Session> FindSession(const std::string& selector) override {
        return Single([&](Db& db) { return SessionWhere(db, "token_selector = ?1", selector); });
    }
    std::optional<Session> FindRefresh(const std::string& selector) override {
        return Single([&](Db& db) { return SessionWhere(db, "refresh_selector = ?1", selector); });
    }
    std::optional<std::pair<Session, Account>> FindSignedIn(const std::string& selector) override {
        return Single([&](Db& db) -> std::optional<std::pair<Session, Account>> {
            Query q(db, "SELECT s.id, s.account, s.token_selector, s.token_hash, s.expires, s.refresh_selector, s.refresh_hash, "
                        "s.refresh_expires, a.name, a.password_hash, a.guest, a.suspended FROM sessions s "
                        "JOIN accounts a ON a.id = s.account WHERE s.token_selector = ?1", selector);
            if (!q.Step()) return std::nullopt;
            return std::pair{Session{q.Int(0), q.Int(1), q.Text(2), q.Text(3), q.Int(4), q.Text(5), q.Text(6), q.Int(7)},
                             Account{q.Int(1), q.Text(8), q.Text(9), q.Int(10) != 0, q.Int(11) != 0}};
        });
    }
    void DeleteSession(int64_t id) override {
        Write([&](Db& db) {
            Query q(db, "DELETE FROM sessions WHERE id = ?1", id);
            q.Run();
            return 0;
        });
    }
    void DeleteSessionsOf(int64_t account) override {
        Write([&](Db& db) {
            Query q(db, "DELETE FROM sessions WHERE account = ?1", account);
            q.Run();
            return 0;
        });
    }

    int64_t CreateTicket(int64_t account, int game, int difficulty, int64_t issuedMs) override {
        return Write([&](Db& db) {
            Query q(db, "INSERT INTO tickets(account, game, difficulty, issued) VALUES(?1, ?2, ?3, ?4)", account, game,
                    difficulty, issuedMs);
            q.Run();
            return sqlite3_last_insert_rowid(db.Handle());
        });
    }
    std::optional<Ticket> FindTicket(int64_t id) override {
        return Single([&](Db& db) -> std::optional<Ticket> {
            Query q(db, "SELECT id, account, game, difficulty, issued, used FROM tickets WHERE id = ?1", id);
            if (!q.Step()) return std::nullopt;
            return Ticket{q.Int(0), q.Int(1), static_cast<int>(q.Int(2)), static_cast<int>(q.Int(3)), q.Int(4), q.Int(5) != 0};
        });
    }
    std::string TicketKey() override {
        return Write([&](Db& db) {
            {
                Query q(db, "SELECT value FROM secrets WHERE name = 'ticket_key'");
                if (q.Step()) return q.Text(0);
            }
            unsigned char key[32];
            randombytes_buf(key, sizeof key);
            char hex[65];
            sodium_bin2hex(hex, sizeof hex, key, sizeof key);
            Query add(db, "INSERT INTO secrets(name, value) VALUES('ticket_key', ?1)", std::string(hex));
            add.Run();
            return std::string(hex);
        });
    }

    void InOneWrite(const std::function<void()>& work) override {
        Write([&](Db&) {
            work();
            return 0;
        });
    }

    bool InOneWriteLater(std::function<void()> work, std::function<void(std::exception_ptr)> then) override {
        auto job = std::make_unique<WriteJob>();
        job->Run = [work = std::move(work)](Db&) { work(); };
        job->Then = std::move(then);
        std::lock_guard lock(writeMutex_);
        if (!committer_.joinable()) committer_ = std::thread([this] { CommitLater(); });
        writes_.push_back(job.release());
        if (!committing_) committerWake_.notify_one();
        return true;
    }

    void Settle() override {
        {
            std::lock_guard lock(writeMutex_);
            stopping_ = true;
        }
        committerWake_.notify_one();
        if (committer_.joinable()) committer_.join();
        checkpointer_.Stop();
    }

    PostResult Post(const PostRequest& p, const PostAnswer& answer) override {
        return Write([&](Db& db) -> PostResult {
            {
                Query seen(db, "SELECT answer FROM posts WHERE account = ?1 AND key = ?2", p.Account, p.Key);
                if (seen.Step()) return {PostOutcome::Replayed, seen.Text(0)};
            }
            if (p.TicketId) {
                Query use(db, "UPDATE tickets SET used = 1 WHERE id = ?1 AND used = 0", *p.TicketId);
                use.Run();
                if (use.Changes() == 0) return {PostOutcome::TicketUsed, ""};
            }
            int64_t day = p.At / 86400000, week = (day + 3) / 7;
            Query add(db, "INSERT INTO scores(account, game, difficulty, score, played_ms, name, at, day, week, unverified, "
                          "bucket_width) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                      p.Account, p.Game, p.Difficulty, p.Score, p.PlayedMs, p.Name, p.At, day, week, p.Unverified,
                      p.BucketWidth);
            add.Run();
            int64_t id = sqlite3_last_insert_rowid(db.Handle());
            int64_t ranks[PeriodCount];
            CountBuckets(db, p.Game, p.Difficulty, p.At, p.Score / p.BucketWidth, 1);
            const int64_t numbers[PeriodCount] = {0, PeriodNoOf(1, p.At), PeriodNoOf(2, p.At)};
            RanksIn(db, p.Game, p.Difficulty, p.BucketWidth, {p.Score, p.At, id}, numbers, ranks);
            std::string text = answer(id, ranks, p.At);
            Query keep(db, "INSERT INTO posts(account, key, answer) VALUES(?1, ?2, ?3)", p.Account, p.Key, text);
            keep.Run();
            return {PostOutcome::Stored, text};
        });
    }

    std::vector<ScoreRow> Top(const TableKey& t, const std::optional<Cursor>& after, int limit) override {
        return Read([&](Db& db) {
            auto rows = RowsBelow(db, t, after.value_or(Cursor{std::numeric_limits<int64_t>::max(), 0, 0}), limit);
            if (!rows.empty()) NumberFrom(rows, RankIn(db, t, {rows[0].Score, rows[0].At, rows[0].Id}));
            return rows;
        });
    }

    int64_t Rank(const TableKey& t, const Cursor& row) override {
        return Read([&](Db& db) { return RankIn(db, t, row); });
    }

    // One rank counted: the rows either side of the best are its neighbours in table order.
    Neighbourhood Around(const TableKey& t, int64_t account, int n) override {
        return Read([&](Db& db) {
            Neighbourhood out;
            std::string sql = "SELECT " + RowColumns + " FROM scores s JOIN accounts a ON a.id = s.account "
                              "WHERE s.account = ?4 AND s.game = ?1 AND s.difficulty = ?2" + PeriodWhere(t.Period) +
                              " AND s.hidden = 0 ORDER BY s.score DESC, s.at, s.id LIMIT 1";
            Query q(db, sql, t.Game, t.Difficulty, t.PeriodNo, account);
            if (!q.Step()) return out;
            ScoreRow best = ReadRow(q);
            Cursor c{best.Score, best.At, best.Id};
            best.Rank = RankIn(db, t, c);
            if (n > 0) {
                std::string above = "SELECT " + RowColumns + " FROM scores s" + PeriodIndex(t.Period) +
                                    " JOIN accounts a ON a.id = s.account WHERE s.game = ?1 AND s.difficulty = ?2" + PeriodWhere(t.Period) +
                                    " AND s.hidden = 0 AND s.score >= ?4 AND (s.score > ?4 OR (s.score = ?4 AND (s.at < ?5 OR (s.at = ?5 AND s.id < ?6))))"
                                    " ORDER BY s.score, s.at DESC, s.id DESC LIMIT ?7";
                Query up(db, above, t.Game, t.Difficulty, t.PeriodNo, c.Score, c.At, c.Id, n);
                while (up.Step()) out.Above.insert(out.Above.begin(), ReadRow(up));
                NumberFrom(out.Above, best.Rank - static_cast<int64_t>(out.Above.size()));
                out.Below = RowsBelow(db, t, c, n);
                NumberFrom(out.Below, best.Rank + 1);
            }
            out.Best = best;
            return out;
        });
    }

    std::vector<ScoreRow> History(int64_t account, int limit) override {
        return Read([&](Db& db) {
            Query q(db, "SELECT " + RowColumns + " FROM scores s JOIN accounts a ON a.id = s.account "
                        "WHERE s.account = ?1 AND s.hidden = 0 ORDER BY s.at DESC, s.id DESC LIMIT ?2",
                    account, limit);
            std::vector<ScoreRow> rows;
            while (q.Step()) rows.push_back(ReadRow(q));
            return rows;
        });
    }

    void ExportCsv(std::ostream& out) override {
        Read([&](Db& db) {
            out << "id,account,account_name,name,game,difficulty,score,played_ms,at_ms,unverified,hidden\n";
            Query q(db, "SELECT s.id, s.account, a.name, s.name, s.game, s.difficulty, s.score, s.played_ms, s.at, "
                        "s.unverified, s.hidden FROM scores s JOIN accounts a ON a.id = s.account ORDER BY s.id");
            auto quoted = [](const std::string& s) {
                std::string o = "\"";
                for (char c : s) o += c == '"' ? std::string("\"\"") : std::string(1, c);
                return o + "\"";
            };
            while (q.Step())
                out << q.Int(0) << ',' << q.Int(1) << ',' << quoted(q.Text(2)) << ',' << quoted(q.Text(3)) << ','
                    << q.Int(4) << ',' << q.Int(5) << ',' << q.Int(6) << ',' << q.Int(7) << ',' << q.Int(8) << ','
                    << q.Int(9) << ',' << q.Int(10) << '\n';
            return 0;
        });
    }

    void Backup(const std::string& path) override {
        Read([&](Db& db) {
            sqlite3* target = nullptr;
            if (sqlite3_open(path.c_str(), &target) != SQLITE_OK) {
                sqlite3_close(target);
                throw StoreError("cannot open " + path);
            }
            sqlite3_backup* b = sqlite3_backup_init(target, "main", db.Handle(), "main");
            int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
            sqlite3_backup_finish(b);
            std::string why = sqlite3_errmsg(target);
            sqlite3_close(target);
            if (rc != SQLITE_DONE) throw StoreError("backup to " + path + " failed: " + why);
            return 0;
        });
    }

    std::vector<std::string> Durability() override {
        return Read([&](Db& db) {
            std::vector<std::string> out;
            Query j(db, "PRAGMA journal_mode");
            if (j.Step()) out.push_back("journal_mode=" + j.Text(0));
            Query s(db, "PRAGMA synchronous");
            if (s.Step()) out.push_back("synchronous=" + std::to_string(s.Int(0)));
            return out;
        });
    }

private:
    // A read of one statement needs no transaction around it: the statement sees one snapshot.
    template <typename F>
    auto Single(F&& f) -> decltype(f(std::declval<Db&>())) {
        return Read(std::forward<F>(f), false);
    }

    template <typename F>
    auto Read(F&& f, bool snapshot = true) -> decltype(f(std::declval<Db&>())) {
        if (writing == this) return f(*writer_);
        std::unique_ptr<Db> db;
        {
            std::lock_guard lock(readMutex_);
            if (!readers_.empty()) {
                db = std::move(readers_.back());
                readers_.pop_back();
            }
        }
        if (!db) db = std::make_unique<Db>(path_);
        // A read sees one snapshot from its first statement to its last.
        if (snapshot) db->Exec("BEGIN");
        struct Return {
            SqliteStore* self;
            std::unique_ptr<Db>& db;
            bool snapshot;
            ~Return() {
                if (snapshot) sqlite3_exec(db->Handle(), "COMMIT", nullptr, nullptr, nullptr);
                std::lock_guard lock(self->readMutex_);
                self->readers_.push_back(std::move(db));
            }
        } back{this, db, snapshot};
        return f(*db);
    }

    // Queues the write and waits until a transaction holding it is on disk. The caller that finds
    // the writer connection free commits everything queued by then itself (a thread of its own
    // would cost two more wake-ups a write), then wakes the writes it committed, one by one, and
    // hands the writer to the first still waiting: waking every waiter after each commit had them
    // all fight for the lock only to sleep again.
    template <typename F>
    auto Write(F&& f) -> decltype(f(std::declval<Db&>())) {
        using R = decltype(f(std::declval<Db&>()));
        if (writing == this) return f(*writer_);
        std::optional<R> result;
        WriteJob job;
        job.Run = [&](Db& db) { result.emplace(f(db)); };
        std::unique_lock lock(writeMutex_);
        writes_.push_back(&job);
        if (committing_) job.Wake.wait(lock, [&] { return job.Finished || job.Lead; });
        if (!job.Finished) Lead(lock);
        if (job.Failure) std::rethrow_exception(job.Failure);
        return std::move(*result);
    }

    // A write whose caller waits (Wake), or one queued by InOneWriteLater (Then), owned by the queue.
    struct WriteJob {
        std::function<void(Db&)> Run;
        std::function<void(std::exception_ptr)> Then;
        std::exception_ptr Failure;
        bool Finished = false;
        bool Lead = false;
        std::condition_variable Wake;
    };

    // Commits the writes nobody waits in: a caller that waits leads its own, as Write says.
    void CommitLater() {
        std::unique_lock lock(writeMutex_);
        for (;;) {
            committerWake_.wait(lock, [&] { return !committing_ && (stopping_ || !writes_.empty()); });
            if (writes_.empty()) return;
            Lead(lock);
        }
    }

    // Commits the writes queued now, the leader's own first among them, and passes the lead on.
    void Lead(std::unique_lock<std::mutex>& lock) {
        committing_ = true;
        std::vector<WriteJob*> batch;
        while (!writes_.empty() && batch.size() < groupMax_) {
            batch.push_back(writes_.front());
            writes_.pop_front();
        }
        lock.unlock();
        Commit(batch);
        lock.lock();
        for (WriteJob* done : batch) {
            if (done->Then) {
                std::unique_ptr<WriteJob> owned(done);
                done->Then(done->Failure);
                continue;
            }
            done->Finished = true;
            done->Wake.notify_one();
        }
        // Answered first: the writer may copy the WAL's last frames back before it is passed on.
        if (walFrames_ >= 0) {
            int frames = std::exchange(walFrames_, -1);
            lock.unlock();
            checkpointer_.AfterCommit(*writer_, frames);
            lock.lock();
        }
        committing_ = !writes_.empty() && !writes_.front()->Then;
        if (committing_) {
            writes_.front()->Lead = true;
            writes_.front()->Wake.notify_one();
        } else if (!writes_.empty() || stopping_) {
            committerWake_.notify_one();
        }
    }

    // One transaction for the batch, each write in a savepoint of its own so that one failing
    // undoes only itself; nobody is answered before COMMIT returns. The statements that open and
    // close them are kept prepared like any other: each is run a few thousand times a second.
    void Commit(const std::vector<WriteJob*>& batch) {
        struct Writing {
            explicit Writing(const SqliteStore* store) { writing = store; }
            ~Writing() { writing = nullptr; }
        } mark(this);
        try {
            Query(*writer_, "BEGIN IMMEDIATE").Run();
            for (WriteJob* job : batch) {
                Query(*writer_, "SAVEPOINT w").Run();
                try {
                    job->Run(*writer_);
                    Query(*writer_, "RELEASE w").Run();
                } catch (...) {
                    job->Failure = std::current_exception();
                    Query(*writer_, "ROLLBACK TO w").Run();
                    Query(*writer_, "RELEASE w").Run();
                }
            }
            Query(*writer_, "COMMIT").Run();
        } catch (...) {
            sqlite3_exec(writer_->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            for (WriteJob* job : batch) job->Failure = std::current_exception();
        }
    }

    static int WalGrew(void* self, sqlite3*, const char*, int frames) {
        static_cast<SqliteStore*>(self)->walFrames_ = frames;
        return SQLITE_OK;
    }

    static void Migrate(Db& db) {
        db.Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
        int64_t version = 0;
        {
            Query q(db, "SELECT version FROM schema_version");
            if (q.Step()) version = q.Int(0);
            else {
                Query add(db, "INSERT INTO schema_version(version) VALUES(0)");
                add.Run();
            }
        }
        constexpr int64_t Latest = static_cast<int64_t>(std::size(Migrations));
        if (version > Latest) throw StoreError("the database is of a newer version (" + std::to_string(version) + ")");
        for (; version < Latest; ++version) {
            db.Exec("BEGIN IMMEDIATE");
            try {
                db.Exec(Migrations[version]);
                Query set(db, "UPDATE schema_version SET version = ?1", version + 1);
                set.Run();
                db.Exec("COMMIT");
            } catch (...) {
                sqlite3_exec(db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
    }

    template <typename Key>
    static std::optional<Account> AccountWhere(Db& db, const std::string& where, const Key& key) {
        Query q(db, "SELECT id, name, password_hash, guest, suspended FROM accounts WHERE " + where, key);
        if (!q.Step()) return std::nullopt;
        return Account{q.Int(0), q.Text(1), q.Text(2), q.Int(3) != 0, q.Int(4) != 0};
    }

    static std::optional<Session> SessionWhere(Db& db, const std::string& where, const std::string& key) {
        Query q(db, "SELECT id, account, token_selector, token_hash, expires, refresh_selector, refresh_hash, refresh_expires "
                    "FROM sessions WHERE " + where, key);
        if (!q.Step()) return std::nullopt;
        return Session{q.Int(0), q.Int(1), q.Text(2), q.Text(3), q.Int(4), q.Text(5), q.Text(6), q.Int(7)};
    }

    // The bucket's, its group's and its block's counts, in one statement. A row's week (or day)
    // count restarts at a later week and is left alone by an earlier one, whose table is counted
    // from its rows (every expression of the SET reads the row as it was).
    static void CountBuckets(Db& db, int game, int difficulty, int64_t at, int64_t bucket, int delta) {
        Query q(db, "INSERT INTO rank_counts(game, difficulty, level, slot, total, week, week_count, day, day_count) "
                    "VALUES(?1, ?2, 0, ?5, ?8, ?3, ?8, ?4, ?8), (?1, ?2, 1, ?6, ?8, ?3, ?8, ?4, ?8), (?1, ?2, 2, ?7, ?8, ?3, ?8, ?4, ?8) "
                    "ON CONFLICT DO UPDATE SET total = total + excluded.total, "
                    "week_count = CASE WHEN week = excluded.week THEN week_count + excluded.week_count "
                    "WHEN week < excluded.week THEN excluded.week_count ELSE week_count END, week = max(week, excluded.week), "
                    "day_count = CASE WHEN day = excluded.day THEN day_count + excluded.day_count "
                    "WHEN day < excluded.day THEN excluded.day_count ELSE day_count END, day = max(day, excluded.day)",
                game, difficulty, PeriodNoOf(1, at), PeriodNoOf(2, at), bucket, bucket / BucketsPerGroup,
                bucket / BucketsPerGroup / GroupsPerBlock, delta);
        q.Run();
        // Written only when it moves: most posts leave it, and its page, as it is.
        Query latest(db, "INSERT INTO rank_latest(game, difficulty, week, day) VALUES(?1, ?2, ?3, ?4) "
                         "ON CONFLICT DO UPDATE SET week = max(week, excluded.week), day = max(day, excluded.day) "
                         "WHERE excluded.week > week OR excluded.day > day",
                     game, difficulty, PeriodNoOf(1, at), PeriodNoOf(2, at));
        latest.Run();
    }

    // Takes a row out of its tables and their bucket counts.
    static bool Unlist(Db& db, int64_t id) {
        Query q(db, "SELECT game, difficulty, score, at, bucket_width FROM scores WHERE id = ?1 AND hidden = 0", id);
        if (!q.Step()) return false;
        int game = static_cast<int>(q.Int(0)), difficulty = static_cast<int>(q.Int(1));
        int64_t score = q.Int(2), at = q.Int(3), width = q.Int(4);
        CountBuckets(db, game, difficulty, at, score / width, -1);
        Query hide(db, "UPDATE scores SET hidden = 1 WHERE id = ?1", id);
        hide.Run();
        return true;
    }

    // Up to `limit` rows after the cursor in table order, unranked.
    static std::vector<ScoreRow> RowsBelow(Db& db, const TableKey& t, const Cursor& c, int limit) {
        std::string sql = "SELECT " + RowColumns + " FROM scores s" + PeriodIndex(t.Period) +
                          " JOIN accounts a ON a.id = s.account WHERE s.game = ?1 AND s.difficulty = ?2" + PeriodWhere(t.Period) +
                          " AND s.hidden = 0 AND s.score <= ?4 AND (s.score < ?4 OR (s.score = ?4 AND (s.at > ?5 OR (s.at = ?5 AND s.id > ?6))))"
                          " ORDER BY s.score DESC, s.at, s.id LIMIT ?7";
        Query q(db, sql, t.Game, t.Difficulty, t.PeriodNo, c.Score, c.At, c.Id, limit);
        std::vector<ScoreRow> rows;
        while (q.Step()) rows.push_back(ReadRow(q));
        return rows;
    }

    // A row's ranks in the tables of all time, of week `numbers[1]` and of day `numbers[2]` (a
    // table numbered -1 is left unranked): one more than the rows ahead, the counts of the higher
    // blocks, of the higher groups in its own block and of the higher buckets in its own group,
    // all three periods' read in one pass, then the rows ahead inside its bucket, so the table
    // itself is never counted. A week or day the counts have moved past (a late post's own) is
    // counted from its rows.
    static void RanksIn(Db& db, int game, int difficulty, int64_t width, const Cursor& c, const int64_t numbers[PeriodCount],
                        int64_t ranks[PeriodCount]) {
        int64_t bucket = c.Score / width, group = bucket / BucketsPerGroup, block = group / GroupsPerBlock;
        std::string slots = "SELECT total, week, week_count, day, day_count FROM rank_counts WHERE game = ?1 AND difficulty = ?2 AND level = ";
        std::string latest = " FROM rank_latest WHERE game = ?1 AND difficulty = ?2)";
        Query counted(db, "SELECT coalesce(sum(total), 0), coalesce(sum(iif(week = ?3, week_count, 0)), 0), "
                          "coalesce(sum(iif(day = ?4, day_count, 0)), 0), (SELECT coalesce(max(week), ?3)" + latest +
                          ", (SELECT coalesce(max(day), ?4)" + latest + " FROM (" + slots + "2 AND slot > ?5 UNION ALL " + slots +
                          "1 AND slot > ?6 AND slot < ?7 UNION ALL " + slots + "0 AND slot > ?8 AND slot < ?9)",
                      game, difficulty, numbers[1], numbers[2], block, group, (block + 1) * GroupsPerBlock, bucket,
                      (group + 1) * BucketsPerGroup);
        counted.Step();
        for (int period = 0; period < PeriodCount; ++period) {
            if (numbers[period] < 0) continue;
            auto p = static_cast<exchange::Period>(period);
            bool held = period == 0 || counted.Int(2 + period) <= numbers[period];
            int64_t low = held ? bucket * width : c.Score, high = held ? (bucket + 1) * width : std::numeric_limits<int64_t>::max();
            std::string sql = "SELECT count(*) FROM scores" + PeriodIndex(p) + " WHERE game = ?1 AND difficulty = ?2" + PeriodWhere(p) +
                              " AND hidden = 0 AND score >= ?4 AND score < ?7 AND (score > ?5 OR (score = ?5 AND (at < ?6 OR "
                              "(at = ?6 AND id < ?8))))";
            Query inside(db, sql, game, difficulty, numbers[period], low, c.Score, c.At, high, c.Id);
            inside.Step();
            ranks[period] = (held ? counted.Int(period) : 0) + inside.Int(0) + 1;
        }
    }

    static int64_t RankIn(Db& db, const TableKey& t, const Cursor& c) {
        int period = static_cast<int>(t.Period);
        int64_t numbers[PeriodCount] = {-1, -1, -1}, ranks[PeriodCount] = {};
        numbers[period] = t.PeriodNo;
        RanksIn(db, t.Game, t.Difficulty, t.BucketWidth, c, numbers, ranks);
        return ranks[period];
    }

    std::string path_;
    std::size_t groupMax_;
    Checkpointer checkpointer_;
    std::unique_ptr<Db> writer_;
    // The WAL's length after the current batch's commit; -1 until a commit sets it again.
    int walFrames_ = -1;
    std::mutex writeMutex_;
    std::deque<WriteJob*> writes_;
    bool committing_ = false;
    std::condition_variable committerWake_;
    bool stopping_ = false;
    std::thread committer_;
    std::mutex readMutex_;
    std::vector<std::unique_ptr<Db>> readers_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::size_t groupCommitMax, int checkpointFrames) {
    // Allocation statistics nobody reads cost every allocation a global mutex. Only taken before
    // SQLite's first use in the process; later calls change nothing.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return std::make_unique<SqliteStore>(path, groupCommitMax, checkpointFrames);
}

}  // namespace fw::server

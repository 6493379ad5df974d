// The PostgreSQL store through libpq: every statement prepared once per connection, commits with
// synchronous_commit on, and a listening connection that hears other processes' posts so their
// cached tables are dropped here too. Several server processes share one database as one server.
#include <libpq-fe.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <poll.h>
#include <thread>
#include <tuple>

#include "server/store.h"

namespace fw::server {
namespace {

// post_score, made by a migration, names it too.
constexpr const char* Channel = "scored_tables";

// Owns one PGresult and clears it on destruction. Moving leaves the source holding null, so only
// one owner clears it.
struct Result {
    PGresult* r = nullptr;
    explicit Result(PGresult* result) : r(result) {}
    ~Result() { PQclear(r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
    int Rows() const { return PQntuples(r); }
    // A NULL reads as 0. Other text goes through std::stoll, which throws on text that is not a
    // number.
    int64_t Int(int row, int col) const { return PQgetisnull(r, row, col) ? 0 : std::stoll(PQgetvalue(r, row, col)); }
    // Copies by the length libpq reports for the value.
    std::string Text(int row, int col) const { return std::string(PQgetvalue(r, row, col), PQgetlength(r, row, col)); }
    // The affected-row count of an INSERT, UPDATE or DELETE. A command with no count gives an
    // empty string, read as 0.
    int64_t Changes() const { return std::stoll(PQcmdTuples(r)[0] ? PQcmdTuples(r) : "0"); }
};

// A failure PostgreSQL asks to retry: a unique key taken by a concurrent transaction, a
// serialisation failure or a deadlock.
struct Retry : StoreError {
    using StoreError::StoreError;
};

// One libpq connection with its session settings and a cache of statements prepared on it. The
// pool hands each connection to one caller at a time, and a prepared name is valid only on the
// connection that made it.
class Connection {
public:
    explicit Connection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            // The message is copied before PQfinish frees the connection that holds it.
            std::string why = PQerrorMessage(conn_);
            PQfinish(conn_);
            throw StoreError("cannot connect to PostgreSQL: " + why);
        }
        // Set per session, so every commit waits for the server to flush its log whatever the
        // server's default is.
        Exec("SET synchronous_commit = on");
        // Keeps notices below warning level off the connection.
        Exec("SET client_min_messages = warning");
        // Every statement is prepared, and one plan suits every value it runs with (index ranges
        // on the table's key): planned once instead of at each run, which took half of the
        // database's time for a rank. Parallel workers never pay for reads of a few rows (a plan
        // that does not know its LIMIT would start them).
        Exec("SET plan_cache_mode = force_generic_plan");
        Exec("SET max_parallel_workers_per_gather = 0");
        // A generic plan's cost is guessed from no values: a statement of a few index look-ups
        // (a player's rank and neighbours) is costed past JIT's threshold, and compiling it takes
        // tens of milliseconds, each time.
        Exec("SET jit = off");
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    PGconn* Handle() { return conn_; }
    // A broken connection is neither pooled nor reused.
    bool Healthy() const { return PQstatus(conn_) == CONNECTION_OK; }

    // The simple query protocol runs text with several statements in one call, as the migrations
    // need, and takes no parameters.
    Result Exec(const std::string& sql) { return Check(PQexec(conn_, sql.c_str()), sql); }

    // Runs a statement prepared on first use with its parameters as text.
    template <typename... Args>
    Result Run(const std::string& sql, const Args&... args) {
        // Statements are named s0, s1 and so on, in order of first use on this connection. The SQL
        // text is the key, so the same text from any caller reuses one statement.
        const std::string& name = Prepared(sql);
        // The extra empty string keeps both arrays nonzero in size when a statement takes no
        // arguments.
        std::string texts[] = {ToText(args)..., ""};
        const char* values[sizeof...(Args) + 1];
        for (std::size_t i = 0; i < sizeof...(Args); ++i) values[i] = texts[i].c_str();
        // Every parameter goes as text with no declared type, so the server infers each type from
        // the statement; hence casts such as $1::bigint where the context gives none.
        return Check(PQexecPrepared(conn_, name.c_str(), sizeof...(Args), values, nullptr, nullptr, 0), sql);
    }

private:
    // A statement that fails to prepare throws before it is recorded, so its next use prepares it
    // again.
    const std::string& Prepared(const std::string& sql) {
        auto it = prepared_.find(sql);
        if (it == prepared_.end()) {
            std::string name = "s" + std::to_string(prepared_.size());
            Check(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr), sql);
            it = prepared_.emplace(sql, name).first;
        }
        return it->second;
    }

    static std::string ToText(const std::string& s) { return s; }
    static std::string ToText(int64_t v) { return std::to_string(v); }
    static std::string ToText(int v) { return std::to_string(v); }
    // Booleans go as 1 and 0 because the flag columns are INTEGER.
    static std::string ToText(bool v) { return v ? "1" : "0"; }

    // The result is wrapped before it is checked, so it is cleared even when Verify throws.
    Result Check(PGresult* r, const std::string& sql) {
        Result result(r);
        Verify(result, sql);
        return result;
    }

    // Only a completed command or a set of rows passes; any other status throws, with the first 60
    // characters of the SQL naming the statement.
    static void Verify(const Result& result, const std::string& sql) {
        PGresult* r = result.r;
        auto status = PQresultStatus(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        std::string why = sql.substr(0, 60) + ": " + PQresultErrorMessage(r);
        // 23505 is a unique violation, 40001 a serialisation failure and 40P01 a deadlock. These
        // become Retry, which Tx runs again.
        if (state && (std::string(state) == "23505" || std::string(state) == "40001" || std::string(state) == "40P01"))
            throw Retry(why);
        throw StoreError(why);
    }

    PGconn* conn_;
    // SQL text to statement name, valid for this connection only.
    std::map<std::string, std::string> prepared_;
};

// A score post in one round trip, made by the migrations that change it: the session and the
// ticket checked, the ticket used, the row stored and counted and its ranks read, in one
// statement. Its outcome numbers PostOutcome's. Secrets are compared as hashes of both sides, so
// the time taken says nothing of where they differ; the ticket's MAC is crypto_auth's
// HMAC-SHA-512, from the key's pads.
const std::string PostScoreFunction = R"(
       CREATE OR REPLACE FUNCTION post_score(a_selector TEXT, a_digest TEXT, a_now_s BIGINT, a_now_ms BIGINT, a_unverified INTEGER,
         a_ticket BIGINT, a_mac TEXT, a_inner TEXT, a_outer TEXT, a_max_age_ms BIGINT, a_min_play_ms BIGINT, a_key TEXT,
         a_game INTEGER, a_difficulty INTEGER, a_score BIGINT, a_played_ms BIGINT, a_name TEXT, a_width BIGINT,
         a_answer TEXT, a_kept_rows BIGINT, OUT outcome INTEGER, OUT reply TEXT) LANGUAGE plpgsql AS $body$
       DECLARE
         v_account BIGINT; v_hash TEXT; v_expires BIGINT; v_suspended INTEGER;
         t RECORD; v_at BIGINT := a_now_ms; v_day BIGINT; v_week BIGINT;
         v_bucket BIGINT := a_score / a_width; v_group BIGINT; v_block BIGINT; v_id BIGINT;
         v_ahead BIGINT[]; v_all BIGINT; v_in_week BIGINT; v_in_day BIGINT; v_latest_week BIGINT; v_latest_day BIGINT;
         v_low BIGINT; v_high BIGINT;
       BEGIN
         SELECT s.account, s.token_hash, s.expires, a.suspended INTO v_account, v_hash, v_expires, v_suspended
           FROM sessions s JOIN accounts a ON a.id = s.account WHERE s.token_selector = a_selector;
         IF v_account IS NULL OR sha256(convert_to(v_hash, 'UTF8')) <> sha256(convert_to(a_digest, 'UTF8'))
            OR v_expires <= a_now_s THEN
           outcome := 3; RETURN;
         END IF;
         IF v_suspended <> 0 THEN outcome := 4; RETURN; END IF;
         IF a_unverified = 0 THEN
           SELECT account, game, difficulty, issued INTO t FROM tickets WHERE id = a_ticket;
           IF NOT FOUND THEN outcome := 5; RETURN; END IF;
           IF sha256(decode(a_mac, 'hex')) <> sha256(substr(sha512(decode(a_outer, 'hex') || sha512(decode(a_inner, 'hex')
                || convert_to(a_ticket || '|' || t.account || '|' || t.game || '|' || t.difficulty || '|' || t.issued, 'UTF8'))), 1, 16)) THEN
             outcome := 5; RETURN;
           END IF;
           IF t.account <> v_account OR t.game <> a_game OR t.difficulty <> a_difficulty THEN outcome := 6; RETURN; END IF;
           IF a_now_ms - t.issued > a_max_age_ms THEN outcome := 7; RETURN; END IF;
           IF a_now_ms - t.issued < a_min_play_ms THEN outcome := 8; RETURN; END IF;
           v_at := t.issued;
         END IF;
         SELECT p.answer INTO reply FROM posts p WHERE p.account = v_account AND p.key = a_key;
         IF FOUND THEN outcome := 1; RETURN; END IF;
         IF a_unverified = 0 THEN
           UPDATE tickets SET used = 1 WHERE id = a_ticket AND used = 0;
           IF NOT FOUND THEN
             -- A retry racing its first attempt in another process waited on the ticket's row; the
             -- first attempt's answer is committed now, and this statement sees it.
             SELECT p.answer INTO reply FROM posts p WHERE p.account = v_account AND p.key = a_key;
             outcome := CASE WHEN FOUND THEN 1 ELSE 2 END;
             RETURN;
           END IF;
         END IF;
         v_day := v_at / 86400000;
         v_week := (v_day + 3) / 7;
         v_group := v_bucket / 32;
         v_block := v_group / 32;
         INSERT INTO scores(account, game, difficulty, score, played_ms, name, at, day, week, unverified, bucket_width)
           VALUES(v_account, a_game, a_difficulty, a_score, a_played_ms, a_name, v_at, v_day, v_week, a_unverified, a_width)
           RETURNING id INTO v_id;
         -- Always in the same order, so two posts never wait on each other's rows in a circle. A
         -- row's week (or day) count restarts at a later week and is left alone by an earlier one.
         INSERT INTO rank_counts AS r(game, difficulty, level, slot, total, week, week_count, day, day_count)
           VALUES(a_game, a_difficulty, 0, v_bucket, 1, v_week, 1, v_day, 1), (a_game, a_difficulty, 1, v_group, 1, v_week, 1, v_day, 1),
                 (a_game, a_difficulty, 2, v_block, 1, v_week, 1, v_day, 1)
           ON CONFLICT (game, difficulty, level, slot) DO UPDATE SET total = r.total + 1,
             week_count = CASE WHEN r.week = excluded.week THEN r.week_count + 1 WHEN r.week < excluded.week THEN 1 ELSE r.week_count END,
             week = greatest(r.week, excluded.week),
             day_count = CASE WHEN r.day = excluded.day THEN r.day_count + 1 WHEN r.day < excluded.day THEN 1 ELSE r.day_count END,
             day = greatest(r.day, excluded.day);
         -- The latest week and day, written only when they move: posts otherwise read the row and never
         -- wait on each other for it.
         SELECT l.week, l.day INTO v_latest_week, v_latest_day FROM rank_latest l
           WHERE l.game = a_game AND l.difficulty = a_difficulty;
         IF NOT FOUND OR v_latest_week < v_week OR v_latest_day < v_day THEN
           INSERT INTO rank_latest AS l(game, difficulty, week, day) VALUES(a_game, a_difficulty, v_week, v_day)
             ON CONFLICT (game, difficulty) DO UPDATE SET week = greatest(l.week, excluded.week), day = greatest(l.day, excluded.day);
         END IF;
         -- The new row counts only in its own bucket, group and block, never among those ahead: all
         -- three periods' counts of the slots ahead in one pass.
         SELECT coalesce(sum(c.total), 0), coalesce(sum(CASE WHEN c.week = v_week THEN c.week_count ELSE 0 END), 0),
                coalesce(sum(CASE WHEN c.day = v_day THEN c.day_count ELSE 0 END), 0)
           INTO v_all, v_in_week, v_in_day
           FROM (SELECT total, week, week_count, day, day_count FROM rank_counts
                   WHERE game = a_game AND difficulty = a_difficulty AND level = 2 AND slot > v_block
                 UNION ALL SELECT total, week, week_count, day, day_count FROM rank_counts
                   WHERE game = a_game AND difficulty = a_difficulty AND level = 1 AND slot > v_group AND slot < (v_block + 1) * 32
                 UNION ALL SELECT total, week, week_count, day, day_count FROM rank_counts
                   WHERE game = a_game AND difficulty = a_difficulty AND level = 0 AND slot > v_bucket AND slot < (v_group + 1) * 32) c;
         -- Read again after the counts: a later week or day than this post's own means the counts have
         -- moved past it (a late post, or another process's post meanwhile), and its table is counted
         -- from its rows.
         SELECT l.week, l.day INTO v_latest_week, v_latest_day FROM rank_latest l
           WHERE l.game = a_game AND l.difficulty = a_difficulty;
         v_ahead := ARRAY[v_all, v_in_week, v_in_day];
         v_ahead[1] := v_ahead[1] + (SELECT count(*) FROM (SELECT FROM scores s WHERE s.game = a_game AND s.difficulty = a_difficulty
           AND s.hidden = 0 AND s.score >= v_bucket * a_width AND s.score < (v_bucket + 1) * a_width
           AND (s.score > a_score OR (s.score = a_score AND (s.at < v_at OR (s.at = v_at AND s.id < v_id))))
           ORDER BY s.score DESC, s.at, s.id) ahead);
         IF v_latest_week > v_week THEN
           v_ahead[2] := 0; v_low := a_score; v_high := 9223372036854775807;
         ELSE
           v_low := v_bucket * a_width; v_high := (v_bucket + 1) * a_width;
         END IF;
         v_ahead[2] := v_ahead[2] + (SELECT count(*) FROM (SELECT FROM scores s WHERE s.game = a_game AND s.difficulty = a_difficulty
           AND s.week = v_week AND s.hidden = 0 AND s.score >= v_low AND s.score < v_high
           AND (s.score > a_score OR (s.score = a_score AND (s.at < v_at OR (s.at = v_at AND s.id < v_id))))
           ORDER BY s.score DESC, s.at, s.id) ahead);
         IF v_latest_day > v_day THEN
           v_ahead[3] := 0; v_low := a_score; v_high := 9223372036854775807;
         ELSE
           v_low := v_bucket * a_width; v_high := (v_bucket + 1) * a_width;
         END IF;
         v_ahead[3] := v_ahead[3] + (SELECT count(*) FROM (SELECT FROM scores s WHERE s.game = a_game AND s.difficulty = a_difficulty
           AND s.day = v_day AND s.hidden = 0 AND s.score >= v_low AND s.score < v_high
           AND (s.score > a_score OR (s.score = a_score AND (s.at < v_at OR (s.at = v_at AND s.id < v_id))))
           ORDER BY s.score DESC, s.at, s.id) ahead);
         reply := replace(replace(replace(replace(replace(a_answer, '-9000000000000000001', v_id::text),
                    '-9000000000000000002', (v_ahead[1] + 1)::text), '-9000000000000000003', (v_ahead[2] + 1)::text),
                    '-9000000000000000004', (v_ahead[3] + 1)::text), '-9000000000000000005', v_at::text);
         -- Without a ticket, a racing retry is stopped here by the key, and retried to find the answer.
         INSERT INTO posts(account, key, answer) VALUES(v_account, a_key, reply);
         -- NOTIFY holds one lock for the whole database until its commit is flushed, so posts that
         -- notify commit one at a time: only a post within the kept top of one of its tables tells
         -- the other processes (a rank counted from committed rows is never worse than the true one).
         IF least(v_ahead[1], v_ahead[2], v_ahead[3]) < a_kept_rows THEN
           PERFORM pg_notify('scored_tables', a_game || ' ' || a_difficulty);
         END IF;
         outcome := 0;
       END
       $body$;)";

// Migration n is the entry at index n-1. schema_version holds how many have run, and Migrate runs
// the ones past it in order, so a new step is only ever appended. The last two both end with
// PostScoreFunction, which replaces the function whole.
const std::string Migrations[] = {
    R"(CREATE TABLE accounts(id BIGSERIAL PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE,
         password_hash TEXT NOT NULL, guest INTEGER NOT NULL, installation TEXT, suspended INTEGER NOT NULL DEFAULT 0,
         created TIMESTAMPTZ NOT NULL DEFAULT now());
       CREATE UNIQUE INDEX accounts_installation ON accounts(installation) WHERE guest = 1;
       CREATE TABLE sessions(id BIGSERIAL PRIMARY KEY, account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         token_selector TEXT NOT NULL UNIQUE, token_hash TEXT NOT NULL, expires BIGINT NOT NULL,
         refresh_selector TEXT NOT NULL UNIQUE, refresh_hash TEXT NOT NULL, refresh_expires BIGINT NOT NULL);
       CREATE INDEX sessions_account ON sessions(account);
       CREATE TABLE tickets(id BIGSERIAL PRIMARY KEY, account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         game INTEGER NOT NULL, difficulty INTEGER NOT NULL, issued BIGINT NOT NULL, used INTEGER NOT NULL DEFAULT 0);
       CREATE INDEX tickets_account ON tickets(account);
       CREATE TABLE scores(id BIGSERIAL PRIMARY KEY, account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
         game INTEGER NOT NULL, difficulty INTEGER NOT NULL, score BIGINT NOT NULL, played_ms BIGINT NOT NULL,
         name TEXT NOT NULL, at BIGINT NOT NULL, day BIGINT NOT NULL, week BIGINT NOT NULL,
         unverified INTEGER NOT NULL, hidden INTEGER NOT NULL DEFAULT 0, bucket_width BIGINT NOT NULL);
       CREATE INDEX scores_all ON scores(game, difficulty, score DESC, at, id) WHERE hidden = 0;
       CREATE INDEX scores_week ON scores(game, difficulty, week, score DESC, at, id) WHERE hidden = 0;
       CREATE INDEX scores_day ON scores(game, difficulty, day, score DESC, at, id) WHERE hidden = 0;
       CREATE INDEX scores_account ON scores(account, at);
       CREATE TABLE buckets(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, period INTEGER NOT NULL,
         period_no BIGINT NOT NULL, bucket BIGINT NOT NULL, count BIGINT NOT NULL,
         PRIMARY KEY(game, difficulty, period, period_no, bucket));
       CREATE TABLE posts(account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, key TEXT NOT NULL,
         answer TEXT NOT NULL, PRIMARY KEY(account, key));
       CREATE TABLE secrets(name TEXT PRIMARY KEY, value TEXT NOT NULL);)",
    // Counts per group of 64 buckets, so a rank sums at most 64 groups and 63 buckets; and a
    // player's best row found from their own rows, not by walking the table from its top.
    R"(CREATE TABLE bucket_groups(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, period INTEGER NOT NULL,
         period_no BIGINT NOT NULL, grp BIGINT NOT NULL, count BIGINT NOT NULL,
         PRIMARY KEY(game, difficulty, period, period_no, grp));
       INSERT INTO bucket_groups(game, difficulty, period, period_no, grp, count)
         SELECT game, difficulty, period, period_no, bucket / 64, sum(count) FROM buckets
         GROUP BY game, difficulty, period, period_no, bucket / 64;
       CREATE INDEX scores_player ON scores(account, game, difficulty, score DESC, at, id) WHERE hidden = 0;)",
    // 65,536 buckets instead of 4,096, 32 to a group and 32 groups to a block, so a rank sums at
    // most 63 blocks, 31 groups and 31 buckets and counts few rows inside its bucket in a big
    // table: each row's width becomes a 65,536th of the ceiling (its 4,096th divided by 16) and
    // the counts are made again from the rows.
    R"(CREATE TABLE bucket_blocks(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, period INTEGER NOT NULL,
         period_no BIGINT NOT NULL, block BIGINT NOT NULL, count BIGINT NOT NULL,
         PRIMARY KEY(game, difficulty, period, period_no, block));
       UPDATE scores SET bucket_width = GREATEST(1, bucket_width / 16);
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
    // updates three count rows, not nine. A row keeps the latest week and day any of its scores
    // counts in: only the current week and day are read from counts, and an earlier one is counted
    // from its rows. Made again from the rows: each slot's total, and its latest week's and day's.
    // And the score post's function.
    R"(CREATE TABLE rank_counts(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, level INTEGER NOT NULL,
         slot BIGINT NOT NULL, total BIGINT NOT NULL, week BIGINT NOT NULL, week_count BIGINT NOT NULL,
         day BIGINT NOT NULL, day_count BIGINT NOT NULL, PRIMARY KEY(game, difficulty, level, slot));
       WITH listed AS (SELECT game, difficulty, score / bucket_width AS bucket, week, day FROM scores WHERE hidden = 0),
         slots AS (SELECT game, difficulty, 0 AS level, bucket AS slot, week, day FROM listed
           UNION ALL SELECT game, difficulty, 1, bucket / 32, week, day FROM listed
           UNION ALL SELECT game, difficulty, 2, bucket / 1024, week, day FROM listed),
         weeks AS (SELECT game, difficulty, level, slot, week, count(*) AS n FROM slots GROUP BY 1, 2, 3, 4, 5),
         latest_week AS (SELECT DISTINCT ON (game, difficulty, level, slot) game, difficulty, level, slot, week, n,
             sum(n) OVER (PARTITION BY game, difficulty, level, slot) AS total
           FROM weeks ORDER BY game, difficulty, level, slot, week DESC),
         days AS (SELECT game, difficulty, level, slot, day, count(*) AS n FROM slots GROUP BY 1, 2, 3, 4, 5),
         latest_day AS (SELECT DISTINCT ON (game, difficulty, level, slot) game, difficulty, level, slot, day, n
           FROM days ORDER BY game, difficulty, level, slot, day DESC)
       INSERT INTO rank_counts(game, difficulty, level, slot, total, week, week_count, day, day_count)
         SELECT w.game, w.difficulty, w.level, w.slot, w.total, w.week, w.n, d.day, d.n
         FROM latest_week w JOIN latest_day d USING (game, difficulty, level, slot);
       DROP TABLE buckets;
       DROP TABLE bucket_groups;
       DROP TABLE bucket_blocks;
)" + PostScoreFunction,
    // The latest week and day any count of a game and difficulty holds, in a row of their own: a
    // rank looks it up instead of reading every block for it (three times in a rank read).
    R"(CREATE TABLE rank_latest(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, week BIGINT NOT NULL,
         day BIGINT NOT NULL, PRIMARY KEY(game, difficulty));
       INSERT INTO rank_latest(game, difficulty, week, day)
         SELECT game, difficulty, max(week), max(day) FROM rank_counts GROUP BY game, difficulty;
)" + PostScoreFunction,
};

constexpr int PeriodCount = 3;

// The period's condition on $3; all time keeps $3 in the statement so every variant takes the
// same parameters.
std::string PeriodWhere(exchange::Period p) {
    // Week and day numbers come from PeriodNoOf and must equal those post_score writes, or a
    // period's row filter and its counts would disagree.
    switch (p) {
    case exchange::Period::All: return " AND $3::bigint >= 0";
    case exchange::Period::Week: return " AND s.week = $3";
    case exchange::Period::Today: return " AND s.day = $3";
    }
    // Reached only for a value outside the enum.
    return "";
}

// The period's column first in an order of rows of one period: a no-op that leaves the planner
// one index to walk in order, the period's own, whatever statistics its plan was made from.
std::string PeriodOrder(exchange::Period p, const char* direction) {
    // All time has no period column, so nothing goes first.
    if (p == exchange::Period::All) return "";
    return std::string(p == exchange::Period::Week ? "s.week" : "s.day") + direction + ", ";
}

// Whether the counts still hold the table of period number $3: a later latest week or day than
// $3 means a late post's own table, counted from its rows.
std::string CountsHold(exchange::Period p) {
    // All time is always counted from rank_counts' totals.
    if (p == exchange::Period::All) return "true";
    std::string column = p == exchange::Period::Week ? "week" : "day";
    // With no rank_latest row, coalesce gives $3 and the test holds. If rank_latest's week is 2900
    // and week 2899 is asked for, the result is false, and that week's rank is counted from its
    // rows.
    return "(SELECT coalesce(max(" + column + "), $3) <= $3 FROM rank_latest WHERE game = $1 AND difficulty = $2)";
}

// One more than the rows ahead of a row (its score, at and id as SQL expressions) in the table of
// $1 game, $2 difficulty and $3 period number, its buckets `width` wide: the counts of the higher
// blocks, of the higher groups in its own block and of the higher buckets in its own group, then
// the rows ahead inside its bucket, counted in table order: without the order, a plan made while
// the table was small may count the all-time or the week's rows on the day's index, walking every
// day's rows of the game (milliseconds), and a prepared plan is kept for the connection's life.
std::string RankSql(exchange::Period p, const std::string& score, const std::string& at, const std::string& id,
                    const std::string& width) {
    // For a week or day, a slot whose latest period is not $3 adds 0, since its count belongs to
    // another period.
    std::string count = p == exchange::Period::All    ? "total"
                        : p == exchange::Period::Week ? "CASE WHEN week = $3 THEN week_count ELSE 0 END"
                                                      : "CASE WHEN day = $3 THEN day_count ELSE 0 END";
    // With a width of 100 and 32 to a group and 32 to a block, score 123456 is bucket 1234, group
    // 38 and block 1.
    std::string bucket = "(" + score + " / " + width + ")", group = "(" + bucket + " / " + std::to_string(BucketsPerGroup) + ")",
                block = "(" + group + " / " + std::to_string(GroupsPerBlock) + ")", held = CountsHold(p);
    // Level 0 holds buckets, level 1 groups and level 2 blocks.
    std::string slots = "SELECT " + count + " AS n FROM rank_counts WHERE game = $1 AND difficulty = $2 AND level = ";
    // When the counts hold, the rank adds the higher blocks, the higher groups inside its own
    // block and the higher buckets inside its own group, then the rows ahead inside its own
    // bucket. When they do not, nothing comes from counts, and the row count widens from its own
    // bucket to every score from its own up to the largest int64_t.
    return "(1 + CASE WHEN " + held + " THEN (SELECT coalesce(sum(n), 0) FROM (" + slots + "2 AND slot > " + block +
           " UNION ALL " + slots + "1 AND slot > " + group + " AND slot < (" + block + " + 1) * " + std::to_string(GroupsPerBlock) +
           " UNION ALL " + slots + "0 AND slot > " + bucket + " AND slot < (" + group + " + 1) * " + std::to_string(BucketsPerGroup) +
           ") c) ELSE 0 END + (SELECT count(*) FROM (SELECT FROM scores s WHERE s.game = $1 AND s.difficulty = $2" + PeriodWhere(p) +
           " AND s.hidden = 0 AND s.score >= CASE WHEN " + held + " THEN " + bucket + " * " + width + " ELSE " + score +
           " END AND s.score < CASE WHEN " + held + " THEN (" + bucket + " + 1) * " + width +
           " ELSE 9223372036854775807 END AND (s.score > " + score + " OR (s.score = " + score + " AND (s.at < " + at +
           " OR (s.at = " + at + " AND s.id < " + id + ")))) ORDER BY s.score DESC, s.at, s.id) ahead))";
}

// For weeks (period 1), day 0, a Thursday, is in week 0, and day 4, the first Monday, starts week
// 1. Period 2 gives the day, and anything else (all time) gives 0. Both formulas must match
// post_score's v_week and v_day.
int64_t PeriodNoOf(int period, int64_t atMs) {
    return period == 1 ? (atMs / 86400000 + 3) / 7 : period == 2 ? atMs / 86400000 : 0;
}

// The column order matches the indexes ReadRow reads, and needs scores aliased as s joined to
// accounts as a.
const std::string RowColumns =
    "s.id, s.account, a.name, s.name, s.game, s.difficulty, s.score, s.played_ms, s.at, s.unverified";

// Reads one row laid out as RowColumns, leaving Rank for the caller to set.
ScoreRow ReadRow(const Result& q, int i) {
    ScoreRow r;
    r.Id = q.Int(i, 0);
    r.Account = q.Int(i, 1);
    r.AccountName = q.Text(i, 2);
    r.Name = q.Text(i, 3);
    r.Game = static_cast<int>(q.Int(i, 4));
    r.Difficulty = static_cast<int>(q.Int(i, 5));
    r.Score = q.Int(i, 6);
    r.PlayedMs = q.Int(i, 7);
    r.At = q.Int(i, 8);
    r.Unverified = q.Int(i, 9) != 0;
    return r;
}

// Keeps a pool of connections that grows on demand and keeps every healthy one, plus one thread
// that listens for table changes from other processes.
class PostgresStore final : public Store {
public:
    // The first connection migrates the database and then becomes the pool's first idle one; a
    // failure throws from the constructor.
    explicit PostgresStore(const std::string& conninfo) : conninfo_(conninfo) {
        auto c = std::make_unique<Connection>(conninfo);
        Migrate(*c);
        idle_.push_back(std::move(c));
    }
    // The listener sees stopping_ after a poll of at most 200 ms or a retry wait of 500 ms. The
    // join waits about that long, plus any connection attempt in progress.
    ~PostgresStore() override {
        stopping_ = true;
        if (listener_.joinable()) listener_.join();
    }

    // Call this at most once. The callback is stored before the thread starts, and assigning a new
    // thread over a running one ends the process.
    void Watch(std::function<void(int, int)> changed) override {
        changed_ = std::move(changed);
        listener_ = std::thread([this] { Listen(); });
    }

    std::optional<Account> FindAccount(int64_t id) override {
        return Single([&](Connection& c) { return AccountWhere(c, "id = $1::bigint", id); });
    }
    std::optional<Account> FindAccountByName(const std::string& key) override {
        return Single([&](Connection& c) { return AccountWhere(c, "name_key = $1", key); });
    }
    std::optional<Account> FindGuest(const std::string& installation) override {
        return Single([&](Connection& c) { return AccountWhere(c, "guest = 1 AND installation = $1", installation); });
    }

    // Creates the account unless its name's key is taken, which gives nothing. With claim, the
    // guest account's scores, tickets and posts move to the new account and the guest is deleted,
    // all in one transaction.
    std::optional<int64_t> CreateAccount(const std::string& name, const std::string& hash, bool guest,
                                         const std::string& installation, std::optional<int64_t> claim) override {
        try {
            return Tx([&](Connection& c) -> std::optional<int64_t> {
                // NULLIF stores an empty installation as NULL, and the unique index on
                // installation covers only guest rows.
                auto add = c.Run("INSERT INTO accounts(name, name_key, password_hash, guest, installation) "
                                 "VALUES($1, $2, $3, $4, NULLIF($5, '')) ON CONFLICT (name_key) DO NOTHING RETURNING id",
                                 name, exchange::NameKey(name), hash, guest, installation);
                // No returned row means name_key was already taken.
                if (add.Rows() == 0) return std::nullopt;
                int64_t id = add.Int(0, 0);
                if (claim) {
                    c.Run("UPDATE scores SET account = $1 WHERE account = $2", id, *claim);
                    c.Run("UPDATE tickets SET account = $1 WHERE account = $2", id, *claim);
                    c.Run("UPDATE posts SET account = $1 WHERE account = $2", id, *claim);
                    // Deleted only while it is still a guest; its sessions go with it by cascade.
                    c.Run("DELETE FROM accounts WHERE id = $1 AND guest = 1", *claim);
                }
                return id;
            });
        } catch (const Retry&) {
            // A unique clash that lasts through every attempt Tx makes, such as a guest whose
            // installation already has an account, gives nothing, as a taken name does.
            return std::nullopt;
        }
    }

    void SetPassword(int64_t account, const std::string& hash) override {
        // Also clears the guest flag, so a guest given a password becomes a full account. The
        // change count is returned only so Tx has a value to return.
        Tx([&](Connection& c) { return c.Run("UPDATE accounts SET password_hash = $1, guest = 0 WHERE id = $2", hash, account).Changes(); });
    }
    void SetSuspended(int64_t account, bool suspended) override {
        Tx([&](Connection& c) { return c.Run("UPDATE accounts SET suspended = $1 WHERE id = $2", suspended, account).Changes(); });
    }
    // Each visible score is unlisted first, so the rank counts lose it and other processes hear of
    // it; the cascade then removes the account's rows. Returns true when the account existed.
    bool DeleteAccount(int64_t account) override {
        return Tx([&](Connection& c) {
            // Listed in id order, so Unlist's row locks are taken in that order.
            auto ids = c.Run("SELECT id FROM scores WHERE account = $1 AND hidden = 0 ORDER BY id", account);
            for (int i = 0; i < ids.Rows(); ++i) Unlist(c, ids.Int(i, 0));
            return c.Run("DELETE FROM accounts WHERE id = $1", account).Changes() > 0;
        });
    }
    // Returns false when the score is missing or already hidden.
    bool HideScore(int64_t id) override {
        return Tx([&](Connection& c) { return Unlist(c, id); });
    }

    void SaveSession(const Session& s) override {
        Tx([&](Connection& c) {
            return c.Run("INSERT INTO sessions(account, token_selector, token_hash, expires, refresh_selector, refresh_hash, "
                         "refresh_expires) VALUES($1, $2, $3, $4, $5, $6, $7)",
                         s.Account, s.TokenSelector, s.TokenHash, s.Expires, s.RefreshSelector, s.RefreshHash, s.RefreshExpires)
                .Changes();
        });
    }
    std::optional<Session> FindSession(const std::string& selector) override {
        return Single([&](Connection& c) { return SessionWhere(c, "token_selector = $1", selector); });
    }
    std::optional<Session> FindRefresh(const std::string& selector) override {
        return Single([&](Connection& c) { return SessionWhere(c, "refresh_selector = $1", selector); });
    }
    // The session and its account come from one read; a selector that matches nothing gives
    // nothing.
    std::optional<std::pair<Session, Account>> FindSignedIn(const std::string& selector) override {
        return Single([&](Connection& c) -> std::optional<std::pair<Session, Account>> {
            auto q = c.Run("SELECT s.id, s.account, s.token_selector, s.token_hash, s.expires, s.refresh_selector, s.refresh_hash, "
                           "s.refresh_expires, a.name, a.password_hash, a.guest, a.suspended FROM sessions s "
                           "JOIN accounts a ON a.id = s.account WHERE s.token_selector = $1", selector);
            if (q.Rows() == 0) return std::nullopt;
            // The account's id is the session's account column.
            return std::pair{Session{q.Int(0, 0), q.Int(0, 1), q.Text(0, 2), q.Text(0, 3), q.Int(0, 4), q.Text(0, 5), q.Text(0, 6),
                                     q.Int(0, 7)},
                             Account{q.Int(0, 1), q.Text(0, 8), q.Text(0, 9), q.Int(0, 10) != 0, q.Int(0, 11) != 0}};
        });
    }
    void DeleteSession(int64_t id) override {
        Tx([&](Connection& c) { return c.Run("DELETE FROM sessions WHERE id = $1", id).Changes(); });
    }
    void DeleteSessionsOf(int64_t account) override {
        Tx([&](Connection& c) { return c.Run("DELETE FROM sessions WHERE account = $1", account).Changes(); });
    }

    // issuedMs is the time post_score later measures the ticket's age and play time from.
    int64_t CreateTicket(int64_t account, int game, int difficulty, int64_t issuedMs) override {
        return Tx([&](Connection& c) {
            return c.Run("INSERT INTO tickets(account, game, difficulty, issued) VALUES($1, $2, $3, $4) RETURNING id",
                         account, game, difficulty, issuedMs)
                .Int(0, 0);
        });
    }
    std::optional<Ticket> FindTicket(int64_t id) override {
        return Single([&](Connection& c) -> std::optional<Ticket> {
            auto q = c.Run("SELECT id, account, game, difficulty, issued, used FROM tickets WHERE id = $1::bigint", id);
            if (q.Rows() == 0) return std::nullopt;
            return Ticket{q.Int(0, 0), q.Int(0, 1), static_cast<int>(q.Int(0, 2)), static_cast<int>(q.Int(0, 3)), q.Int(0, 4),
                          q.Int(0, 5) != 0};
        });
    }
    // Each call makes a candidate key, but only the first one stored counts: later inserts do
    // nothing and the stored value is read back. So every process and every call gets the same
    // key.
    std::string TicketKey() override {
        return Tx([&](Connection& c) {
            unsigned char key[32];
            randombytes_buf(key, sizeof key);
            char hex[65];
            // 32 bytes become 64 hex digits plus the terminating NUL.
            sodium_bin2hex(hex, sizeof hex, key, sizeof key);
            c.Run("INSERT INTO secrets(name, value) VALUES('ticket_key', $1) ON CONFLICT (name) DO NOTHING", std::string(hex));
            return c.Run("SELECT value FROM secrets WHERE name = 'ticket_key'").Text(0, 0);
        });
    }

    // Posts are checked and stored by post_score, in one round trip: PostChecked.
    PostResult Post(const PostRequest&, const PostAnswer&) override {
        // Callers reach this store through PostChecked instead.
        throw StoreError("a PostgreSQL store takes posts with their checks");
    }

    // One call of post_score does every check and the store. A refusal comes back as an outcome
    // number with no row written.
    std::optional<PostResult> PostChecked(const PostCheck& k, const PostRequest& p, const PostAnswer& answer) override {
        // The answer with stand-ins for what only the database knows, which post_score replaces.
        const int64_t ranks[PeriodCount] = {-9000000000000000002, -9000000000000000003, -9000000000000000004};
        std::string shape = answer(-9000000000000000001, ranks, -9000000000000000005);
        return Single([&](Connection& c) {
            // The unverified flag is true exactly when there is no ticket, and the ticket id is
            // then -1. Argument order follows post_score's parameters $1 to $20.
            auto q = c.Run("SELECT outcome, reply FROM post_score($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, "
                           "$16, $17, $18, $19, $20)",
                           k.TokenSelector, k.TokenDigest, k.NowSeconds, p.At, !k.TicketId, k.TicketId.value_or(-1), k.TicketMac,
                           k.MacInnerPad, k.MacOuterPad, k.TicketMaxAgeMs, k.MinPlayMs, p.Key, p.Game, p.Difficulty, p.Score,
                           p.PlayedMs, p.Name, p.BucketWidth, shape, k.KeptTopRows);
            // On an early refusal reply is NULL, which libpq returns as an empty string.
            return PostResult{static_cast<PostOutcome>(q.Int(0, 0)), q.Text(0, 1)};
        });
    }

    // The rows and the first row's rank come from one repeatable-read snapshot, so they agree.
    std::vector<ScoreRow> Top(const TableKey& t, const std::optional<Cursor>& after, int limit) override {
        return Read([&](Connection& c) {
            // With no cursor, reading starts from the largest int64_t score.
            auto rows = RowsBelow(c, t, after.value_or(Cursor{std::numeric_limits<int64_t>::max(), 0, 0}), limit);
            // Only the first row's rank is counted, and NumberFrom takes the page from there.
            if (!rows.empty()) NumberFrom(rows, RankIn(c, t, {rows[0].Score, rows[0].At, rows[0].Id}));
            return rows;
        });
    }

    // Counted in one statement, so it needs no transaction of its own.
    int64_t Rank(const TableKey& t, const Cursor& row) override {
        return Single([&](Connection& c) { return RankIn(c, t, row); });
    }

    // One rank counted: the rows either side of the best are its neighbours in table order. One
    // statement, so one round trip and one snapshot: the best row, its rank (as RankIn counts it)
    // and the rows either side (parts 0, 1 and 2).
    Neighbourhood Around(const TableKey& t, int64_t account, int n) override {
        // A player with no visible score in the table gets an empty Neighbourhood.
        return Single([&](Connection& c) {
            std::string period = PeriodWhere(t.Period);
            // k is the player's best row, ranked counts its rank once, and near gathers the best
            // row with up to $5 rows on each side, tagged by part.
            auto q = c.Run("WITH k AS MATERIALIZED (SELECT s.id, s.score, s.at FROM scores s "
                           "WHERE s.account = $4 AND s.game = $1 AND s.difficulty = $2" + period +
                           " AND s.hidden = 0 ORDER BY s.score DESC, s.at, s.id LIMIT 1), "
                           "ranked AS MATERIALIZED (SELECT " + RankSql(t.Period, "k.score", "k.at", "k.id", "$6::bigint") +
                           " AS rank FROM k), "
                           "near AS (SELECT 0 AS part, s.* FROM k JOIN scores s ON s.id = k.id "
                           "UNION ALL SELECT 1, u.* FROM k, LATERAL (SELECT s.* FROM scores s WHERE s.game = $1 AND s.difficulty = $2" + period +
                           " AND s.hidden = 0 AND s.score >= k.score AND (s.score > k.score OR (s.score = k.score AND (s.at < k.at OR "
                           "(s.at = k.at AND s.id < k.id)))) ORDER BY " + PeriodOrder(t.Period, " DESC") + "s.score, s.at DESC, s.id DESC LIMIT $5) u "
                           "UNION ALL SELECT 2, d.* FROM k, LATERAL (SELECT s.* FROM scores s WHERE s.game = $1 AND s.difficulty = $2" + period +
                           " AND s.hidden = 0 AND s.score <= k.score AND (s.score < k.score OR (s.score = k.score AND (s.at > k.at OR "
                           "(s.at = k.at AND s.id > k.id)))) ORDER BY " + PeriodOrder(t.Period, "") + "s.score DESC, s.at, s.id LIMIT $5) d) "
                           "SELECT s.id, s.account, (SELECT a.name FROM accounts a WHERE a.id = s.account), s.name, s.game, s.difficulty, "
                           "s.score, s.played_ms, s.at, s.unverified, s.part, (SELECT rank FROM ranked) FROM near s",
                           t.Game, t.Difficulty, t.PeriodNo, account, n, t.BucketWidth);
            Neighbourhood out;
            for (int i = 0; i < q.Rows(); ++i) {
                ScoreRow row = ReadRow(q, i);
                int64_t part = q.Int(i, 10);
                // The best row carries the rank, read from column 11.
                if (part == 0) out.Best = row, out.Best->Rank = q.Int(i, 11);
                else (part == 1 ? out.Above : out.Below).push_back(row);
            }
            if (!out.Best) return out;
            // Table order: higher score first, then earlier at, then lower id.
            auto inOrder = [](const ScoreRow& a, const ScoreRow& b) {
                return std::tie(b.Score, a.At, a.Id) < std::tie(a.Score, b.At, b.Id);
            };
            // Rows above come nearest first and rows below already in table order; both are put in
            // table order here.
            std::sort(out.Above.begin(), out.Above.end(), inOrder);
            std::sort(out.Below.begin(), out.Below.end(), inOrder);
            // A best row of rank 10 with three rows above numbers them 7, 8 and 9, and the rows
            // below start at 11.
            NumberFrom(out.Above, out.Best->Rank - static_cast<int64_t>(out.Above.size()));
            NumberFrom(out.Below, out.Best->Rank + 1);
            return out;
        });
    }

    // Newest first by at and then id, leaving hidden scores out.
    std::vector<ScoreRow> History(int64_t account, int limit) override {
        return Read([&](Connection& c) {
            auto q = c.Run("SELECT " + RowColumns + " FROM scores s JOIN accounts a ON a.id = s.account "
                           "WHERE s.account = $1 AND s.hidden = 0 ORDER BY s.at DESC, s.id DESC LIMIT $2",
                           account, limit);
            std::vector<ScoreRow> rows;
            for (int i = 0; i < q.Rows(); ++i) rows.push_back(ReadRow(q, i));
            return rows;
        });
    }

    // Writes every score, hidden ones too, from one snapshot. Both names are quoted, with inner
    // quotes doubled.
    void ExportCsv(std::ostream& out) override {
        Read([&](Connection& c) {
            out << "id,account,account_name,name,game,difficulty,score,played_ms,at_ms,unverified,hidden\n";
            auto q = c.Run("SELECT s.id, s.account, a.name, s.name, s.game, s.difficulty, s.score, s.played_ms, s.at, "
                           "s.unverified, s.hidden FROM scores s JOIN accounts a ON a.id = s.account ORDER BY s.id");
            auto quoted = [](const std::string& s) {
                std::string o = "\"";
                for (char ch : s) o += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                return o + "\"";
            };
            for (int i = 0; i < q.Rows(); ++i)
                out << q.Int(i, 0) << ',' << q.Int(i, 1) << ',' << quoted(q.Text(i, 2)) << ',' << quoted(q.Text(i, 3)) << ','
                    << q.Int(i, 4) << ',' << q.Int(i, 5) << ',' << q.Int(i, 6) << ',' << q.Int(i, 7) << ',' << q.Int(i, 8)
                    << ',' << q.Int(i, 9) << ',' << q.Int(i, 10) << '\n';
            // Read needs a value to return, so the lambda returns 0.
            return 0;
        });
    }

    void Backup(const std::string&) override {
        throw StoreError("a PostgreSQL store is backed up with pg_dump or pg_basebackup");
    }

    // The server's own settings, as SHOW reports them.
    std::vector<std::string> Durability() override {
        return Read([&](Connection& c) {
            return std::vector<std::string>{"synchronous_commit=" + c.Run("SHOW synchronous_commit").Text(0, 0),
                                            "fsync=" + c.Run("SHOW fsync").Text(0, 0)};
        });
    }

private:
    // Write opens a READ COMMITTED transaction, and Snapshot a read-only REPEATABLE READ one so
    // all its reads see one snapshot. OneStatement opens none, so the statement commits by itself.
    enum class Mode { Write, Snapshot, OneStatement };
    static constexpr const char* WriteBegin = "BEGIN ISOLATION LEVEL READ COMMITTED";

    // One transaction on a pooled connection; retried when PostgreSQL asks for it.
    template <typename F>
    auto Read(F&& f) -> decltype(f(std::declval<Connection&>())) {
        return Tx(std::forward<F>(f), Mode::Snapshot);
    }

    // A read of one statement is a transaction of its own: no BEGIN and COMMIT round trips.
    template <typename F>
    auto Single(F&& f) -> decltype(f(std::declval<Connection&>())) {
        return Tx(std::forward<F>(f), Mode::OneStatement);
    }

    // Takes a connection, opens a transaction as the mode asks, runs f and commits. A Retry rolls
    // back and runs f again from the start, up to 21 attempts, before it is rethrown; so f must do
    // nothing outside its connection that a rerun would repeat. Any other exception rolls back and
    // propagates.
    template <typename F>
    auto Tx(F&& f, Mode mode = Mode::Write) -> decltype(f(std::declval<Connection&>())) {
        for (int attempt = 0;; ++attempt) {
            std::unique_ptr<Connection> c = Take();
            try {
                if (mode == Mode::Write) c->Exec(WriteBegin);
                if (mode == Mode::Snapshot) c->Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
                auto result = f(*c);
                // Under OneStatement there is no open transaction to commit.
                if (InTransaction(*c)) c->Exec("COMMIT");
                Give(std::move(c));
                return result;
            } catch (const Retry&) {
                // Rolled back through PQexec directly, so a failing rollback cannot throw inside
                // the handler.
                if (InTransaction(*c)) PQclear(PQexec(c->Handle(), "ROLLBACK"));
                Give(std::move(c));
                // attempt counts from 0, so the 21st failure is rethrown.
                if (attempt >= 20) throw;
            } catch (...) {
                if (InTransaction(*c)) PQclear(PQexec(c->Handle(), "ROLLBACK"));
                Give(std::move(c));
                throw;
            }
        }
    }

    // A transaction in error counts too, so it is rolled back before its connection returns to the
    // pool.
    static bool InTransaction(Connection& c) {
        auto status = PQtransactionStatus(c.Handle());
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    }

    // Returns the most recently pooled connection first and drops broken ones, which closes them.
    // A new connection is opened outside the lock, so a slow connect holds up no other caller.
    std::unique_ptr<Connection> Take() {
        {
            std::lock_guard lock(mutex_);
            while (!idle_.empty()) {
                auto c = std::move(idle_.back());
                idle_.pop_back();
                if (c->Healthy()) return c;
            }
        }
        return std::make_unique<Connection>(conninfo_);
    }

    void Give(std::unique_ptr<Connection> c) {
        // A broken connection is destroyed here, which closes it, instead of being pooled.
        if (!c->Healthy()) return;
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(c));
    }

    // Hears other processes' posts; reconnects after losing the server.
    void Listen() {
        // Runs on its own thread until stopping_ is set. Each new connection, the first included,
        // first drops every cached table.
        while (!stopping_) {
            std::unique_ptr<Connection> c;
            try {
                c = std::make_unique<Connection>(conninfo_);
                // A failed connection or LISTEN is tried again after 500 ms.
                c->Exec(std::string("LISTEN ") + Channel);
            } catch (const StoreError&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                continue;
            }
            // Whatever was posted while this connection was away is unknown: drop everything.
            if (changed_) changed_(-1, -1);
            while (!stopping_ && c->Healthy()) {
                pollfd p{PQsocket(c->Handle()), POLLIN, 0};
                // Waits at most 200 ms, so stopping_ is checked often; a timeout or error goes
                // round again.
                if (poll(&p, 1, 200) <= 0) continue;
                // Fails when the connection is lost, and the outer loop then reconnects.
                if (!PQconsumeInput(c->Handle())) break;
                while (PGnotify* n = PQnotifies(c->Handle())) {
                    int game = -1, difficulty = -1;
                    // The payload is "game difficulty", as post_score and Unlist send it. Text
                    // that does not parse leaves -1, which drops every table.
                    std::sscanf(n->extra, "%d %d", &game, &difficulty);
                    PQfreemem(n);
                    if (changed_) changed_(game, difficulty);
                }
            }
        }
    }

    // Brings the schema from its recorded version to the latest, one step at a time.
    static void Migrate(Connection& c) {
        // Two processes starting at once upgrade the database one after the other.
        c.Exec("SELECT pg_advisory_lock(7274312)");
        try {
            c.Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
            auto v = c.Exec("SELECT version FROM schema_version");
            // A fresh database has no row and starts at version 0.
            int64_t version = v.Rows() ? v.Int(0, 0) : 0;
            if (v.Rows() == 0) c.Exec("INSERT INTO schema_version(version) VALUES(0)");
            constexpr int64_t Latest = static_cast<int64_t>(std::size(Migrations));
            // A database already migrated past this build's last step is refused rather than used.
            if (version > Latest) throw StoreError("the database is of a newer version (" + std::to_string(version) + ")");
            for (; version < Latest; ++version) {
                // Each step commits together with its version bump, so a failed step leaves the
                // version before it and runs again at the next start.
                c.Exec("BEGIN");
                try {
                    c.Exec(Migrations[version]);
                    c.Exec("UPDATE schema_version SET version = " + std::to_string(version + 1));
                    c.Exec("COMMIT");
                } catch (...) {
                    PQclear(PQexec(c.Handle(), "ROLLBACK"));
                    throw;
                }
            }
        } catch (...) {
            // The advisory lock belongs to the session, not a transaction, so it is released on
            // failure too.
            PQclear(PQexec(c.Handle(), "SELECT pg_advisory_unlock(7274312)"));
            throw;
        }
        c.Exec("SELECT pg_advisory_unlock(7274312)");
    }

    // where is fixed text from the callers; only the key is sent as a parameter.
    template <typename Key>
    static std::optional<Account> AccountWhere(Connection& c, const std::string& where, const Key& key) {
        auto q = c.Run("SELECT id, name, password_hash, guest, suspended FROM accounts WHERE " + where, key);
        if (q.Rows() == 0) return std::nullopt;
        // The fields are id, name, password hash, guest and suspended, in column order.
        return Account{q.Int(0, 0), q.Text(0, 1), q.Text(0, 2), q.Int(0, 3) != 0, q.Int(0, 4) != 0};
    }

    static std::optional<Session> SessionWhere(Connection& c, const std::string& where, const std::string& key) {
        auto q = c.Run("SELECT id, account, token_selector, token_hash, expires, refresh_selector, refresh_hash, refresh_expires "
                       "FROM sessions WHERE " + where, key);
        if (q.Rows() == 0) return std::nullopt;
        return Session{q.Int(0, 0), q.Int(0, 1), q.Text(0, 2), q.Text(0, 3), q.Int(0, 4), q.Text(0, 5), q.Text(0, 6), q.Int(0, 7)};
    }

    // The bucket's, its group's and its block's counts, in one statement and always in the same
    // order, so two posts never wait on each other's rows in a circle. A row's week (or day) count
    // restarts at a later week and is left alone by an earlier one, whose table is counted from its
    // rows (every expression of the SET reads the row as it was).
    static void CountBuckets(Connection& c, int game, int difficulty, int64_t at, int64_t bucket, int delta) {
        // $3 and $4 are the row's week and day, $5 to $7 its bucket, group and block, and $8 the
        // change (-1 from Unlist). Hiding a score from a week earlier than its slot's latest
        // lowers the total but leaves week_count, which counts only the latest week.
        c.Run("INSERT INTO rank_counts AS r(game, difficulty, level, slot, total, week, week_count, day, day_count) "
              "VALUES($1, $2, 0, $5, $8, $3, $8, $4, $8), ($1, $2, 1, $6, $8, $3, $8, $4, $8), ($1, $2, 2, $7, $8, $3, $8, $4, $8) "
              "ON CONFLICT (game, difficulty, level, slot) DO UPDATE SET total = r.total + excluded.total, "
              "week_count = CASE WHEN r.week = excluded.week THEN r.week_count + excluded.week_count "
              "WHEN r.week < excluded.week THEN excluded.week_count ELSE r.week_count END, week = greatest(r.week, excluded.week), "
              "day_count = CASE WHEN r.day = excluded.day THEN r.day_count + excluded.day_count "
              "WHEN r.day < excluded.day THEN excluded.day_count ELSE r.day_count END, day = greatest(r.day, excluded.day)",
              game, difficulty, PeriodNoOf(1, at), PeriodNoOf(2, at), bucket, bucket / BucketsPerGroup,
              bucket / BucketsPerGroup / GroupsPerBlock, delta);
    }

    // Takes one visible score out: its counts drop by one, it is marked hidden and other processes
    // are told. Returns false when the score is missing or already hidden.
    static bool Unlist(Connection& c, int64_t id) {
        // FOR UPDATE makes a concurrent hide of the same score wait. Under READ COMMITTED it then
        // sees hidden = 1 and finds no row, so the counts drop only once.
        auto q = c.Run("SELECT game, difficulty, score, at, bucket_width FROM scores WHERE id = $1 AND hidden = 0 FOR UPDATE", id);
        if (q.Rows() == 0) return false;
        int game = static_cast<int>(q.Int(0, 0)), difficulty = static_cast<int>(q.Int(0, 1));
        int64_t score = q.Int(0, 2), at = q.Int(0, 3), width = q.Int(0, 4);
        // The row's own stored width finds the bucket it was counted in, whatever width the game
        // uses now.
        CountBuckets(c, game, difficulty, at, score / width, -1);
        c.Run("UPDATE scores SET hidden = 1 WHERE id = $1", id);
        // NOTIFY is delivered at commit to every listening session, this process's own listener
        // included.
        c.Run("SELECT pg_notify('" + std::string(Channel) + "', $1)", std::to_string(game) + " " + std::to_string(difficulty));
        return true;
    }

    // Up to `limit` rows after the cursor in table order, unranked.
    static std::vector<ScoreRow> RowsBelow(Connection& c, const TableKey& t, const Cursor& k, int limit) {
        // Strictly after the cursor in table order: a lower score, the same score with a later at,
        // or the same at with a higher id.
        auto q = c.Run("SELECT " + RowColumns + " FROM scores s JOIN accounts a ON a.id = s.account "
                       "WHERE s.game = $1 AND s.difficulty = $2" + PeriodWhere(t.Period) +
                       " AND s.hidden = 0 AND s.score <= $4 AND (s.score < $4 OR (s.score = $4 AND (s.at > $5 OR (s.at = $5 AND s.id > $6))))"
                       " ORDER BY s.score DESC, s.at, s.id LIMIT $7",
                       t.Game, t.Difficulty, t.PeriodNo, k.Score, k.At, k.Id, limit);
        std::vector<ScoreRow> rows;
        for (int i = 0; i < q.Rows(); ++i) rows.push_back(ReadRow(q, i));
        return rows;
    }

    // RankSql with the cursor as parameters $4 to $6 and the table's bucket width as $7.
    static int64_t RankIn(Connection& c, const TableKey& t, const Cursor& k) {
        auto q = c.Run("SELECT " + RankSql(t.Period, "$4::bigint", "$5::bigint", "$6::bigint", "$7::bigint"), t.Game, t.Difficulty,
                       t.PeriodNo, k.Score, k.At, k.Id, t.BucketWidth);
        return q.Int(0, 0);
    }

    std::string conninfo_;
    // Guards idle_ only.
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    // Set once by Watch before the listener starts, and called from the listener thread.
    std::function<void(int, int)> changed_;
    std::thread listener_;
    // Set by the destructor and read by the listener thread, hence atomic.
    std::atomic<bool> stopping_{false};
};

}  // namespace

// Connects and migrates before returning, throwing a StoreError when either fails.
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo) { return std::make_unique<PostgresStore>(conninfo); }

}  // namespace fw::server

// The score server on PostgreSQL: a throw-away cluster made once per run (pg-cluster.sh, a CTest
// fixture), a database of its own per case, and the real binary, one process or two.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <signal.h>
#include <sstream>
#include <thread>

#include "server/tests/scored_client.h"

namespace fw::server::test {
namespace {

using nlohmann::json;

// The cluster's folder, or empty when the fixture could not start one (never where CI is set).
std::string ClusterFolder() {
    // A missing or unreadable state file leaves the first line unread, so the empty string
    // returned here is what SetUp takes to mean that no cluster runs.
    std::ifstream in(SCORED_PG_STATE);
    std::string folder;
    std::getline(in, folder);
    return folder;
}

// Runs SQL on a database as an operator would: why it failed, or nothing.
std::string RunSql(const std::string& uri, const std::string& sql) {
    // Success is only PGRES_COMMAND_OK, the status of statements that return no rows; when `sql`
    // holds several statements, PQexec hands back the last one's result. PQfinish runs on both
    // paths, because PQconnectdb returns a connection object even when it fails.
    PGconn* c = PQconnectdb(uri.c_str());
    std::string why;
    if (PQstatus(c) != CONNECTION_OK) {
        why = PQerrorMessage(c);
    } else {
        PGresult* r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) why = PQerrorMessage(c);
        PQclear(r);
    }
    PQfinish(c);
    return why;
}

// A fresh database on the cluster; the store URI for the server.
std::string FreshDatabase(const std::string& folder) {
    // The counter and the process id together keep names apart across the cases of one run and
    // across processes sharing the cluster: the third call in process 4321 creates t4321_3. The
    // database is created from the maintenance database over the Unix socket in `folder`, and the
    // URI is returned even when creation failed, which only marks the case as failed.
    static int count = 0;
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++count);
    EXPECT_EQ(RunSql("postgresql://scored@/postgres?host=" + folder, "CREATE DATABASE " + name), "");
    return "postgresql://scored@/" + name + "?host=" + folder;
}

// The fixture's script is run with an action and the state file; the result is std::system's
// status, 0 when the script exits 0.
int Cluster(const std::string& action) {
    std::string command = std::string(SCORED_PG_SCRIPT) + " " + action + " " + SCORED_PG_STATE;
    return std::system(command.c_str());
}

// Each case gets a database of its own on the shared cluster. With no cluster the case is skipped,
// except where CI is set, where FAIL ends SetUp and the body is never run.
class Postgres : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ClusterFolder();
        if (folder_.empty()) {
            if (std::getenv("CI")) FAIL() << "no PostgreSQL cluster, and CI is set";
            GTEST_SKIP() << "PostgreSQL could not be started here (see the ScoredPostgresStart test)";
        }
        store_ = FreshDatabase(folder_);
    }
    // The limits are raised so that load from several threads is never answered 429, and sessions
    // outlast every clock advance made here, such as the 604,800 seconds of the earlier-week case.
    std::vector<std::string> Args() const {
        return {"--set", "requests_per_second=1000000", "--set", "request_burst=1000000", "--set", "session_seconds=9999999"};
    }
    std::string folder_, store_;
};

struct Player {
    std::string Token;
    int64_t Id = 0;
};

// Missing fields give an empty token and id 0 rather than throwing, so a failed registration is
// reported by the EXPECT and the case goes on.
Player Register(Client& c, const std::string& name) {
    Reply r = c.Post("/v1/accounts/register", {{"name", name}, {"password", "correct horse"}});
    EXPECT_EQ(r.Status, 201) << r.Text;
    return {r.Body.value("token", ""), r.Body["account"].value("id", int64_t(0))};
}

// Every post lands on game 285, difficulty 0; the ticket field is added only when one is given, so
// plain posts carry none.
json Score(int64_t score, const std::string& key, const std::string& ticket = "") {
    json j = {{"game", 285}, {"difficulty", 0}, {"score", score}, {"played_ms", 60000}, {"name", "PG"}, {"key", key}};
    if (!ticket.empty()) j["ticket"] = ticket;
    return j;
}

// Tickets are refused as too_early until the clock moves; a retry with the same key and ticket
// must be answered byte for byte like the first; a new key on a used ticket is refused.
TEST_F(Postgres, TicketsPostsRetriesAndPaging) {
    ScoredProcess server(Args(), "", store_);
    Client c(server.Port());
    EXPECT_EQ(c.Get("/health").Body["store"], json({"synchronous_commit=on", "fsync=on"}));
    Player p = Register(c, "Elephant");
    EXPECT_EQ(c.Post("/v1/accounts/register", {{"name", "ELEPHANT"}, {"password", "correct horse"}}).Body["error"], "name_taken");
    std::string ticket = c.Post("/v1/runs", {{"game", 285}, {"difficulty", 0}}, p.Token).Body["ticket"];
    EXPECT_EQ(c.Post("/v1/scores", Score(10, "pgticket1", ticket), p.Token).Body["error"], "too_early");
    c.Post("/v1/test/clock", {{"advance_s", 30}});
    Reply first = c.Post("/v1/scores", Score(500, "pgticket1", ticket), p.Token);
    ASSERT_EQ(first.Status, 201) << first.Text;
    EXPECT_EQ(c.Post("/v1/scores", Score(500, "pgticket1", ticket), p.Token).Text, first.Text);
    EXPECT_EQ(c.Post("/v1/scores", Score(500, "pgticket2", ticket), p.Token).Body["error"], "ticket_used");
    // Scores cycle 0, 100, 200, so the 20 rows tie in threes: 7 at 0, 7 at 100 and 6 at 200.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(c.Post("/v1/scores", Score(100 * (i % 3), "pgtie" + std::to_string(i) + "xx"), p.Token).Status, 201);
    std::vector<int64_t> whole, paged;
    Reply all = c.Get("/v1/tables/285/0/all?limit=100");
    for (auto& row : all.Body["rows"]) whole.push_back(row["id"]);
    ASSERT_EQ(whole.size(), 21u) << all.Text;
    std::string after;
    // Thirty pages bound the loop should "next" never turn null; 21 rows at 4 a page end after 6
    // pages.
    for (int page = 0; page < 30; ++page) {
        Reply r = c.Get("/v1/tables/285/0/all?limit=4" + (after.empty() ? "" : "&after=" + after));
        for (auto& row : r.Body["rows"]) {
            paged.push_back(row["id"]);
            // Ranks are checked against the row's place across all pages, so the first row of the
            // second page must carry rank 5.
            EXPECT_EQ(row["rank"], static_cast<int64_t>(paged.size()));
        }
        if (r.Body["next"].is_null()) break;
        after = r.Body["next"];
    }
    EXPECT_EQ(paged, whole);
    Reply around = c.Get("/v1/tables/285/0/today/around/" + std::to_string(p.Id));
    // The ticketed 500 beats every tie post, which are at most 200, so the player's best today is
    // rank 1.
    EXPECT_EQ(around.Body["best"]["rank"], 1);
}

// Like the two cases below, this runs a helper shared with the SQLite tests; an empty answer means
// nothing disagreed.
TEST_F(Postgres, PostsAreRefusedInTheirOrder) {
    ScoredProcess server(Args(), "", store_);
    Client c(server.Port());
    EXPECT_EQ(PostRefusalErrors(c), "");
}

TEST_F(Postgres, ALatePostIsRankedInItsOwnDay) {
    ScoredProcess server(Args(), "", store_);
    Client c(server.Port());
    EXPECT_EQ(LatePostRankErrors(c), "");
}

TEST_F(Postgres, RanksCountEveryHigherBucketAndGroup) {
    ScoredProcess server(Args(), "", store_);
    Client c(server.Port());
    EXPECT_EQ(RankErrorsAcrossBuckets(c), "");
}

// Back to the tables of an older version, before version 4: per period counts in a table per level.
const std::string Version3Tables =
    "DROP TABLE rank_latest;\n"
    "DROP TABLE rank_counts;\n"
    "CREATE TABLE buckets(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, period INTEGER NOT NULL, period_no BIGINT NOT NULL,"
    " bucket BIGINT NOT NULL, count BIGINT NOT NULL, PRIMARY KEY(game, difficulty, period, period_no, bucket));\n"
    "CREATE TABLE bucket_groups(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, period INTEGER NOT NULL, period_no BIGINT NOT NULL,"
    " grp BIGINT NOT NULL, count BIGINT NOT NULL, PRIMARY KEY(game, difficulty, period, period_no, grp));\n"
    "CREATE TABLE bucket_blocks(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, period INTEGER NOT NULL, period_no BIGINT NOT NULL,"
    " block BIGINT NOT NULL, count BIGINT NOT NULL, PRIMARY KEY(game, difficulty, period, period_no, block));\n";

// Each older version is rebuilt from a server's real rows: the server is stopped, the SQL rolls
// the schema and counts back, and a new server must upgrade them so that every rank still matches
// a hand count over `posted`.
TEST_F(Postgres, AnOlderDatabaseIsUpgradedWithItsRankCounts) {
    // Back to an older version's rank counts, as a server of that version left them.
    const struct {
        int Version;
        std::string Undo;
    } olders[] = {
        {2, Version3Tables + OldBucketLayoutSql + "UPDATE schema_version SET version = 2;"},
        {3, Version3Tables + PerPeriodCountsSql + "UPDATE schema_version SET version = 3;"},
    };
    for (const auto& older : olders) {
        SCOPED_TRACE("version " + std::to_string(older.Version));
        // The first version reuses the case's database; each later one gets a fresh one, so no
        // undo runs on a store already upgraded.
        std::string store = older.Version == olders[0].Version ? store_ : FreshDatabase(folder_);
        std::vector<int64_t> posted;
        {
            // The block ends this server before the SQL rewrites its tables, so no process has the
            // database open while the undo runs.
            ScoredProcess first(Args(), "", store);
            Client c(first.Port());
            Player p = Register(c, "Veteran");
            for (std::size_t i = 0; i < BucketEdgeScores.size(); ++i) {
                ASSERT_EQ(c.Post("/v1/scores", Score(BucketEdgeScores[i], "veteran" + std::to_string(i) + "key"), p.Token).Status, 201);
                posted.push_back(BucketEdgeScores[i]);
            }
        }
        // The rewritten store is then opened by a new server, whose start performs the upgrade.
        ASSERT_EQ(RunSql(store, older.Undo), "");
        ScoredProcess again(Args(), "", store);
        Client c(again.Port());
        EXPECT_EQ(RankErrorsAcrossBuckets(c, posted), "");
    }
}

TEST_F(Postgres, AnUpgradeCountsEachSlotsLatestWeekAndDay) {
    // Rows a week apart sharing their buckets, groups and blocks: the upgrade's counts keep each
    // slot's latest week and day, so a post in that week is ranked among its rows alone, and one in
    // the earlier week from its rows. Version 4 read the latest week and day from every block.
    const struct {
        int Version;
        std::string Undo;
        int WeeksOn;
    } olders[] = {
        {3, Version3Tables + PerPeriodCountsSql + "UPDATE schema_version SET version = 3;", 1},
        {4, "DROP TABLE rank_latest; UPDATE schema_version SET version = 4;", 0},
    };
    for (const auto& older : olders) {
        SCOPED_TRACE("version " + std::to_string(older.Version) + ", " + std::to_string(older.WeeksOn) + " week(s) on");
        // As above, only the first version reuses the case's database, and each server is gone
        // before its undo runs.
        std::string store = older.Version == olders[0].Version ? store_ : FreshDatabase(folder_);
        {
            ScoredProcess first(Args(), "", store);
            Client c(first.Port());
            ASSERT_EQ(PostWeeksApart(c), "");
        }
        ASSERT_EQ(RunSql(store, older.Undo), "");
        ScoredProcess again(Args(), "", store);
        Client c(again.Port());
        EXPECT_EQ(WeekRankErrors(c, older.WeeksOn), "");
    }
}

// Both processes share one database, so each must see the other's rows when ranking, caching and
// deduplicating retries.
TEST_F(Postgres, TwoServersPostingAtOnceLoseAndDoubleNothing) {
    ScoredProcess a(Args(), "", store_), b(Args(), "", store_);
    Client setup(a.Port());
    std::vector<Player> players;
    for (int i = 0; i < 4; ++i) players.push_back(Register(setup, "Twin" + std::to_string(i)));
    // A's cached top is dropped when B posts.
    EXPECT_EQ(setup.Get("/v1/tables/285/0/all").Body["rows"].size(), 0u);
    std::mutex m;
    std::set<int64_t> acknowledged;
    int answered = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Odd posts go first to A and even ones first to B; the repeat carries the same key, so
        // whichever server answers second must hand back the same id.
        threads.emplace_back([&, t] {
            // Each thread posts through both servers in turn, every post sent twice (a retry), once to each.
            Client ca(a.Port()), cb(b.Port());
            for (int i = 0; i < 50; ++i) {
                std::string key = "twinpost" + std::to_string(t) + "n" + std::to_string(i);
                Reply r1 = (i % 2 ? ca : cb).Post("/v1/scores", Score(1000 + t * 100 + i, key), players[t].Token);
                Reply r2 = (i % 2 ? cb : ca).Post("/v1/scores", Score(1000 + t * 100 + i, key), players[t].Token);
                // Locked only after both replies arrive, so the posts themselves run concurrently
                // while the shared set and counter are touched by one thread at a time.
                std::lock_guard lock(m);
                EXPECT_TRUE(r1.Status == 201 || r1.Status == 200) << r1.Text;
                EXPECT_EQ(r1.Body["id"], r2.Body["id"]) << r1.Text << " " << r2.Text;
                if (r1.Status == 201 || r1.Status == 200) acknowledged.insert(r1.Body["id"].get<int64_t>());
                ++answered;
            }
        });
    }
    for (auto& t : threads) t.join();
    // Four threads of 50 distinct keys give 200 ids; a duplicate stored for a retry would raise
    // the count.
    EXPECT_EQ(acknowledged.size(), 200u);
    std::string csv;
    ASSERT_EQ(RunScored({"export", "--store", store_}, csv), 0);
    // The export's header line plus one line per row: 1 + 200 newlines.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 201);
    Client reader(a.Port());
    Reply top = reader.Get("/v1/tables/285/0/all");
    ASSERT_EQ(top.Body["rows"].size(), 25u);
    // The highest post is thread 3's last: 1000 + 3 * 100 + 49 = 1349.
    EXPECT_EQ(top.Body["rows"][0]["score"], 1349);
    // Ranks agree across processes: the 200th row is ranked 200 through either server.
    Client other(b.Port());
    Reply around = other.Get("/v1/tables/285/0/all/around/" + std::to_string(players[0].Id) + "?rows=0");
    // Player 0's best is 1049; threads 1 to 3 each hold 50 scores above it (1100 to 1349), so 150
    // rows rank higher and its rank is 151.
    EXPECT_EQ(around.Body["best"]["rank"], 151);
}

TEST_F(Postgres, APostAtTheEdgeOfTheKeptTopDropsItInAnotherProcess) {
    ScoredProcess a(Args(), "", store_), b(Args(), "", store_);
    Client ca(a.Port()), cb(b.Port());
    Player p = Register(ca, "Edge");
    // Twenty-five rows from 1000 down in steps of 10 fill the kept top exactly, the last being
    // 1000 - 10 * 24 = 760.
    for (int i = 0; i < 25; ++i) ASSERT_EQ(ca.Post("/v1/scores", Score(1000 - 10 * i, "edgerow" + std::to_string(i)), p.Token).Status, 201);
    ASSERT_EQ(ca.Get("/v1/tables/285/0/all").Body["rows"][24]["score"], 760);
    Reply edge = cb.Post("/v1/scores", Score(761, "edgepost"), p.Token);
    // 761 lies between 770 and 760, so through B it takes place 25 and pushes 760 out of the top.
    ASSERT_EQ(edge.Body["ranks"]["all"], 25) << edge.Text;
    // A hears of it through PostgreSQL, a moment later.
    int64_t last = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A is polled every 20 ms for up to 10 seconds until its cached top shows the row posted
    // through B.
    while (last != 761 && std::chrono::steady_clock::now() < deadline) {
        last = ca.Get("/v1/tables/285/0/all").Body["rows"][24]["score"];
        if (last != 761) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(last, 761);
}

TEST_F(Postgres, AProcessStillInAnEarlierWeekRanksItsTablesFromTheirRows) {
    // Two processes whose clocks are a week apart, as at midnight on two machines: the later one's
    // post moves its block's counts on, and the earlier one's week and day are then counted from
    // their rows.
    ScoredProcess early(Args(), "", store_), late(Args(), "", store_);
    Client ce(early.Port()), cl(late.Port());
    Player top = Register(ce, "Early Top"), player = Register(ce, "Early Low");
    ASSERT_EQ(ce.Post("/v1/scores", Score(500000, "earlytop"), top.Token).Status, 201);
    ASSERT_EQ(ce.Post("/v1/scores", Score(300, "earlylow"), player.Token).Status, 201);
    // Only the late process's clock moves, by seven days, so the two processes now stand in
    // different weeks over one database.
    cl.Post("/v1/test/clock", {{"advance_s", 7 * 86400}});
    ASSERT_EQ(cl.Post("/v1/scores", Score(500001, "latertop"), top.Token).Status, 201);
    const struct {
        const char* Period;
        int64_t Rank;
    } expected[] = {{"all", 3}, {"week", 2}, {"today", 2}};
    for (const auto& e : expected) {
        Reply around = ce.Get(std::string("/v1/tables/285/0/") + e.Period + "/around/" + std::to_string(player.Id) + "?rows=1");
        EXPECT_EQ(around.Body["best"]["rank"], e.Rank) << e.Period << ": " << around.Text;
    }
}

TEST_F(Postgres, AcknowledgedPostsSurviveAnImmediateStopUnderLoad) {
    ScoredProcess server(Args(), "", store_);
    Client setup(server.Port());
    Player p = Register(setup, "Crash");
    std::mutex m;
    std::set<int64_t> acknowledged;
    std::atomic<bool> crashed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            Client c(server.Port());
            // Each post has a key unique to its thread and step, so no post is a retry of another,
            // and only answers of 201 count as acknowledged.
            for (int i = 0; !crashed; ++i) {
                Reply r = c.Post("/v1/scores", Score(i, "crash" + std::to_string(t) + "n" + std::to_string(i)), p.Token);
                if (r.Status == 201) {
                    std::lock_guard lock(m);
                    acknowledged.insert(r.Body["id"].get<int64_t>());
                }
            }
        });
    }
    // The lock is released before yielding, so the posting threads can keep adding ids while this
    // loop waits for 300 of them.
    while (true) {
        {
            std::lock_guard lock(m);
            if (acknowledged.size() >= 300) break;
        }
        std::this_thread::yield();
    }
    // The cluster is stopped while posts are in flight; the flag is set only afterwards so the
    // threads keep posting up to the moment of the crash.
    ASSERT_EQ(Cluster("crash"), 0);
    crashed = true;
    for (auto& t : threads) t.join();
    // The restarted cluster serves the same data directory, so the export below reads what
    // survived the crash.
    ASSERT_EQ(Cluster("restart"), 0);
    std::string csv;
    ASSERT_EQ(RunScored({"export", "--store", store_}, csv), 0);
    std::set<int64_t> stored;
    std::istringstream lines(csv);
    std::string line;
    // The first line is the CSV header; each following line starts with the row's id.
    std::getline(lines, line);
    int rows = 0;
    while (std::getline(lines, line)) {
        ++rows;
        stored.insert(std::stoll(line.substr(0, line.find(','))));
    }
    for (int64_t id : acknowledged) EXPECT_TRUE(stored.count(id)) << "acknowledged post " << id << " lost";
    // Equal counts mean no id was stored twice.
    EXPECT_EQ(static_cast<std::size_t>(rows), stored.size());
    std::cout << "acknowledged " << acknowledged.size() << ", stored " << rows << "\n";
    // The server comes back by itself on its next requests.
    Client after(server.Port());
    Reply r;
    // Up to 50 attempts let the server's first requests meet broken connections to the old cluster
    // before it reconnects and stores the post.
    for (int i = 0; i < 50 && r.Status != 201; ++i) r = after.Post("/v1/scores", Score(1, "afterthecrash"), p.Token);
    EXPECT_EQ(r.Status, 201) << r.Text;
}

}  // namespace
}  // namespace fw::server::test

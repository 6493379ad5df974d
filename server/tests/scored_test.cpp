// The score server's promises, each against the real binary on a store of its own.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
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
// The game every helper and test posts to; table paths spell it out as 285.
constexpr int Tippy = 285;

struct Player {
    std::string Token;
    int64_t Id = 0;
};

// When a guest's token is given, the registration is made as that guest, which
// RegistrationClaimsTheGuestsScores relies on to carry the guest's scores over.
Player Register(Client& c, const std::string& name, const std::string& token = "") {
    Reply r = c.Call("POST", "/v1/accounts/register", {{"name", name}, {"password", "correct horse"}}, token);
    EXPECT_EQ(r.Status, 201) << r.Text;
    return {r.Body.value("token", ""), r.Body["account"].value("id", int64_t(0))};
}

// Returns an empty ticket when the run is refused, after the EXPECT has marked the failure.
std::string Ticket(Client& c, const Player& p, int game = Tippy, int difficulty = 0) {
    Reply r = c.Post("/v1/runs", {{"game", game}, {"difficulty", difficulty}}, p.Token);
    EXPECT_EQ(r.Status, 201) << r.Text;
    return r.Body.value("ticket", "");
}

// ASSERT in a void helper returns only from the helper, so a refused clock advance fails the test
// without stopping the caller.
void Advance(Client& c, int64_t seconds) {
    ASSERT_EQ(c.Post("/v1/test/clock", {{"advance_s", seconds}}).Status, 200);
}

json Score(int64_t score, const std::string& key, const std::string& ticket = "", int game = Tippy, int difficulty = 0) {
    json j = {{"game", game}, {"difficulty", difficulty}, {"score", score}, {"played_ms", 60000}, {"name", "ACE"}, {"key", key}};
    if (!ticket.empty()) j["ticket"] = ticket;
    return j;
}

// Follows the "next" cursor until it is null, at most 1000 pages; 41 rows at 3 a page take 14
// pages.
std::vector<json> AllRows(Client& c, const std::string& table, int pageRows) {
    std::vector<json> rows;
    std::string after;
    for (int page = 0; page < 1000; ++page) {
        Reply r = c.Get(table + "?limit=" + std::to_string(pageRows) + (after.empty() ? "" : "&after=" + after));
        EXPECT_EQ(r.Status, 200) << r.Text;
        for (auto& row : r.Body["rows"]) rows.push_back(row);
        if (r.Body["next"].is_null()) break;
        after = r.Body["next"];
    }
    return rows;
}

// Residues of i mod 4 give 11 rows at 0 and 10 each at 100, 200 and 300, so pages of 1, 3, 7 and
// 40 rows often cut inside a run of equal scores.
TEST(Scored, PagesWithTiesNeitherRepeatNorSkip) {
    ScoredProcess server;
    Client c(server.Port());
    Player p = Register(c, "Pager");
    // Four scores over 41 posts: most rows tie on score; those posted in one millisecond tie on time too.
    for (int i = 0; i < 41; ++i) ASSERT_EQ(c.Post("/v1/scores", Score(100 * (i % 4), "tie" + std::to_string(i) + "xxxx"), p.Token).Status, 201);
    std::vector<json> whole = AllRows(c, "/v1/tables/285/0/all", 100);
    ASSERT_EQ(whole.size(), 41u);
    for (int pageRows : {1, 3, 7, 40}) {
        std::vector<json> paged = AllRows(c, "/v1/tables/285/0/all", pageRows);
        ASSERT_EQ(paged.size(), whole.size()) << pageRows;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(paged[i]["id"], whole[i]["id"]) << "page size " << pageRows << " row " << i;
            EXPECT_EQ(paged[i]["rank"], static_cast<int64_t>(i + 1));
        }
    }
    for (std::size_t i = 1; i < whole.size(); ++i) {
        // Rows must be ordered by score descending, then time and id ascending; a strict less-than
        // also proves that no two rows share all three.
        auto key = [](const json& r) { return std::make_tuple(-r["score"].get<int64_t>(), r["at"].get<int64_t>(), r["id"].get<int64_t>()); };
        EXPECT_LT(key(whole[i - 1]), key(whole[i]));
    }
    // A better score posted between two pages moves nothing the reader has not seen yet into the past.
    Reply first = c.Get("/v1/tables/285/0/all?limit=10");
    ASSERT_EQ(c.Post("/v1/scores", Score(1000, "newtopscore"), p.Token).Status, 201);
    std::vector<json> rest;
    std::string after = first.Body["next"];
    Reply second = c.Get("/v1/tables/285/0/all?limit=100&after=" + after);
    for (std::size_t i = 0; i < second.Body["rows"].size(); ++i) EXPECT_EQ(second.Body["rows"][i]["id"], whole[10 + i]["id"]);
    EXPECT_EQ(second.Body["rows"].size(), 31u);
}

TEST(Scored, RankAndRowsAroundAPlayer) {
    ScoredProcess server;
    Client c(server.Port());
    Player a = Register(c, "Above"), b = Register(c, "Below");
    // Scores 1000 to 1090 put six rows above 1035 (1040 to 1090), so the post ranks 7th in all
    // time and today.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(c.Post("/v1/scores", Score(1000 + i * 10, "above" + std::to_string(i) + "xx"), a.Token).Status, 201);
    Reply mine = c.Post("/v1/scores", Score(1035, "mine0000"), b.Token);
    ASSERT_EQ(mine.Status, 201);
    EXPECT_EQ(mine.Body["ranks"]["all"], 7);
    EXPECT_EQ(mine.Body["ranks"]["today"], 7);
    Reply around = c.Get("/v1/tables/285/0/all/around/" + std::to_string(b.Id) + "?rows=2");
    ASSERT_EQ(around.Status, 200) << around.Text;
    EXPECT_EQ(around.Body["best"]["rank"], 7);
    ASSERT_EQ(around.Body["above"].size(), 2u);
    // The rows above run from higher to lower, the nearer 1040 last at rank 6; below begins with
    // 1030 at rank 8.
    EXPECT_EQ(around.Body["above"][0]["score"], 1050);
    EXPECT_EQ(around.Body["above"][1]["rank"], 6);
    ASSERT_EQ(around.Body["below"].size(), 2u);
    EXPECT_EQ(around.Body["below"][0]["score"], 1030);
    EXPECT_EQ(around.Body["below"][0]["rank"], 8);
    // A new week starts a new weekly table; all time keeps the row.
    Advance(c, 8 * 86400);
    EXPECT_TRUE(c.Get("/v1/tables/285/0/week/around/" + std::to_string(b.Id)).Body["best"].is_null());
    EXPECT_EQ(c.Get("/v1/tables/285/0/all/around/" + std::to_string(b.Id)).Body["best"]["rank"], 7);
}

TEST(Scored, RanksCountEveryHigherBucketAndGroup) {
    ScoredProcess server;
    Client c(server.Port());
    EXPECT_EQ(RankErrorsAcrossBuckets(c), "");
}

TEST(Scored, ALatePostIsRankedInItsOwnDay) {
    // A long session keeps the helper's token valid across the clock advances it makes.
    ScoredProcess server({"--set", "session_seconds=9999999"});
    Client c(server.Port());
    EXPECT_EQ(LatePostRankErrors(c), "");
}

// Back to the tables of an older version, before version 4: per period counts in a table per level.
const std::string Version3Tables =
    "DROP TABLE rank_latest;\n"
    "DROP TABLE rank_counts;\n"
    "CREATE TABLE buckets(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, period INTEGER NOT NULL, period_no INTEGER NOT NULL,"
    " bucket INTEGER NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(game, difficulty, period, period_no, bucket)) WITHOUT ROWID;\n"
    "CREATE TABLE bucket_groups(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, period INTEGER NOT NULL, period_no INTEGER NOT NULL,"
    " grp INTEGER NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(game, difficulty, period, period_no, grp)) WITHOUT ROWID;\n"
    "CREATE TABLE bucket_blocks(game INTEGER NOT NULL, difficulty INTEGER NOT NULL, period INTEGER NOT NULL, period_no INTEGER NOT NULL,"
    " block INTEGER NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(game, difficulty, period, period_no, block)) WITHOUT ROWID;\n";

// Version 1 is rolled back furthest: besides the older counts, the groups table and the player
// index are dropped. Each version gets a folder of its own, so every upgrade starts from its own
// rolled-back store.
TEST(Scored, AnOlderDatabaseIsUpgradedWithItsRankCounts) {
    // Back to an older version's tables and rank counts, as a server of that version left them.
    const struct {
        int Version;
        std::string Undo;
    } olders[] = {
        {1, Version3Tables + OldBucketLayoutSql +
                "DROP TABLE bucket_groups; DROP INDEX scores_player; UPDATE schema_version SET version = 1;"},
        {2, Version3Tables + OldBucketLayoutSql + "UPDATE schema_version SET version = 2;"},
        {3, Version3Tables + PerPeriodCountsSql + "UPDATE schema_version SET version = 3;"},
    };
    for (const auto& older : olders) {
        SCOPED_TRACE("version " + std::to_string(older.Version));
        std::string folder = MakeFolder();
        std::vector<int64_t> posted;
        {
            // The server is gone at the block's end, so sqlite3 below has the file to itself;
            // sqlite3_exec runs every statement in the string in order.
            ScoredProcess first({}, folder);
            Client c(first.Port());
            Player p = Register(c, "Veteran");
            for (std::size_t i = 0; i < BucketEdgeScores.size(); ++i) {
                ASSERT_EQ(c.Post("/v1/scores", Score(BucketEdgeScores[i], "veteran" + std::to_string(i) + "key"), p.Token).Status, 201);
                posted.push_back(BucketEdgeScores[i]);
            }
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder + "/scores.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, older.Undo.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
        // The new server opens the rolled-back file, upgrades it, and must rank as a hand count
        // over the same posted scores.
        ScoredProcess again({}, folder);
        Client c(again.Port());
        EXPECT_EQ(RankErrorsAcrossBuckets(c, posted), "");
        std::filesystem::remove_all(folder);
    }
}

TEST(Scored, AnUpgradeCountsEachSlotsLatestWeekAndDay) {
    // Version 3 kept counts per period; version 4 read the latest week and day from every block.
    const struct {
        int Version;
        std::string Undo;
        int WeeksOn;
    } olders[] = {
        {3, Version3Tables + PerPeriodCountsSql + "UPDATE schema_version SET version = 3;", 1},
        {3, Version3Tables + PerPeriodCountsSql + "UPDATE schema_version SET version = 3;", 0},
        {4, "DROP TABLE rank_latest; UPDATE schema_version SET version = 4;", 0},
    };
    // A long session keeps tokens valid over the week of clock advances that PostWeeksApart makes.
    const std::vector<std::string> args = {"--set", "session_seconds=9999999"};
    for (const auto& older : olders) {
        SCOPED_TRACE("version " + std::to_string(older.Version) + ", " + std::to_string(older.WeeksOn) + " week(s) on");
        std::string folder = MakeFolder();
        {
            ScoredProcess first(args, folder);
            Client c(first.Port());
            ASSERT_EQ(PostWeeksApart(c), "");
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder + "/scores.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, older.Undo.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        ScoredProcess again(args, folder);
        Client c(again.Port());
        EXPECT_EQ(WeekRankErrors(c, older.WeeksOn), "");
        std::filesystem::remove_all(folder);
    }
}

TEST(Scored, RetriedPostIsAnsweredOnce) {
    ScoredProcess server;
    Client c(server.Port());
    Player p = Register(c, "Retrier");
    std::string ticket = Ticket(c, p);
    // Sixty seconds move the clock past the point where a fresh ticket is still refused as too
    // early.
    Advance(c, 60);
    // The first attempt is stored, then its connection is dropped before any answer.
    Client once(server.Port());
    // The fault closes the connection after the row is committed, so the client sees Status 0
    // while the row exists; a separate client keeps `c`'s connection out of it.
    Reply lost = once.Call("POST", "/v1/scores", Score(500, "retrykey1", ticket), p.Token, {{"X-Test-Fault", "drop-after-commit"}});
    EXPECT_EQ(lost.Status, 0);
    Reply again = c.Post("/v1/scores", Score(500, "retrykey1", ticket), p.Token);
    Reply third = c.Post("/v1/scores", Score(500, "retrykey1", ticket), p.Token);
    // The retry finds the stored row and is answered 200 rather than 201; a third attempt must
    // give the same text, and the table still holds one row.
    EXPECT_EQ(again.Status, 200) << again.Text;
    EXPECT_EQ(again.Text, third.Text);
    EXPECT_EQ(c.Get("/v1/tables/285/0/all").Body["rows"].size(), 1u);
    // The post carried a ticket, so the stored row is not marked unverified.
    EXPECT_EQ(again.Body["unverified"], false);
}

TEST(Scored, TicketsAreRefusedWhenUsedForeignEarlyOrOverTheCeiling) {
    ScoredProcess server({"--set", "session_seconds=9999999"});
    Client c(server.Port());
    EXPECT_EQ(PostRefusalErrors(c), "");
}

TEST(Scored, UnverifiedScoresAreMarked) {
    ScoredProcess server;
    Client c(server.Port());
    Player p = Register(c, "Offline");
    // A post without a ticket is stored and marked unverified, both in its answer and in the
    // table.
    Reply r = c.Post("/v1/scores", Score(77, "offlinegame"), p.Token);
    ASSERT_EQ(r.Status, 201) << r.Text;
    EXPECT_EQ(r.Body["unverified"], true);
    EXPECT_EQ(c.Get("/v1/tables/285/0/all").Body["rows"][0]["unverified"], true);
}

TEST(Scored, RegistrationClaimsTheGuestsScores) {
    ScoredProcess server;
    Client c(server.Port());
    // A guest account is tied to the installation string; asking again with the same string
    // returns the same account.
    Reply guest = c.Post("/v1/accounts/guest", {{"installation", "installation0123456789"}});
    ASSERT_EQ(guest.Status, 200) << guest.Text;
    EXPECT_EQ(guest.Body["account"]["guest"], true);
    Player g{guest.Body["token"], guest.Body["account"]["id"]};
    ASSERT_EQ(c.Post("/v1/scores", Score(321, "guestscore"), g.Token).Status, 201);
    // The same installation gets the same guest back.
    EXPECT_EQ(c.Post("/v1/accounts/guest", {{"installation", "installation0123456789"}}).Body["account"]["id"], g.Id);
    // Registering with the guest's token moves its scores to the named account, so the guest's
    // history is gone (404) and the table row names the new account.
    Player named = Register(c, "Claimer", g.Token);
    Reply history = c.Get("/v1/players/" + std::to_string(named.Id) + "/scores");
    ASSERT_EQ(history.Body["rows"].size(), 1u);
    EXPECT_EQ(history.Body["rows"][0]["score"], 321);
    EXPECT_EQ(c.Get("/v1/players/" + std::to_string(g.Id) + "/scores").Status, 404);
    EXPECT_EQ(c.Get("/v1/tables/285/0/all").Body["rows"][0]["account"], named.Id);
}

TEST(Scored, GuestsAreLimitedPerAddress) {
    // A burst of 2 and one new guest per 60 seconds: the third request is refused with Retry-After
    // 60, and after 60 seconds one more is let in.
    ScoredProcess server({"--set", "guest_burst=2", "--set", "guest_every_seconds=60"});
    Client c(server.Port());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(c.Post("/v1/accounts/guest", {{"installation", "installationnumber" + std::to_string(i)}}).Status, 200);
    Reply refused = c.Post("/v1/accounts/guest", {{"installation", "installationnumber9"}});
    EXPECT_EQ(refused.Status, 429);
    EXPECT_EQ(refused.Headers["Retry-After"], "60");
    Advance(c, 60);
    EXPECT_EQ(c.Post("/v1/accounts/guest", {{"installation", "installationnumber9"}}).Status, 200);
}

TEST(Scored, UserNamesFollowTheRules) {
    ScoredProcess server;
    Client c(server.Port());
    Register(c, "Mixed Case.Name_1");
    struct Case {
        std::string name;
        int status;
    } cases[] = {{"mixed case.name_1", 409}, {"A", 400}, {std::string(25, 'a'), 400}, {"tab\tname", 400},
                 {"semi;colon", 400},        {"Guest.abc", 400}, {"Ok", 201}, {std::string(24, 'z'), 201}};
    for (auto& k : cases)
        EXPECT_EQ(c.Post("/v1/accounts/register", {{"name", k.name}, {"password", "long enough"}}).Status, k.status) << k.name;
}

TEST(Scored, SessionsRefreshLogOutAndEnd) {
    ScoredProcess server({"--set", "session_seconds=600"});
    Client c(server.Port());
    Player p = Register(c, "Sessions");
    // Login by the upper-cased name succeeds, so names match without case here too.
    Reply login = c.Post("/v1/accounts/login", {{"name", "SESSIONS"}, {"password", "correct horse"}});
    ASSERT_EQ(login.Status, 200);
    std::string token = login.Body["token"], refresh = login.Body["refresh"];
    for (char ch : token + refresh) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << token;
    EXPECT_GE(token.size(), 22u);
    // One second past the 600-second session, the access token is refused with 401.
    Advance(c, 601);
    EXPECT_EQ(c.Post("/v1/runs", {{"game", Tippy}, {"difficulty", 0}}, token).Status, 401);
    Reply fresh = c.Post("/v1/accounts/refresh", {{"refresh", refresh}});
    ASSERT_EQ(fresh.Status, 200);
    // A refresh token works once: the second use is refused.
    EXPECT_EQ(c.Post("/v1/accounts/refresh", {{"refresh", refresh}}).Status, 401);
    std::string t2 = fresh.Body["token"];
    EXPECT_EQ(c.Post("/v1/runs", {{"game", Tippy}, {"difficulty", 0}}, t2).Status, 201);
    EXPECT_EQ(c.Post("/v1/accounts/logout", nullptr, t2).Status, 200);
    EXPECT_EQ(c.Post("/v1/runs", {{"game", Tippy}, {"difficulty", 0}}, t2).Status, 401);
    // A changed password ends the other sessions; a deleted account takes its scores along.
    std::string here = c.Post("/v1/accounts/login", {{"name", "Sessions"}, {"password", "correct horse"}}).Body["token"];
    std::string elsewhere = c.Post("/v1/accounts/login", {{"name", "Sessions"}, {"password", "correct horse"}}).Body["token"];
    // The answer to a password change carries a new token; the other session logged in before it
    // is ended.
    Reply changed = c.Post("/v1/accounts/password", {{"password", "correct horse"}, {"new_password", "battery staple"}}, here);
    ASSERT_EQ(changed.Status, 200) << changed.Text;
    EXPECT_EQ(c.Post("/v1/runs", {{"game", Tippy}, {"difficulty", 0}}, elsewhere).Status, 401);
    std::string t3 = changed.Body["token"];
    ASSERT_EQ(c.Post("/v1/scores", Score(5, "beforedelete"), t3).Status, 201);
    // Deletion asks for the current password, so the old one is refused; once deleted, the
    // account's score leaves the table and its login fails.
    EXPECT_EQ(c.Post("/v1/accounts/delete", {{"password", "correct horse"}}, t3).Status, 401);
    EXPECT_EQ(c.Post("/v1/accounts/delete", {{"password", "battery staple"}}, t3).Status, 200);
    EXPECT_EQ(c.Get("/v1/tables/285/0/all").Body["rows"].size(), 0u);
    EXPECT_EQ(c.Post("/v1/accounts/login", {{"name", "Sessions"}, {"password", "battery staple"}}).Status, 401);
}

TEST(Scored, LoginLocksOutPerAccountAndPerAddressUntilTheClockMoves) {
    ScoredProcess server({"--set", "lockout_seconds=900"});
    Client c(server.Port());
    Register(c, "Target");
    // Failures against the lower-cased name count against the same account; after five, even the
    // right password is refused with 429.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.Post("/v1/accounts/login", {{"name", "target"}, {"password", "wrong guess"}}).Status, 401);
    Reply locked = c.Post("/v1/accounts/login", {{"name", "Target"}, {"password", "correct horse"}});
    EXPECT_EQ(locked.Status, 429);
    EXPECT_EQ(locked.Body["error"], "locked_out");
    EXPECT_EQ(locked.Headers["Retry-After"], "900");
    // At 899 of the 900 seconds the account is still locked; one more second lifts it.
    Advance(c, 899);
    EXPECT_EQ(c.Post("/v1/accounts/login", {{"name", "Target"}, {"password", "correct horse"}}).Status, 429);
    Advance(c, 1);
    EXPECT_EQ(c.Post("/v1/accounts/login", {{"name", "Target"}, {"password", "correct horse"}}).Status, 200);
    // Ten failures from one address over many names lock that address out of every name.
    for (int i = 0; i < 10; ++i)
        c.Post("/v1/accounts/login", {{"name", "nobody" + std::to_string(i)}, {"password", "wrong guess"}});
    EXPECT_EQ(c.Post("/v1/accounts/login", {{"name", "Target"}, {"password", "correct horse"}}).Status, 429);
}

TEST(Scored, RequestsOverTheRateAre429WithRetryAfter) {
    ScoredProcess server({"--set", "request_burst=5", "--set", "requests_per_second=0.5"});
    Client c(server.Port());
    // A burst of 5 with 0.5 requests a second: the sixth request is refused, and one new request
    // takes 1 / 0.5 = 2 seconds, hence Retry-After 2.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.Get("/v1/games").Status, 200);
    Reply r = c.Get("/v1/games");
    EXPECT_EQ(r.Status, 429);
    EXPECT_EQ(r.Headers["Retry-After"], "2");
    // After one second only half a request has built up, so the next is still refused; after the
    // second it is answered.
    Advance(c, 1);
    EXPECT_EQ(c.Get("/v1/games").Status, 429);
    Advance(c, 1);
    EXPECT_EQ(c.Get("/v1/games").Status, 200);
}

// X-Forwarded-For names the client only when a trusted proxy sends it; from any other peer it is
// the client's own claim, and every request counts against the peer.
const std::vector<std::pair<std::vector<std::string>, bool>> ProxyCases = {
    {{"--trust-proxy", "127.0.0.1"}, true},
    {{"--trust-proxy", "::ffff:127.0.0.1", "--trust-proxy", "192.0.2.1"}, true},
    {{"--trust-proxy", "192.0.2.1"}, false},
    {{}, false},
};

int GamesFrom(Client& c, const std::string& forwarded) {
    return c.Call("GET", "/v1/games", nullptr, "", {{"X-Forwarded-For", forwarded}}).Status;
}

TEST(Scored, RequestRatesCountTheForwardedClientOnlyBehindATrustedProxy) {
    for (const auto& [options, trusted] : ProxyCases) {
        // At 0.001 requests a second a new request takes 1000 seconds to build up, so within a
        // case only the burst of 3 per counted address is spent.
        std::vector<std::string> args = {"--set", "request_burst=3", "--set", "requests_per_second=0.001"};
        args.insert(args.end(), options.begin(), options.end());
        ScoredProcess server(args);
        Client c(server.Port());
        SCOPED_TRACE(trusted ? "trusted" : "not trusted");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(GamesFrom(c, "203.0.113.5"), 200);
        EXPECT_EQ(GamesFrom(c, "203.0.113.5"), 429);
        // Addresses left of the proxy's own entry are the client's to invent.
        EXPECT_EQ(GamesFrom(c, "198.51.100.7, 203.0.113.5"), 429);
        // A new forwarded address gets a fresh burst only when trusted; untrusted, every request
        // falls on the peer whose burst is already spent.
        EXPECT_EQ(GamesFrom(c, "203.0.113.6"), trusted ? 200 : 429);
        EXPECT_EQ(c.Get("/v1/games").Status, trusted ? 200 : 429);
        // A damaged header counts against the proxy itself: its second request, then its third and last.
        EXPECT_EQ(GamesFrom(c, "203.0.113.6, nonsense"), trusted ? 200 : 429);
        EXPECT_EQ(c.Get("/v1/games").Status, trusted ? 200 : 429);
        EXPECT_EQ(c.Get("/v1/games").Status, 429);
        // A forwarded client is not on loopback, whatever the proxy's address.
        EXPECT_EQ(c.Call("POST", "/v1/test/clock", {{"advance_s", 1}}, "", {{"X-Forwarded-For", "203.0.113.9"}}).Status,
                  trusted ? 404 : 200);
    }
}

TEST(Scored, LoginFailuresLockTheForwardedClientOnlyBehindATrustedProxy) {
    for (const auto& [options, trusted] : ProxyCases) {
        // Three failed logins are enough to lock an address.
        std::vector<std::string> args = {"--set", "address_failures=3"};
        args.insert(args.end(), options.begin(), options.end());
        ScoredProcess server(args);
        Client c(server.Port());
        SCOPED_TRACE(trusted ? "trusted" : "not trusted");
        Register(c, "Target");
        auto login = [&c](const std::string& name, const std::string& password, const std::string& forwarded) {
            return c.Call("POST", "/v1/accounts/login", {{"name", name}, {"password", password}}, "",
                          {{"X-Forwarded-For", forwarded}}).Status;
        };
        for (int i = 0; i < 3; ++i) EXPECT_EQ(login("nobody" + std::to_string(i), "wrong guess", "203.0.113.5"), 401);
        EXPECT_EQ(login("Target", "correct horse", "203.0.113.5"), 429);
        EXPECT_EQ(login("Target", "correct horse", "203.0.113.6"), trusted ? 200 : 429);
    }
}

TEST(Scored, OversizedRequestsAreRefused) {
    ScoredProcess server;
    Client c(server.Port());
    // A 5000-character body is refused with 413, as is a 5000-character header; the plain GET
    // afterwards shows the server still answers.
    Reply big = c.Call("POST", "/v1/accounts/login", {{"name", std::string(5000, 'a')}, {"password", "x"}});
    EXPECT_EQ(big.Status, 413);
    Reply header = c.Call("GET", "/v1/games", nullptr, "", {{"X-Filler", std::string(5000, 'b')}});
    EXPECT_EQ(header.Status, 413);
    EXPECT_EQ(c.Get("/v1/games").Status, 200);
    // Not JSON, not UTF-8, the wrong types: a clear refusal each.
    for (std::string body : {"{", "[]", "{\"name\":1,\"password\":2}", "{\"name\":\"\xff\xfe\",\"password\":\"x\"}"}) {
        int fd = Connect(server.Port());
        SendAll(fd, "POST /v1/accounts/login HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        std::string answer = ReadUntilClosed(fd, 5);
        close(fd);
        EXPECT_NE(answer.find("HTTP/1.0 40"), std::string::npos) << body << " -> " << answer;
    }
}

TEST(Scored, SlowRequestsAreCutAtTheReadTimeout) {
    ScoredProcess server({"--set", "read_timeout_seconds=1"});
    int fd = Connect(server.Port());
    ASSERT_GE(fd, 0);
    // The headers are never ended by a blank line, so the request stays incomplete until the
    // one-second read timeout.
    ASSERT_TRUE(SendAll(fd, "GET /v1/games HTTP/1.1\r\nHost: x\r\n"));
    // Meanwhile others are served.
    Client c(server.Port());
    EXPECT_EQ(c.Get("/v1/games").Status, 200);
    // The server closes the stalled connection without sending anything.
    EXPECT_EQ(ReadUntilClosed(fd, 5), "");
    close(fd);
}

TEST(Scored, ATableIsReadWhileAThousandConnectionsIdle) {
    // The soft limit is raised to the hard one before the server is started, so the child inherits
    // it; 1000 idle sockets plus the client and the server's own files need about 1100.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_GE(files.rlim_cur, 1100u) << "the test needs 1100 descriptors";
    ScoredProcess server;
    std::vector<int> idle;
    for (int i = 0; i < 1000; ++i) {
        int fd = Connect(server.Port());
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    // Half of them have started a request and stopped.
    for (std::size_t i = 0; i < idle.size(); i += 2) SendAll(idle[i], "GET /v1/games HTTP/1.1\r\n");
    Client c(server.Port());
    Player p = Register(c, "Reader");
    ASSERT_EQ(c.Post("/v1/scores", Score(1, "idlescore"), p.Token).Status, 201);
    Reply table = c.Get("/v1/tables/285/0/all");
    EXPECT_EQ(table.Status, 200);
    EXPECT_EQ(table.Body["rows"].size(), 1u);
    // The match is on the start of the number, so counts such as 1000 or 1001, the idle sockets
    // plus this client, satisfy it.
    EXPECT_NE(c.Get("/metrics").Text.find("scored_open_connections 100"), std::string::npos);
    for (int fd : idle) close(fd);
}

// Posted and killed once with the WAL copied back as rarely as by default, and once with it copied
// every few commits, so that the kill also lands while a copy runs. A WAL that was never copied
// back, or never started again from its beginning, would also grow past its bound.
TEST(Scored, AcknowledgedPostsSurviveSigkillUnderLoad) {
    struct Case {
        std::vector<std::string> Options;
        std::uintmax_t WalBound;
    };
    // A WAL frame is a 24-byte header plus one page, taken as 4096 bytes, so the bound of 1000
    // frames is 4,120,000 bytes; a bound of 0 leaves the WAL size unchecked.
    constexpr std::uintmax_t Frame = 4096 + 24;
    const Case cases[] = {
        {{}, 0},
        // Its limit is 160 frames, passed by what commits while a copy waits for the disk.
        {{"--set", "checkpoint_frames=20"}, 1000 * Frame},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Options.empty() ? "default" : k.Options.back());
        std::string folder = MakeFolder();
        std::set<int64_t> acknowledged;
        int attempts = 0;
        std::uintmax_t walBytes = 0;
        {
            std::vector<std::string> options = {"--set", "requests_per_second=1000000", "--set", "request_burst=1000000"};
            options.insert(options.end(), k.Options.begin(), k.Options.end());
            ScoredProcess server(options, folder);
            Client setup(server.Port());
            Reply health = setup.Get("/health");
            // SQLite's synchronous=2 is FULL, with the journal in WAL mode.
            EXPECT_EQ(health.Body["store"], json({"journal_mode=wal", "synchronous=2"}));
            std::vector<Player> players;
            for (int i = 0; i < 4; ++i) players.push_back(Register(setup, "Loader" + std::to_string(i)));
            std::mutex m;
            std::atomic<bool> stop{false};
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t) {
                threads.emplace_back([&, t] {
                    Client c(server.Port());
                    // Every reply counts as an attempt, so the rows stored can never exceed it; a
                    // Status 0 after the kill ends the thread.
                    for (int i = 0; !stop; ++i) {
                        Reply r = c.Post("/v1/scores", Score(1000 + i, "load" + std::to_string(t) + "n" + std::to_string(i)), players[t].Token);
                        std::lock_guard lock(m);
                        ++attempts;
                        if (r.Status == 201) acknowledged.insert(r.Body["id"].get<int64_t>());
                        if (r.Status == 0) return;
                    }
                });
            }
            // The lock is released before yielding so posting continues until 2000 posts are
            // acknowledged and the kill lands under load.
            while (true) {
                {
                    std::lock_guard lock(m);
                    if (acknowledged.size() >= 2000) break;
                }
                std::this_thread::yield();
            }
            // Waiting for the child before setting the flag means the threads only stop once their
            // connections are dead.
            server.Kill(SIGKILL);
            server.Wait();
            stop = true;
            for (auto& t : threads) t.join();
            // The file keeps the length the WAL once reached: starting again overwrites it.
            walBytes = std::filesystem::file_size(folder + "/scores.db-wal");
        }
        if (k.WalBound) {
            EXPECT_LE(walBytes, k.WalBound);
        }
        // A new server opens the killed server's folder and recovers its WAL before the export
        // reads the rows.
        ScoredProcess again({}, folder);
        std::string csv;
        ASSERT_EQ(RunScored({"export", "--store", again.Store()}, csv), 0);
        std::set<int64_t> stored;
        int rows = 0;
        std::istringstream lines(csv);
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            ++rows;
            stored.insert(std::stoll(line.substr(0, line.find(','))));
        }
        for (int64_t id : acknowledged) EXPECT_TRUE(stored.count(id)) << "acknowledged post " << id << " lost";
        // Stored rows may include posts committed but never answered, yet never more than were
        // sent.
        EXPECT_LE(rows, attempts);
        EXPECT_EQ(static_cast<std::size_t>(rows), stored.size());
        std::cout << "acknowledged " << acknowledged.size() << ", stored " << rows << " of " << attempts
                  << " attempts, WAL " << walBytes << " bytes\n";
        std::filesystem::remove_all(folder);
    }
}

TEST(Scored, OperatorCommandsHideSuspendResetExportAndBackUp) {
    ScoredProcess server;
    Client c(server.Port());
    Player p = Register(c, "Cheater"), q = Register(c, "Honest");
    Reply bad = c.Post("/v1/scores", Score(900, "cheatscore"), p.Token);
    ASSERT_EQ(c.Post("/v1/scores", Score(100, "honestscore"), q.Token).Status, 201);
    std::string out;
    // The hide runs in its own process against the same store, so the serving process only learns
    // of it through its store.
    EXPECT_EQ(RunScored({"hide-score", "--store", server.Store(), std::to_string(bad.Body["id"].get<int64_t>())}, out), 0);
    // The operator's command ran in another process; the next post drops the cached table.
    ASSERT_EQ(c.Post("/v1/scores", Score(50, "honestscore2"), q.Token).Status, 201);
    Reply table = c.Get("/v1/tables/285/0/all");
    // Only the two honest posts remain visible, and the hidden 900 no longer takes rank 1.
    ASSERT_EQ(table.Body["rows"].size(), 2u);
    EXPECT_EQ(table.Body["rows"][0]["rank"], 1);
    EXPECT_EQ(table.Body["rows"][0]["score"], 100);
    EXPECT_EQ(RunScored({"suspend", "--store", server.Store(), std::to_string(p.Id)}, out), 0);
    EXPECT_EQ(c.Post("/v1/accounts/login", {{"name", "Cheater"}, {"password", "correct horse"}}).Status, 403);
    // The new password is given on standard input.
    EXPECT_EQ(RunScored({"reset-password", "--store", server.Store(), std::to_string(q.Id)}, out, "new secret pass\n"), 0);
    EXPECT_EQ(c.Post("/v1/accounts/login", {{"name", "Honest"}, {"password", "new secret pass"}}).Status, 200);
    ASSERT_EQ(RunScored({"export", "--store", server.Store()}, out), 0);
    EXPECT_EQ(out.substr(0, out.find('\n')), "id,account,account_name,name,game,difficulty,score,played_ms,at_ms,unverified,hidden");
    EXPECT_NE(out.find(",\"Honest\",\"ACE\",285,0,100,"), std::string::npos) << out;
    std::string copy = server.Folder() + "/copy.db";
    ASSERT_EQ(RunScored({"backup", "--store", server.Store(), copy}, out), 0);
    ASSERT_EQ(RunScored({"export", "--store", "sqlite:" + copy}, out), 0);
    // The copy's export has the header and all three rows, the hidden one included: 1 + 3
    // newlines.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4);
}

// A certificate authority of the test's own and a certificate for 127.0.0.1 signed by it, in `folder`.
void MakeCertificates(const std::string& folder) {
    std::string script = "cd '" + folder + "' && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
        "-days 2 -subj '/CN=Scored Test CA' && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
        "-subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -copy_extensions copy "
        "-days 2 -out server.pem";
    ASSERT_EQ(std::system(("(" + script + ") >openssl.log 2>&1").c_str()), 0) << "openssl failed; see openssl.log";
}

TEST(Scored, ServesTlsWithTheGivenCertificate) {
    std::string folder = MakeFolder();
    MakeCertificates(folder);
    ScoredProcess server({"--cert", folder + "/server.pem", "--key", folder + "/server.key"}, folder);
    std::string error;
    EXPECT_EQ(TlsGet(server.Port(), folder + "/ca.pem", "/health", error), 200) << error;
    // Without the test's authority the certificate is a stranger's.
    EXPECT_EQ(TlsGet(server.Port(), "", "/health", error), 0);
    EXPECT_NE(error.find("certificate verify failed"), std::string::npos) << error;
    // Plain HTTP on the TLS port gets no answer.
    EXPECT_EQ(Client(server.Port()).Get("/health").Status, 0);
    // A key that is not the certificate's stops the start with a reason.
    std::string out;
    // The CA's key does not match the server certificate, so the server exits with 1 instead of
    // serving.
    EXPECT_EQ(RunScored({"--store", "sqlite:" + folder + "/other.db", "--listen", "127.0.0.1:0", "--games",
                         std::getenv("SCORED_GAMES"), "--cert", folder + "/server.pem", "--key", folder + "/ca.key"}, out), 1);
    std::filesystem::remove_all(folder);
}

TEST(Scored, OptionsHelpVersionAndBadOptions) {
    std::string out;
    EXPECT_EQ(RunScored({"--help"}, out), 0);
    EXPECT_NE(out.find("--store"), std::string::npos);
    EXPECT_EQ(RunScored({"--version"}, out), 0);
    // The version line starts with the binary's name followed by a space.
    EXPECT_EQ(out.rfind("fribbleworks-scored ", 0), 0u);
    // Each set must exit 2. Where the bad value comes first, --version follows it: had the value
    // been taken, --version would end the run with 0.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
             {"--no-such-option"}, {"--store"}, {"--set", "workers=abc"}, {"--set", "no_such=1"}, {"--access-log", "maybe"},
             {"--trust-proxy", "proxy.example"}, {"--trust-proxy"},
             // Values their setting cannot hold; --version ends the run should one be taken.
             {"--set", "account_failures=1e12", "--version"}, {"--set", "workers=nan", "--version"},
             {"--set", "max_connections=1e300", "--version"}, {"--set", "request_burst=inf", "--version"}})
        EXPECT_EQ(RunScored(bad, out), 2) << bad[0];
}

TEST(Scored, BrowsersFromAllowedOriginsOnly) {
    ScoredProcess server({"--allow-origin", "https://play.example"});
    Client c(server.Port());
    // An allowed origin is echoed back together with the resource policy and the exposed
    // Retry-After; any other origin gets none of these headers.
    auto allowed = c.Call("GET", "/v1/games", nullptr, "", {{"Origin", "https://play.example"}}).Headers;
    EXPECT_EQ(allowed["Access-Control-Allow-Origin"], "https://play.example");
    EXPECT_EQ(allowed["Cross-Origin-Resource-Policy"], "cross-origin");
    EXPECT_EQ(allowed["Access-Control-Expose-Headers"], "Retry-After");
    auto refused = c.Call("GET", "/v1/games", nullptr, "", {{"Origin", "https://evil.example"}}).Headers;
    EXPECT_EQ(refused.count("Access-Control-Allow-Origin"), 0u);
    EXPECT_EQ(refused.count("Cross-Origin-Resource-Policy"), 0u);
    // A preflight from an allowed origin is answered 204 with no body.
    EXPECT_EQ(c.Call("OPTIONS", "/v1/scores", nullptr, "", {{"Origin", "https://play.example"}}).Status, 204);
}

// A table's top kept in the cache is answered without a worker, and still as any other request:
// counted, limited by the address's rate, open to allowed origins, subject to the test faults.
TEST(Scored, ACachedTableIsAnsweredAsAnyOtherRequest) {
    // Of the burst of 6, the calls below spend one each: the first read, the cached read, the
    // fault, the limit=25 read, the metrics and the next read; the seventh is refused, Retry-After
    // 2 at 0.5 a second.
    ScoredProcess server({"--set", "request_burst=6", "--set", "requests_per_second=0.5", "--allow-origin",
                          "https://play.example", "--test-faults"});
    Client c(server.Port());
    const Reply first = c.Get("/v1/tables/285/0/all");
    ASSERT_EQ(first.Status, 200);
    const Reply cached = c.Call("GET", "/v1/tables/285/0/all", nullptr, "", {{"Origin", "https://play.example"}});
    EXPECT_EQ(cached.Status, 200);
    EXPECT_EQ(cached.Text, first.Text);
    EXPECT_EQ(cached.Headers.count("Access-Control-Allow-Origin"), 1u);
    EXPECT_EQ(c.Call("GET", "/v1/tables/285/0/all", nullptr, "", {{"X-Test-Fault", "internal-error"}}).Status, 500);
    EXPECT_EQ(c.Get("/v1/tables/285/0/all?limit=25").Status, 200);
    const std::string metrics = c.Get("/metrics").Text;
    // Three table reads answered 200 have been counted by then: the first, the cached one and the
    // limit=25 one; the faulted one was 500.
    EXPECT_NE(metrics.find("scored_requests_total{route=\"/v1/tables/{}/{}/{}\",status=\"200\"} 3\n"), std::string::npos) << metrics;
    EXPECT_EQ(c.Get("/v1/tables/285/0/all").Status, 200);
    Reply limited = c.Get("/v1/tables/285/0/all");
    EXPECT_EQ(limited.Status, 429);
    EXPECT_EQ(limited.Headers["Retry-After"], "2");
}

// The switches a client's tests use: each answers as a real refusal would, storing nothing.
TEST(Scored, TestFaultsAnswerAsTheirRefusals) {
    ScoredProcess server;
    Client c(server.Port());
    Player p = Register(c, "Faulty");
    // Each fault answers like the real refusal, with the same status and Retry-After, and neither
    // post is stored.
    const Reply limited = c.Call("POST", "/v1/scores", Score(5, "faultscore1"), p.Token, {{"X-Test-Fault", "rate-limited"}});
    EXPECT_EQ(limited.Status, 429);
    EXPECT_EQ(limited.Headers.at("Retry-After"), "2");
    EXPECT_EQ(c.Call("POST", "/v1/scores", Score(5, "faultscore2"), p.Token, {{"X-Test-Fault", "internal-error"}}).Status, 500);
    EXPECT_TRUE(c.Get("/v1/tables/285/0/all").Body["rows"].empty());
}

TEST(Scored, PagesEscapeNamesAndDrawAChart) {
    ScoredProcess server;
    Client c(server.Port());
    Player p = Register(c, "Painter");
    json body = Score(42, "pagescore1");
    // The name holds each character HTML escapes: it must appear only in escaped form, with no raw
    // tag left.
    body["name"] = "<script>&\"";
    ASSERT_EQ(c.Post("/v1/scores", body, p.Token).Status, 201);
    ASSERT_EQ(c.Post("/v1/scores", Score(84, "pagescore2"), p.Token).Status, 201);
    Reply table = c.Get("/tables/285/0/all");
    EXPECT_EQ(table.Status, 200);
    EXPECT_NE(table.Text.find("&lt;script&gt;&amp;&quot;"), std::string::npos);
    EXPECT_EQ(table.Text.find("<script"), std::string::npos);
    // Neither post had a ticket, so the page shows them as unverified.
    EXPECT_NE(table.Text.find("unverified"), std::string::npos);
    Reply player = c.Get("/players/" + std::to_string(p.Id));
    // The player's two scores are drawn as an SVG polyline.
    EXPECT_NE(player.Text.find("<svg"), std::string::npos);
    EXPECT_NE(player.Text.find("<polyline"), std::string::npos);
    EXPECT_EQ(c.Get("/").Text.find("<script"), std::string::npos);
    EXPECT_NE(c.Get("/").Text.find("Really Hard"), std::string::npos);
}

TEST(Scored, HealthAndMetrics) {
    ScoredProcess server;
    Client c(server.Port());
    EXPECT_EQ(c.Get("/health").Body["status"], "ok");
    // A post with a token the server never issued is refused and counted under the reason
    // unauthorized.
    c.Post("/v1/scores", Score(1, "nokeyneeded"), "badtoken");
    std::string metrics = c.Get("/metrics").Text;
    EXPECT_NE(metrics.find("scored_refusals_total{reason=\"unauthorized\"} 1"), std::string::npos) << metrics;
    // The request-time histogram always carries its +Inf bucket.
    EXPECT_NE(metrics.find("scored_request_seconds_bucket{le=\"+Inf\"}"), std::string::npos);
    EXPECT_EQ(c.Get("/nowhere").Status, 404);
}

}  // namespace
}  // namespace fw::server::test

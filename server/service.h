#pragma once
// What every handler reaches: the store, the accounts, the games, the limits, the clock, the
// cached tables and the metrics.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "server/accounts.h"
#include "server/clock.h"
#include "server/games.h"
#include "server/http.h"
#include "server/settings.h"
#include "server/store.h"

namespace fw::server {

// The anonymous top of each table, serialised; a post drops its game's and difficulty's.
class TableCache {
public:
    using Key = std::tuple<int, int, int, int64_t>;
    bool Find(const Key& key, std::string& body);
    void Keep(const Key& key, const std::string& body);
    void Drop(int game, int difficulty);
    void DropAll();

private:
    std::mutex mutex_;
    std::map<Key, std::string> tables_;
};

class Metrics {
public:
    // `route` outlives the metrics (a route pattern).
    void Request(std::string_view route, int status, double seconds);
    void Post();
    void Refusal(const std::string& reason);
    std::string Text();

private:
    static constexpr double LatencyBounds[] = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5};
    std::mutex mutex_;
    std::map<std::pair<std::string_view, int>, int64_t> requests_;
    int64_t latencyCounts_[std::size(LatencyBounds) + 1] = {};
    double latencySum_ = 0;
    int64_t latencyTotal_ = 0;
    int64_t posts_ = 0;
    std::map<std::string, int64_t> refusals_;
};

struct Service {
    Store& Db;
    Accounts& Users;
    const Games& Known;
    const Settings& Limits;
    Clock& Time;
    TableCache Cache;
    Metrics Counters;
    bool TestClock = false;
    bool TestFaults = false;
};

using Params = std::vector<std::string>;
using RouteHandler = Response (*)(Service&, const Request&, const Params&);

// The router: every route and its handler (router.cpp).
Response Route(Service& service, const Request& request);
// A table's cached top when the request asks for it and it is kept, answered as Route would;
// nothing for any other request (answered on the network thread, with no store call).
std::optional<Response> RouteCached(Service& service, const Request& request);
// Takes a score post when the store can commit it with no worker waiting (RouteLater's answer
// comes through `reply` once the post is on disk); false for any other request.
bool RouteLater(Service& service, const Request& request, const Reply& reply);
// The route pattern a request matched, for the access log and the metrics.
std::string_view RouteName(const Request& request);

// The handlers (handlers.cpp, pages.cpp).
Response Health(Service&, const Request&, const Params&);
Response MetricsText(Service&, const Request&, const Params&);
Response ListGames(Service&, const Request&, const Params&);
Response Register(Service&, const Request&, const Params&);
Response Login(Service&, const Request&, const Params&);
Response RefreshSession(Service&, const Request&, const Params&);
Response Logout(Service&, const Request&, const Params&);
Response ChangePassword(Service&, const Request&, const Params&);
Response DeleteAccount(Service&, const Request&, const Params&);
Response Guest(Service&, const Request&, const Params&);
Response StartRun(Service&, const Request&, const Params&);
Response PostScore(Service&, const Request&, const Params&);
// The table a post was stored in.
struct PostedTo {
    int Game = 0;
    int Difficulty = 0;
};
// PostScore's work, for a caller already inside one write; `stored` is set when it stored a score.
Response PostScoreInWrite(Service&, const Request&, std::optional<PostedTo>& stored);
// Once a stored post's commit is on disk: counted, and its table's kept top dropped.
void PostCommitted(Service&, const PostedTo& stored);
Response TableTop(Service&, const Request&, const Params&);
// The kept answer of TableTop for this request into `body`; false when it is not kept or the
// request asks for another page.
bool CachedTableTop(Service&, const Request&, const Params&, std::string& body);
Response TableAround(Service&, const Request&, const Params&);
Response PlayerHistory(Service&, const Request&, const Params&);
Response AdvanceClock(Service&, const Request&, const Params&);
Response PageIndex(Service&, const Request&, const Params&);
Response PageTable(Service&, const Request&, const Params&);
Response PagePlayer(Service&, const Request&, const Params&);

// The table a path names ("<game>/<difficulty>/<period>"), in the period of `nowMs`.
std::optional<TableKey> TableOf(Service& service, const Params& params, int64_t nowMs);
// Scores per rank bucket: 65,536 buckets up to the ceiling.
int64_t BucketWidth(const Difficulty& difficulty);

Response Refuse(Service& service, exchange::Error error, const std::string& message = "",
                int64_t retryAfter = 0);

}  // namespace fw::server

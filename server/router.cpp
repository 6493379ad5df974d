// Every route the server answers, and the handler for each; read this file first.
#include <algorithm>

#include "server/service.h"

namespace fw::server {
namespace {

// Find skips a TestOnly entry unless the service runs its test clock and the request came over
// loopback; RouteName matches it regardless.
struct RouteEntry {
    const char* Method;
    const char* Pattern;  // "{}" matches one path segment, handed to the handler in order
    RouteHandler Handle;
    bool TestOnly = false;
};

constexpr const char* TableTopPattern = "/v1/tables/{}/{}/{}";

// Tried in order: Find takes the first entry whose pattern and method both fit. A pattern matches
// only paths with as many segments, so "/v1/tables/a/b/c/around/d" never reaches TableTop.
const RouteEntry Routes[] = {
    {"GET", "/health", Health},
    {"GET", "/metrics", MetricsText},
    {"GET", "/v1/games", ListGames},
    {"POST", "/v1/accounts/register", Register},
    {"POST", "/v1/accounts/login", Login},
    {"POST", "/v1/accounts/refresh", RefreshSession},
    {"POST", "/v1/accounts/logout", Logout},
    {"POST", "/v1/accounts/password", ChangePassword},
    {"POST", "/v1/accounts/delete", DeleteAccount},
    {"POST", "/v1/accounts/guest", Guest},
    {"POST", "/v1/runs", StartRun},
    {"POST", "/v1/scores", PostScore},
    {"GET", TableTopPattern, TableTop},
    {"GET", "/v1/tables/{}/{}/{}/around/{}", TableAround},
    {"GET", "/v1/players/{}/scores", PlayerHistory},
    {"POST", "/v1/test/clock", AdvanceClock, true},
    {"GET", "/", PageIndex},
    {"GET", "/tables/{}/{}/{}", PageTable},
    {"GET", "/players/{}", PagePlayer},
};

// Walks pattern and path a segment at a time: a request is matched against every route, so
// nothing is allocated but the parameters.
bool Matches(std::string_view pattern, std::string_view path, Params& params) {
    // The loop starts past the leading slash, so the root is compared whole; params are left as
    // they were.
    if (pattern == "/" || path == "/") return pattern == path;
    if (path.empty()) return false;
    params.clear();
    std::size_t i = 1, j = 1;
    while (true) {
        auto wantEnd = std::min(pattern.find('/', i), pattern.size());
        auto haveEnd = std::min(path.find('/', j), path.size());
        auto want = pattern.substr(i, wantEnd - i), have = path.substr(j, haveEnd - j);
        if (want == "{}") {
            // An empty segment fills no parameter: "/players/" does not match "/players/{}".
            if (have.empty()) return false;
            params.emplace_back(have);
        } else if (want != have) {
            return false;
        }
        // Matches only if both run out together: "/players/7/x" against "/players/{}" leaves "x",
        // and "/health/" against "/health" leaves an empty segment, so both fail.
        if (wantEnd == pattern.size() || haveEnd == path.size()) return wantEnd == pattern.size() && haveEnd == path.size();
        i = wantEnd + 1;
        j = haveEnd + 1;
    }
}

// pathKnown lets Route tell a path that some route takes with another method (405) from an unknown
// one (404). On a match, params hold that route's segments; HEAD is answered by the GET route.
const RouteEntry* Find(const Service& service, const Request& request, Params& params, bool& pathKnown) {
    pathKnown = false;
    for (const auto& r : Routes) {
        // A test-only route is hidden, not forbidden: other callers get "no such path".
        if (r.TestOnly && !(service.TestClock && request.Loopback)) continue;
        if (!Matches(r.Pattern, request.Path, params)) continue;
        pathKnown = true;
        if (request.Method == r.Method || (request.Method == "HEAD" && std::string_view(r.Method) == "GET")) return &r;
    }
    return nullptr;
}

// The wait a test's "rate-limited" fault asks for: longer than a client's first backoff, so a test
// tells the two apart.
constexpr int64_t TestFaultWaitSeconds = 2;

// Echoes the request's own origin, even when only "*" is listed; Vary: Origin keeps caches from
// giving one origin's answer to another.
void AllowOrigin(const Service& service, const Request& request, Response& response) {
    if (request.Origin.empty()) return;
    const auto& allowed = service.Limits.AllowedOrigins;
    if (std::find(allowed.begin(), allowed.end(), request.Origin) == allowed.end() &&
        std::find(allowed.begin(), allowed.end(), "*") == allowed.end())
        return;
    response.Headers.push_back({"Access-Control-Allow-Origin", request.Origin});
    response.Headers.push_back({"Vary", "Origin"});
    // A page reads the wait a refusal asks for, and a cross-origin isolated page may load the answer.
    response.Headers.push_back({"Access-Control-Expose-Headers", "Retry-After"});
    response.Headers.push_back({"Cross-Origin-Resource-Policy", "cross-origin"});
}

// Refusals that come before any route: the address's request rate and the test faults.
std::optional<Response> RefusedFirst(Service& service, const Request& request) {
    // The test clock answers over its rate, so a test can move time past a limit.
    bool testClock = service.TestClock && request.Loopback && request.Path == "/v1/test/clock";
    std::optional<int64_t> wait;
    if (!testClock && (wait = service.Users.Throttle(request.Address)))
        return Refuse(service, exchange::Error::RateLimited, "too many requests", *wait);
    if (service.TestFaults && request.Fault == "rate-limited")
        return Refuse(service, exchange::Error::RateLimited, "too many requests", TestFaultWaitSeconds);
    if (service.TestFaults && request.Fault == "internal-error") return Refuse(service, exchange::Error::Internal, "");
    return std::nullopt;
}

// Route, RouteLater and RouteCached all end here, so CORS headers and HEAD's empty body hold
// alike; HEAD ran the GET handler and keeps its headers.
Response Finish(const Service& service, const Request& request, Response response) {
    AllowOrigin(service, request, response);
    if (request.Method == "HEAD") response.Body.clear();
    return response;
}

}  // namespace

// Ignores method and TestOnly; the pattern is a static string, so the view outlives the request,
// as Metrics::Request needs.
std::string_view RouteName(const Request& request) {
    Params params;
    for (const auto& r : Routes)
        if (Matches(r.Pattern, request.Path, params)) return r.Pattern;
    return "unknown";
}

Response Route(Service& service, const Request& request) {
    Response response;
    // Refusals come before the preflight, so an address over its rate has its OPTIONS refused too;
    // a preflight on any path is answered.
    if (auto refusal = RefusedFirst(service, request)) {
        response = std::move(*refusal);
    } else if (request.Method == "OPTIONS") {
        response.Status = 204;
        response.Headers.push_back({"Access-Control-Allow-Methods", "GET, POST, OPTIONS"});
        response.Headers.push_back({"Access-Control-Allow-Headers", "Authorization, Content-Type"});
        response.Headers.push_back({"Access-Control-Max-Age", "86400"});
    } else {
        Params params;
        bool pathKnown = false;
        const RouteEntry* route = Find(service, request, params, pathKnown);
        if (!route) {
            response = Refuse(service, exchange::Error::NotFound, pathKnown ? "method not allowed" : "no such path");
            if (pathKnown) response.Status = 405;
        } else {
            try {
                response = route->Handle(service, request, params);
            } catch (const std::exception& e) {
                response = Refuse(service, exchange::Error::Internal, "");
            }
        }
    }
    return Finish(service, request, std::move(response));
}

// work runs inside the store's write, so the rate check and the post happen at commit time; then
// runs after the commit and counts the post only on success. service and request are captured by
// reference and must live until reply runs.
bool RouteLater(Service& service, const Request& request, const Reply& reply) {
    if (request.Method != "POST" || request.Path != "/v1/scores") return false;
    struct Outcome {
        Response Answer;
        std::optional<PostedTo> Stored;
    };
    auto outcome = std::make_shared<Outcome>();
    auto work = [&service, &request, outcome] {
        auto refusal = RefusedFirst(service, request);
        outcome->Answer = refusal ? std::move(*refusal) : PostScoreInWrite(service, request, outcome->Stored);
    };
    auto then = [&service, &request, outcome, reply](std::exception_ptr failure) {
        if (failure) outcome->Answer = Refuse(service, exchange::Error::Internal, "");
        else if (outcome->Stored) PostCommitted(service, *outcome->Stored);
        reply(Finish(service, request, std::move(outcome->Answer)));
    };
    return service.Db.InOneWriteLater(work, then);
}

// The cache is read before the rate: a miss goes on to Route, which throttles, so each request is
// throttled once; a kept table whose request is refused answers with the refusal.
std::optional<Response> RouteCached(Service& service, const Request& request) {
    if (request.Method != "GET" && request.Method != "HEAD") return std::nullopt;
    Params params;
    if (!Matches(TableTopPattern, request.Path, params)) return std::nullopt;
    Response response;
    if (!CachedTableTop(service, request, params, response.Body)) return std::nullopt;
    if (auto refusal = RefusedFirst(service, request)) response = std::move(*refusal);
    return Finish(service, request, std::move(response));
}

}  // namespace fw::server

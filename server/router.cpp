// Every route the server answers, and the handler for each; read this file first.
#include <algorithm>

#include "server/service.h"

namespace fw::server {
namespace {

struct RouteEntry {
    const char* Method;
    const char* Pattern;  // "{}" matches one path segment, handed to the handler in order
    RouteHandler Handle;
    bool TestOnly = false;
};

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
    {"GET", "/v1/tables/{}/{}/{}", TableTop},
    {"GET", "/v1/tables/{}/{}/{}/around/{}", TableAround},
    {"GET", "/v1/players/{}/scores", PlayerHistory},
    {"POST", "/v1/test/clock", AdvanceClock, true},
    {"GET", "/", PageIndex},
    {"GET", "/tables/{}/{}/{}", PageTable},
    {"GET", "/players/{}", PagePlayer},
};

std::vector<std::string_view> Segments(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 1;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool Matches(std::string_view pattern, std::string_view path, Params& params) {
    if (pattern == "/" || path == "/") return pattern == path;
    auto want = Segments(pattern), have = Segments(path);
    if (want.size() != have.size()) return false;
    params.clear();
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] == "{}") {
            if (have[i].empty()) return false;
            params.emplace_back(have[i]);
        } else if (want[i] != have[i]) {
            return false;
        }
    }
    return true;
}

const RouteEntry* Find(const Service& service, const Request& request, Params& params, bool& pathKnown) {
    pathKnown = false;
    for (const auto& r : Routes) {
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

}  // namespace

std::string RouteName(const Request& request) {
    Params params;
    for (const auto& r : Routes)
        if (Matches(r.Pattern, request.Path, params)) return r.Pattern;
    return "unknown";
}

Response Route(Service& service, const Request& request) {
    Response response;
    // The test clock answers over its rate, so a test can move time past a limit.
    bool testClock = service.TestClock && request.Loopback && request.Path == "/v1/test/clock";
    std::optional<int64_t> wait;
    if (!testClock && (wait = service.Users.Throttle(request.Address))) {
        response = Refuse(service, exchange::Error::RateLimited, "too many requests", *wait);
    } else if (service.TestFaults && request.Fault == "rate-limited") {
        response = Refuse(service, exchange::Error::RateLimited, "too many requests", TestFaultWaitSeconds);
    } else if (service.TestFaults && request.Fault == "internal-error") {
        response = Refuse(service, exchange::Error::Internal, "");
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
    AllowOrigin(service, request, response);
    if (request.Method == "HEAD") response.Body.clear();
    return response;
}

}  // namespace fw::server

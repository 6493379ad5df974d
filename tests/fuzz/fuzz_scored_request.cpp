// The score server's request handling: bytes read as one HTTP request with the server's limits,
// then routed to the handlers (JSON parsing and writing included) on a scratch SQLite store.
// Password hashing is made cheap through its settings so that sign-ins do not slow the fuzzer.
#include <sodium.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "server/service.h"

namespace {

struct Harness {
    fw::server::Settings limits;
    fw::server::Clock clock;
    fw::server::Games games;
    std::unique_ptr<fw::server::Store> store;
    std::unique_ptr<fw::server::Accounts> accounts;
    std::unique_ptr<fw::server::Service> service;

    Harness() {
        if (sodium_init() < 0) std::abort();
        limits.HashMemoryBytes = 64 * 1024;
        limits.HashOpsLimit = 1;
        limits.RequestBurst = 1e12;
        limits.GuestBurst = 1e12;
        // The fuzzed bytes come from loopback: trusting it reads their X-Forwarded-For too.
        limits.TrustedProxies = {"127.0.0.1"};
        char folder[] = "/tmp/fuzz-scored-XXXXXX";
        std::string dir = mkdtemp(folder);
        std::ofstream(dir + "/games.conf") << "game 285 Fuzz\nunverified yes\ndifficulty 0 1000000 0 Easy\n"
                                              "game 42 Other\nunverified no\ndifficulty 0 100 1 Normal\n";
        std::string error;
        games = *fw::server::LoadGames(dir + "/games.conf", error);
        store = fw::server::OpenSqliteStore(dir + "/scores.db", 64, limits.CheckpointFrames);
        accounts = std::make_unique<fw::server::Accounts>(*store, limits, clock);
        service.reset(new fw::server::Service{*store, *accounts, games, limits, clock, {}, {}, true, true});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness h;
    auto request = fw::server::ParseRequest(std::string_view(reinterpret_cast<const char*>(data), size), h.limits);
    if (!request) return 0;
    fw::server::Response response = fw::server::Route(*h.service, *request);
    if (response.Status < 100 || response.Status > 599) __builtin_trap();
    return 0;
}

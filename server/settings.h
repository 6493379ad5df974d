#pragma once
// Every limit the server keeps, by name; options on the command line override them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fw::server {

struct Settings {
    // The network.
    std::size_t MaxHeaderBytes = 4096;
    std::size_t MaxBodyBytes = 4096;
    std::size_t MaxConnections = 4096;
    int ReadTimeoutSeconds = 10;
    int IdleTimeoutSeconds = 60;
    // Requests waiting for a worker; past it the answer is 503.
    std::size_t MaxQueuedRequests = 1024;
    std::size_t Workers = 8;
    // Password hashing: Argon2id at these costs, at most HashThreads at once, HashQueue waiting.
    std::size_t HashMemoryBytes = 19u << 20;
    unsigned long long HashOpsLimit = 2;
    std::size_t HashThreads = 2;
    std::size_t HashQueue = 64;
    // Sessions and tickets.
    int64_t SessionSeconds = 24 * 3600;
    int64_t RefreshSeconds = 90 * 24 * 3600;
    int64_t TicketSeconds = 7 * 24 * 3600;
    // Log-in limits: failures before a lockout, and its length.
    int AccountFailures = 5;
    int AddressFailures = 10;
    int64_t LockoutSeconds = 15 * 60;
    // Requests per address: a bucket of RequestBurst refilled at RequestsPerSecond.
    double RequestsPerSecond = 50;
    double RequestBurst = 200;
    // Guest accounts per address: GuestBurst, one more each GuestEverySeconds.
    double GuestBurst = 5;
    double GuestEverySeconds = 600;
    // Table rows per page, and the rows either side of a player's own.
    int DefaultPageRows = 25;
    int MaxPageRows = 100;
    int MaxAroundRows = 10;
    // The rows kept serialised per table.
    int CachedTopRows = 25;
    // SQLite: writes gathered into one commit at most.
    std::size_t GroupCommitMax = 256;
    // SQLite: the WAL's length in frames (pages) at which a thread starts copying it back. Eight
    // times SQLite's own, so the pages every post rewrites (counts, the newest rows) are copied
    // back once where they would be eight times.
    int CheckpointFrames = 8000;
    std::vector<std::string> AllowedOrigins;
    // Peers whose X-Forwarded-For names the client, as NormalAddress writes them.
    std::vector<std::string> TrustedProxies;
    bool AccessLog = true;
};

}  // namespace fw::server

#pragma once
// The network side: connections, limits on them, requests handed to a bounded pool of workers.
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/settings.h"

namespace fw::server {

struct Request {
    std::string Method;
    std::string Path;
    std::string Query;
    std::string Body;
    std::string Authorization;
    std::string Origin;
    std::string Fault;
    std::string Address;
    bool Loopback = false;
};

struct Response {
    int Status = 200;
    std::string ContentType = "application/json";
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;
    // The test-only fault: the connection is closed with nothing written.
    bool Drop = false;
};

using Handler = std::function<Response(const Request&)>;
using Reply = std::function<void(Response)>;
// Takes on the network thread a request answered later through `reply`, from whichever thread
// finishes it, so that no worker waits for it meanwhile; false when it needs a worker.
using LaterHandler = std::function<bool(const Request&, const Reply& reply)>;
// Answers on the network thread what needs no store (a cached table), so such a request is not
// handed to a worker and back; nothing when the request needs a worker.
using QuickHandler = std::function<std::optional<Response>(const Request&)>;
// Called once per request answered (or dropped), on the network thread.
using Finished = std::function<void(const Request&, const Response&, double seconds)>;

struct Listener;

// Binds `listen` ("host:port", port 0 for any free one) and returns the bound port; serves on
// `ioc` until it stops. TLS when a certificate and key are given.
std::shared_ptr<Listener> Listen(boost::asio::io_context& ioc, const std::string& listen, const Settings& settings,
                                 QuickHandler quick, LaterHandler later, Handler handler, Finished finished,
                                 const std::string& certificate,
                                 const std::string& key, uint16_t& port, std::string& error);

// After the network loop stopped: waits for the requests the workers hold, so nothing they
// answer outlives the loop.
void Drain(Listener& listener);

// A whole request read from bytes with the connections' limits, as the workers get it; nothing when
// the bytes are not one complete request within the limits.
std::optional<Request> ParseRequest(std::string_view bytes, const Settings& settings);

// An IP address as the server writes it (an IPv4 address mapped into IPv6 as IPv4); nothing when
// the text is no address.
std::optional<std::string> NormalAddress(std::string_view text);

// The connections open now, for /metrics.
int64_t OpenConnections();

}  // namespace fw::server

#pragma once
// The network side: connections, limits on them, requests handed to a bounded pool of workers.
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
// Called once per request answered (or dropped), on the network thread.
using Finished = std::function<void(const Request&, const Response&, double seconds)>;

struct Listener;

// Binds `listen` ("host:port", port 0 for any free one) and returns the bound port; serves on
// `ioc` until it stops. TLS when a certificate and key are given.
std::shared_ptr<Listener> Listen(boost::asio::io_context& ioc, const std::string& listen, const Settings& settings,
                                 Handler handler, Finished finished, const std::string& certificate,
                                 const std::string& key, uint16_t& port, std::string& error);

// The connections open now, for /metrics.
int64_t OpenConnections();

}  // namespace fw::server

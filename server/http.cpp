// Connections on one network thread; each request read whole within the limits, then answered at
// once when it needs no store, queued where it is answered later with no worker waiting (a score
// post on SQLite), else handed to the workers; the answer is posted back to the network thread.
// One thread runs every connection, so they need no strands (a strand's lock and
// reference counts cost a cached answer ~10 % of its time). A slow request is cut at the read
// timeout, an idle connection at the idle timeout, a large one at the header or body limit.
#include "server/http.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <variant>

#include "exchange/exchange.h"

namespace fw::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
// The io_context's own executor rather than a type-erased one: every asynchronous step of a
// connection copies its executor.
using Executor = net::io_context::executor_type;
using Socket = net::basic_stream_socket<tcp, Executor>;
using PlainStream = beast::basic_stream<tcp, Executor>;
using TlsStream = beast::ssl_stream<PlainStream>;

namespace {
// Counts live Connection objects, not sockets: the constructor raises it and the destructor lowers
// it, so a connection counts until its last pending handler lets go of it. It is atomic because
// OpenConnections may be read from another thread.
std::atomic<int64_t> openConnections{0};
// Requests handed to Later or the workers and not yet answered. It is raised on the network thread
// and lowered inside Reply, which may run on a worker or any thread that finishes a Later request.
std::atomic<int64_t> queuedRequests{0};
}  // namespace

int64_t OpenConnections() { return openConnections.load(); }

std::optional<std::string> NormalAddress(std::string_view text) {
    beast::error_code ec;
    auto address = net::ip::make_address(text, ec);
    if (ec) return std::nullopt;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

namespace {
bool Trusted(const std::string& address, const Settings& settings) {
    const auto& proxies = settings.TrustedProxies;
    return std::find(proxies.begin(), proxies.end(), address) != proxies.end();
}

// The peer's address, unless the peer is a trusted proxy: then the nearest forwarded address that
// is no trusted proxy, walking from the right, since everything left of what our proxy appended is
// the client's own claim. A damaged entry on that walk leaves the peer's address.
std::string ClientAddress(const http::request<http::string_body>& req, const std::string& peer, const Settings& settings) {
    if (!Trusted(peer, settings)) return peer;
    std::string forwarded;
    // Several X-Forwarded-For lines are joined in the order they came, with commas, so they read
    // as one list.
    for (auto [field, end] = req.equal_range("X-Forwarded-For"); field != end; ++field)
        forwarded += (forwarded.empty() ? "" : ",") + std::string(field->value());
    std::string client = peer;
    std::string_view rest = forwarded;
    while (!rest.empty() && Trusted(client, settings)) {
        auto comma = rest.rfind(',');
        std::string_view entry = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        auto first = entry.find_first_not_of(" \t"), last = entry.find_last_not_of(" \t");
        // An entry that is empty or only blanks, such as the one between ",," in "a,,b", counts as
        // damaged, the same as text that is no address.
        auto address = first == std::string_view::npos ? std::nullopt : NormalAddress(entry.substr(first, last - first + 1));
        if (!address) return peer;
        client = *address;
    }
    return client;
}

Request ToRequest(http::request<http::string_body>& req, const std::string& peer, const Settings& settings) {
    Request r;
    r.Method = std::string(req.method_string());
    std::string target(req.target());
    auto q = target.find('?');
    r.Path = target.substr(0, q);
    if (q != std::string::npos) r.Query = target.substr(q + 1);
    r.Body = std::move(req.body());
    r.Authorization = std::string(req[http::field::authorization]);
    r.Origin = std::string(req[http::field::origin]);
    r.Fault = std::string(req["X-Test-Fault"]);
    r.Address = ClientAddress(req, peer, settings);
    beast::error_code ec;
    // A failed parse leaves a default address, which is not loopback; the !ec check keeps that
    // case false as well.
    r.Loopback = net::ip::make_address(r.Address, ec).is_loopback() && !ec;
    return r;
}
}  // namespace

std::optional<Request> ParseRequest(std::string_view bytes, const Settings& settings) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(settings.MaxHeaderBytes));
    parser.body_limit(settings.MaxBodyBytes);
    parser.eager(true);
    beast::error_code ec;
    parser.put(net::buffer(bytes.data(), bytes.size()), ec);
    // Eager parsing with an explicit end of input lets a message whose body ends at end-of-stream
    // finish. A message cut short still leaves the parser not done, so no Request is returned.
    if (!ec && !parser.is_done()) parser.put_eof(ec);
    if (ec || !parser.is_done()) return std::nullopt;
    return ToRequest(parser.get(), "127.0.0.1", settings);
}

struct Listener : std::enable_shared_from_this<Listener> {
    net::io_context& Ioc;
    net::basic_socket_acceptor<tcp, Executor> Acceptor;
    // Held by reference. The Settings must outlive the listener and every connection, since each
    // connection keeps the listener alive through a shared pointer.
    const Settings& Limits;
    QuickHandler Quick;
    LaterHandler Later;
    Handler Handle;
    Finished Done;
    std::optional<net::ssl::context> Tls;
    net::thread_pool Workers;

    Listener(net::io_context& ioc, const Settings& settings, QuickHandler quick, LaterHandler later, Handler handler,
             Finished finished)
        : Ioc(ioc), Acceptor(ioc.get_executor()), Limits(settings), Quick(std::move(quick)), Later(std::move(later)),
          Handle(std::move(handler)), Done(std::move(finished)), Workers(settings.Workers) {}

    void Accept();
};

namespace {

template <typename Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
public:
    Connection(std::shared_ptr<Listener> listener, Stream stream, std::string address)
        : listener_(std::move(listener)), stream_(std::move(stream)), address_(std::move(address)) {
        ++openConnections;
    }
    ~Connection() { --openConnections; }

    void Start() {
        // The TLS handshake runs under the read timeout. If it fails, no handler holds the
        // connection any more, so it is destroyed and its socket closed.
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(listener_->Limits.ReadTimeoutSeconds));
            stream_.async_handshake(net::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (!ec) self->WaitForRequest();
                                    });
        } else {
            WaitForRequest();
        }
    }

private:
    auto& Lowest() { return beast::get_lowest_layer(stream_); }

    // A connection between requests may stay idle for the idle timeout; once its first byte
    // comes, the whole request must come within the read timeout.
    void WaitForRequest() {
        // The previous async_read may have left bytes of a pipelined next request in buffer_. In
        // that case the request has already begun, so the idle wait is skipped.
        if (buffer_.size() > 0) return ReadRequest();
        Lowest().expires_after(std::chrono::seconds(listener_->Limits.IdleTimeoutSeconds));
        // Up to 1024 bytes are read under the idle timeout. The first bytes that arrive switch the
        // connection to the read timeout inside ReadRequest.
        stream_.async_read_some(buffer_.prepare(1024), [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
            if (ec) return self->Close();
            self->buffer_.commit(n);
            self->ReadRequest();
        });
    }

    void ReadRequest() {
        // A beast parser handles one message only, so each request gets a fresh parser, with the
        // limits set again.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(listener_->Limits.MaxHeaderBytes));
        parser_->body_limit(listener_->Limits.MaxBodyBytes);
        start_ = std::chrono::steady_clock::now();
        Lowest().expires_after(std::chrono::seconds(listener_->Limits.ReadTimeoutSeconds));
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->Read(ec);
        });
    }

    // Exceeding a limit is answered with TooLarge, and the connection is then closed. Any other
    // read error, the timeout included, closes the connection without an answer.
    void Read(beast::error_code ec) {
        if (ec == http::error::header_limit || ec == http::error::body_limit || ec == http::error::buffer_overflow)
            return Refuse(exchange::Error::TooLarge);
        if (ec) return Close();
        auto& req = parser_->get();
        request_ = ToRequest(req, address_, listener_->Limits);
        version_ = req.version();
        keepAlive_ = req.keep_alive();
        // A quick answer never counts against MaxQueuedRequests.
        if (auto quick = listener_->Quick(request_)) return Answer(std::move(*quick));
        // The counter is raised first and then checked. With MaxQueuedRequests = 2 and two
        // requests waiting, a third raises it to 3, which is greater than 2, so the raise is
        // undone and the request is refused with Busy.
        if (static_cast<std::size_t>(++queuedRequests) > listener_->Limits.MaxQueuedRequests) {
            --queuedRequests;
            return Refuse(exchange::Error::Busy);
        }
        // While the request is waiting, the socket has no deadline. A slow worker or a pending
        // Later therefore cannot trip the read timeout.
        Lowest().expires_never();
        // Each Reply holds the connection alive until it runs, and it is meant to be called once
        // per request. It lowers the queue count on the caller's thread and posts Answer to the
        // network thread, so every touch of the stream stays on one thread.
        Reply reply = [self = this->shared_from_this()](Response response) {
            --queuedRequests;
            net::post(self->Lowest().get_executor(), [self, response = std::move(response)]() mutable {
                self->Answer(std::move(response));
            });
        };
        if (listener_->Later(request_, reply)) return;
        net::post(listener_->Workers, [self = this->shared_from_this(), reply = std::move(reply)] {
            // The worker reads request_ off the network thread. Meanwhile the network thread
            // leaves this connection alone until the posted Answer runs.
            reply(self->listener_->Handle(self->request_));
        });
    }

    void Refuse(exchange::Error e) {
        Response r;
        r.Status = exchange::ErrorStatus(e);
        r.Body = std::string("{\"error\":\"") + std::string(exchange::ErrorName(e)) + "\"}";
        if (e == exchange::Error::Busy) r.Headers.push_back({"Retry-After", "1"});
        keepAlive_ = false;
        // A refused request may have no parsed version, so the answer is always HTTP/1.1 and the
        // connection is closed after it.
        version_ = 11;
        Answer(std::move(r));
    }

    void Answer(Response r) {
        // The time is measured from ReadRequest, when parsing began, to now. It covers the read,
        // any wait in a queue and the handling.
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        if (listener_->Done) listener_->Done(request_, r, seconds);
        // Done still sees a dropped request. After that, nothing is written and the socket is just
        // closed.
        if (r.Drop) return Close();
        // The response is kept as a member so it outlives async_write, which uses it until the
        // write completes.
        response_.emplace(static_cast<http::status>(r.Status), version_);
        response_->set(http::field::server, "fribbleworks-scored");
        response_->set(http::field::content_type, r.ContentType);
        for (auto& [name, value] : r.Headers) response_->set(name, value);
        response_->body() = std::move(r.Body);
        response_->keep_alive(keepAlive_);
        response_->prepare_payload();
        Lowest().expires_after(std::chrono::seconds(listener_->Limits.ReadTimeoutSeconds));
        http::async_write(stream_, *response_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            // The connection closes when the client asked for that or when Refuse cleared
            // keepAlive_. Otherwise it goes back to waiting, which may find pipelined bytes
            // already buffered.
            if (ec || !self->keepAlive_) return self->Close();
            self->response_.reset();
            self->WaitForRequest();
        });
    }

    // Shutting down and closing makes any pending operation end with an error. The connection is
    // freed once the last handler holding it returns.
    void Close() {
        beast::error_code ec;
        Lowest().socket().shutdown(Socket::shutdown_both, ec);
        Lowest().close();
    }

    std::shared_ptr<Listener> listener_;
    Stream stream_;
    std::string address_;
    beast::flat_buffer buffer_{16384};
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> response_;
    Request request_;
    unsigned version_ = 11;
    bool keepAlive_ = true;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

// Accepting runs as a loop: each completion starts the next accept. Only operation_aborted, which
// Drain causes by closing the acceptor, ends the loop.
void Listener::Accept() {
    Acceptor.async_accept([self = shared_from_this()](beast::error_code ec, Socket socket) {
        if (ec == net::error::operation_aborted) return;
        // When the connection limit is reached, or the accept failed, the new socket is not used
        // and is closed when it goes out of scope. The loop then keeps accepting.
        if (!ec && static_cast<std::size_t>(openConnections.load()) < self->Limits.MaxConnections) {
            beast::error_code ignored;
            auto peer = socket.remote_endpoint(ignored);
            // If the remote endpoint cannot be read, the error is ignored and the address is
            // formed from whatever endpoint remote_endpoint returned.
            std::string address = NormalAddress(peer.address().to_string()).value_or("");
            socket.set_option(tcp::no_delay(true), ignored);
            PlainStream stream(std::move(socket));
            if (self->Tls) {
                auto c = std::make_shared<Connection<TlsStream>>(self, TlsStream(std::move(stream), *self->Tls), address);
                c->Start();
            } else {
                auto c = std::make_shared<Connection<PlainStream>>(self, std::move(stream), address);
                c->Start();
            }
        }
        self->Accept();
    });
}

// This closes the acceptor so the accept loop ends, then waits on the worker pool.
void Drain(Listener& listener) {
    beast::error_code ignored;
    listener.Acceptor.close(ignored);
    listener.Workers.join();
}

std::shared_ptr<Listener> Listen(net::io_context& ioc, const std::string& listen, const Settings& settings,
                                 QuickHandler quick, LaterHandler later, Handler handler, Finished finished,
                                 const std::string& certificate,
                                 const std::string& key, uint16_t& port, std::string& error) {
    // The last colon splits host from port, so "[::1]:8080" gives the host "[::1]" and the port
    // "8080".
    auto colon = listen.rfind(':');
    if (colon == std::string::npos) {
        error = "--listen takes host:port";
        return nullptr;
    }
    std::string host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    beast::error_code ec;
    auto address = net::ip::make_address(host, ec);
    unsigned long portNumber = 0;
    try {
        portNumber = std::stoul(listen.substr(colon + 1));
    } catch (...) {
        ec = net::error::invalid_argument;
    }
    // A negative port such as "-1" comes out of stoul as a huge value and fails the 65535 check.
    if (ec || portNumber > 65535) {
        error = "--listen takes a numeric address and port: " + listen;
        return nullptr;
    }
    auto l = std::make_shared<Listener>(ioc, settings, std::move(quick), std::move(later), std::move(handler),
                                        std::move(finished));
    if (!certificate.empty()) {
        l->Tls.emplace(net::ssl::context::tls_server);
        // Turning off SSLv2, SSLv3, TLS 1.0 and TLS 1.1 leaves TLS 1.2 and newer.
        l->Tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                            net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1);
        l->Tls->use_certificate_chain_file(certificate, ec);
        if (!ec) l->Tls->use_private_key_file(key, net::ssl::context::pem, ec);
        if (ec) {
            error = "the certificate or key cannot be used: " + ec.message();
            return nullptr;
        }
    }
    tcp::endpoint endpoint(address, static_cast<unsigned short>(portNumber));
    l->Acceptor.open(endpoint.protocol(), ec);
    if (!ec) l->Acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) l->Acceptor.bind(endpoint, ec);
    if (!ec) l->Acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + listen + ": " + ec.message();
        return nullptr;
    }
    // With port 0 the system picks a free port, which is read back here for the caller.
    port = l->Acceptor.local_endpoint().port();
    l->Accept();
    return l;
}

}  // namespace fw::server

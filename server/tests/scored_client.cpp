#include "scored_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace fw::server::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) throw std::runtime_error(std::string(name) + " is not set");
    return v;
}

pid_t Spawn(const std::vector<std::string>& args, int in, int out, int err) {
    std::vector<char*> argv;
    std::string binary = Env("SCORED_BINARY");
    argv.push_back(binary.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (in >= 0) dup2(in, 0);
        if (out >= 0) dup2(out, 1);
        if (err >= 0) dup2(err, 2);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}
}  // namespace

std::string MakeFolder() {
    char pattern[] = "/tmp/scored-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

ScoredProcess::ScoredProcess(std::vector<std::string> extraArgs, std::string folder, std::string store)
    : folder_(std::move(folder)), store_(std::move(store)) {
    if (folder_.empty()) {
        folder_ = MakeFolder();
        ownFolder_ = true;
    }
    if (store_.empty()) store_ = "sqlite:" + folder_ + "/scores.db";
    std::string portFile = folder_ + "/port";
    std::filesystem::remove(portFile);
    std::vector<std::string> args = {"--store", Store(), "--listen", "127.0.0.1:0", "--games", Env("SCORED_GAMES"),
                                     "--port-file", portFile, "--access-log", "off", "--test-clock", "--test-faults"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    int log = open((folder_ + "/server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_ = Spawn(args, -1, log, log);
    close(log);
    // The server writes the port file once it listens; it reports a failure by exiting.
    for (int i = 0; i < 3000; ++i) {
        std::ifstream in(portFile);
        if (in >> port_) return;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the server exited at start; see " + folder_ + "/server.log");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the server did not report its port");
}

ScoredProcess::~ScoredProcess() {
    if (pid_ > 0) {
        Kill(SIGKILL);
        Wait();
    }
    if (ownFolder_) std::filesystem::remove_all(folder_);
}

void ScoredProcess::Kill(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

int ScoredProcess::Wait() {
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

int RunScored(const std::vector<std::string>& args, std::string& output, const std::string& input) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return -1;
    pid_t pid = Spawn(args, toChild[0], fromChild[1], -1);
    close(toChild[0]);
    close(fromChild[1]);
    if (!input.empty() && write(toChild[1], input.data(), input.size()) < 0) output = "";
    close(toChild[1]);
    output.clear();
    char buffer[4096];
    for (ssize_t n; (n = read(fromChild[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(fromChild[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Client::Connection {
    net::io_context ioc;
    beast::tcp_stream stream{ioc};
    beast::flat_buffer buffer;
};

Client::Client(int port) : port_(port) {}
Client::~Client() = default;

Reply Client::Call(const std::string& method, const std::string& target, const nlohmann::json& body,
                   const std::string& token, const std::map<std::string, std::string>& headers) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool fresh = !connection_;
        if (fresh) {
            connection_ = std::make_unique<Connection>();
            beast::error_code ec;
            connection_->stream.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)), ec);
            if (ec) {
                connection_.reset();
                return Reply{};
            }
        }
        http::request<http::string_body> req(http::string_to_verb(method), target, 11);
        req.set(http::field::host, "127.0.0.1");
        if (!body.is_null()) {
            req.set(http::field::content_type, "application/json");
            req.body() = body.dump();
        }
        if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
        for (auto& [name, value] : headers) req.set(name, value);
        req.prepare_payload();
        beast::error_code ec;
        http::write(connection_->stream, req, ec);
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 << 20);
        if (!ec) http::read(connection_->stream, connection_->buffer, parser, ec);
        if (ec) {
            connection_.reset();
            // A kept-alive connection the server closed meanwhile is tried once more, fresh.
            if (!fresh) continue;
            return Reply{};
        }
        auto& res = parser.get();
        Reply r;
        r.Status = res.result_int();
        r.Text = res.body();
        r.Body = nlohmann::json::parse(r.Text, nullptr, false);
        for (auto& h : res) r.Headers[std::string(h.name_string())] = std::string(h.value());
        if (!res.keep_alive()) connection_.reset();
        return r;
    }
    return Reply{};
}

int TlsGet(int port, const std::string& caFile, const std::string& target, std::string& error) {
    net::io_context ioc;
    net::ssl::context tls(net::ssl::context::tls_client);
    beast::error_code ec;
    if (caFile.empty()) tls.set_default_verify_paths(ec);
    else tls.load_verify_file(caFile, ec);
    tls.set_verify_mode(net::ssl::verify_peer);
    tls.set_verify_callback(net::ssl::host_name_verification("127.0.0.1"));
    beast::ssl_stream<beast::tcp_stream> stream(ioc, tls);
    if (!ec) beast::get_lowest_layer(stream).connect(
        net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(10));
    if (!ec) stream.handshake(net::ssl::stream_base::client, ec);
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, "127.0.0.1");
    req.keep_alive(false);
    if (!ec) http::write(stream, req, ec);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    if (!ec) http::read(stream, buffer, res, ec);
    if (ec) {
        error = ec.message();
        return 0;
    }
    return res.result_int();
}

int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string ReadUntilClosed(int fd, int seconds) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return out;
        out.append(buffer, n);
    }
    return out + "<still open>";
}

}  // namespace fw::server::test

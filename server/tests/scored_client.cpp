/*
 * Test helpers that run the scored server binary, named by SCORED_BINARY, as a child process and
 * talk to it. ScoredProcess starts it on a loopback port the system picks, with a test clock and
 * test faults, a log file in its folder and, by default, an SQLite store there; it kills the child
 * and removes a folder it made when destroyed. Client keeps one kept-alive HTTP connection per
 * instance, while Connect, SendAll and ReadUntilClosed drive raw sockets and TlsGet makes one TLS
 * request. The scenario functions post through a Client, may move the server's clock, and return
 * their mismatches as text, empty when all held. The SQL strings rewrite a store's bucket counts.
 */
#include "server/tests/scored_client.h"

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

#include <algorithm>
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
// Throws with the variable's name instead of going on with an empty value, so a test run without
// its setup fails at once and says why.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) throw std::runtime_error(std::string(name) + " is not set");
    return v;
}

// argv is built before the fork so the child only redirects and execs. `copy` exists because
// `args` is const and execv wants writable `char*`; argv points into `binary` and `copy`, which
// live until execv. A descriptor of -1 leaves the child's stream inherited. Exit status 127 marks
// a failed exec to the parent.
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

// mkdtemp fills in the Xs in place and creates the directory, so the returned path is unique and
// already exists.
std::string MakeFolder() {
    char pattern[] = "/tmp/scored-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// An empty folder makes a temporary one that the destructor removes; an empty store puts an SQLite
// file in the folder.
ScoredProcess::ScoredProcess(std::vector<std::string> extraArgs, std::string folder, std::string store)
    : folder_(std::move(folder)), store_(std::move(store)) {
    if (folder_.empty()) {
        folder_ = MakeFolder();
        ownFolder_ = true;
    }
    if (store_.empty()) store_ = "sqlite:" + folder_ + "/scores.db";
    std::string portFile = folder_ + "/port";
    // A port file left from an earlier server in the same folder would otherwise be read before
    // the new server writes its own.
    std::filesystem::remove(portFile);
    std::vector<std::string> args = {"--store", Store(), "--listen", "127.0.0.1:0", "--games", Env("SCORED_GAMES"),
                                     "--port-file", portFile, "--access-log", "off", "--test-clock", "--test-faults"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // Appending keeps the logs of several servers started in one folder. If open fails, log is -1
    // and Spawn leaves the child's output inherited.
    int log = open((folder_ + "/server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_ = Spawn(args, -1, log, log);
    close(log);
    // The server writes the port file once it listens; it reports a failure by exiting.
    for (int i = 0; i < 3000; ++i) {
        std::ifstream in(portFile);
        if (in >> port_) return;
        int status = 0;
        // WNOHANG reaps a child that already exited without blocking; pid_ is cleared so the
        // destructor does not signal or wait for a process already reaped.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the server exited at start; see " + folder_ + "/server.log");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the server did not report its port");
}

// SIGKILL, then Wait, so no zombie is left.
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

// Returns the raw waitpid status, to be read with WIFEXITED and friends, or 0 when no child is
// running; clearing pid_ makes later Kill calls and the destructor do nothing.
int ScoredProcess::Wait() {
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

// Runs the binary to completion with `input` on stdin and stderr inherited, collecting stdout. The
// parent closes its copies of the child's pipe ends so that read sees end of file once the child
// exits, and closes the write end after the input so the child sees end of stdin. Returns the exit
// code, or -1 when a pipe cannot be made or the child died by a signal.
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

// ioc is declared first so it is built before the stream that uses it and destroyed after it. The
// buffer lives across calls, since a read on a kept-alive connection may leave bytes of the next
// message in it.
struct Client::Connection {
    net::io_context ioc;
    beast::tcp_stream stream{ioc};
    beast::flat_buffer buffer;
};

Client::Client(int port) : port_(port) {}
Client::~Client() = default;

// Reuses the open connection. A connect failure, or a failure on a fresh connection, returns a
// default Reply; only a failure on a reused connection gets the second attempt.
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
        // 11 is HTTP/1.1, which keeps the connection alive by default.
        http::request<http::string_body> req(http::string_to_verb(method), target, 11);
        req.set(http::field::host, "127.0.0.1");
        // A null body, as for a GET, sends no body and no content type.
        if (!body.is_null()) {
            req.set(http::field::content_type, "application/json");
            req.body() = body.dump();
        }
        if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
        // set replaces a field, so an extra header can override Host, Authorization or
        // Content-Type set above.
        for (auto& [name, value] : headers) req.set(name, value);
        // Sets Content-Length from the body, or zero without one.
        req.prepare_payload();
        beast::error_code ec;
        http::write(connection_->stream, req, ec);
        http::response_parser<http::string_body> parser;
        // 64 << 20 is 67,108,864 bytes, well above Beast's default response body limit, so large
        // bodies such as exports are read whole.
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
        // With no callback and exceptions off, text that is not JSON yields a discarded value
        // instead of throwing; Text keeps the raw body for messages.
        r.Body = nlohmann::json::parse(r.Text, nullptr, false);
        // A header repeated in the response keeps only its last value.
        for (auto& h : res) r.Headers[std::string(h.name_string())] = std::string(h.value());
        // A server that answered without keep-alive is about to close, so the next call connects
        // afresh.
        if (!res.keep_alive()) connection_.reset();
        return r;
    }
    return Reply{};
}

// Returns the HTTP status, or 0 with the first failing step's message in `error`: each step runs
// only while `ec` is clear. The peer's certificate must chain to `caFile`, or to the system's CA
// paths when it is empty, and match the address 127.0.0.1. The ten-second limit is set after the
// connect, so it bounds the handshake, write and read.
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
    // Asks the server to close after the answer, since the stream is used once.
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

// A plain blocking socket, for traffic the HTTP client cannot send; -1 when the connect fails.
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

// MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would end
// the test. The loop covers sends that take only part of the bytes.
bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Collects bytes until the peer closes or errors, or the deadline passes. Polling in 100 ms slices
// keeps the deadline checked while nothing arrives. The "<still open>" suffix lets a test tell a
// connection the server held from one it closed.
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

namespace {
// A post with no ticket, so it is unverified, for game 285's first difficulty.
nlohmann::json Spread(int64_t score, const std::string& key) {
    return {{"game", 285}, {"difficulty", 0}, {"score", score}, {"played_ms", 60000}, {"name", "SPREAD"}, {"key", key}};
}
}  // namespace

// Game 285's first difficulty has a ceiling of 2,000,000 points: 65,536 buckets of 30 points, 32
// to a group (960 points), 32 groups to a block (30,720 points); before them, 4,096 buckets of 488
// points, 64 to a group (31,232).
const std::vector<int64_t> BucketEdgeScores = {
    1000000, 0, 1999999, 29, 30, 959, 960, 487, 488, 31231, 31232, 999999, 1000000, 30720, 62464, 1999980,
    1500000, 93701, 2000000, 976, 975, 30719, 1000000, 31232, 961, 59, 60, 1999979, 61440, 1919, 1920, 1};

// `posted` holds the scores already in the table and grows with each post, so each expected rank
// is 1 plus the rows at or above the score. Example, on an empty table: the first 1,000,000 ranks
// 1; the second, twelfth in the list, has 1,000,000 and 1,999,999 ahead and must rank 3. The same
// rank is expected in all three periods, which holds only while every row shares the post's day
// and week; nothing here moves the clock.
std::string RankErrorsAcrossBuckets(Client& c, std::vector<int64_t> posted) {
    auto player = [&](const std::string& name) {
        Reply r = c.Post("/v1/accounts/register", {{"name", name}, {"password", "correct horse"}});
        return std::make_pair(r.Body.value("token", ""), r.Body["account"].value("id", int64_t(0)));
    };
    auto ahead = [&](int64_t score) { return std::count_if(posted.begin(), posted.end(), [&](int64_t s) { return s >= score; }); };
    auto [token, id] = player("Spread Top");
    std::string errors;
    for (std::size_t i = 0; i < BucketEdgeScores.size(); ++i) {
        int64_t score = BucketEdgeScores[i];
        Reply r = c.Post("/v1/scores", Spread(score, "spread" + std::to_string(i) + "key"), token);
        if (r.Status != 201) {
            errors += "post of " + std::to_string(score) + ": " + r.Text + "\n";
            continue;
        }
        // Ahead: every higher score, and every equal one posted before.
        int64_t expected = 1 + ahead(score);
        posted.push_back(score);
        for (const char* period : {"all", "week", "today"})
            if (r.Body["ranks"][period] != expected)
                errors += std::string(period) + " rank of " + std::to_string(score) + ": " + r.Body["ranks"].dump() +
                          ", not " + std::to_string(expected) + "\n";
    }
    // limit=100 must cover every posted row for the count below to match.
    Reply table = c.Get("/v1/tables/285/0/all?limit=100");
    const auto& rows = table.Body["rows"];
    // With a different count, comparing ranks row by row would report noise, so it stops here.
    if (rows.size() != posted.size()) return errors + "the table has " + std::to_string(rows.size()) + " rows\n";
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]["rank"] != i + 1) errors += "row " + std::to_string(i) + " ranked " + rows[i]["rank"].dump() + "\n";
    // A second player's best in the middle: it and its neighbours are the table's own rows and ranks.
    auto [middle, middleId] = player("Spread Middle");
    c.Post("/v1/scores", Spread(31232, "spreadmiddle"), middle);
    Reply whole = c.Get("/v1/tables/285/0/all?limit=100");
    Reply around = c.Get("/v1/tables/285/0/all/around/" + std::to_string(middleId) + "?rows=3");
    std::vector<nlohmann::json> seen(around.Body["above"].begin(), around.Body["above"].end());
    seen.push_back(around.Body["best"]);
    seen.insert(seen.end(), around.Body["below"].begin(), around.Body["below"].end());
    // 3 above, the best and 3 below make 7; fewer means the neighbourhood is cut short.
    if (seen.size() != 7) return errors + "around: " + around.Text + "\n";
    for (const auto& row : seen) {
        int64_t rank = row.value("rank", int64_t(0));
        // Rank r must name the same row as position r - 1 of the whole table, fetched after the
        // middle post.
        if (rank < 1 || rank > static_cast<int64_t>(whole.Body["rows"].size()) || whole.Body["rows"][rank - 1]["id"] != row["id"])
            errors += "around: row " + row.dump() + " is not the table's row at its rank\n";
    }
    if (around.Body["best"]["rank"] != 1 + ahead(31232))
        errors += "around: best " + around.Body["best"].dump() + ", not rank " + std::to_string(1 + ahead(31232)) + "\n";
    return errors;
}

namespace {
// Returns the session token, or an empty string when registration fails.
std::string Registered(Client& c, const std::string& name) {
    return c.Post("/v1/accounts/register", {{"name", name}, {"password", "correct horse"}}).Body.value("token", "");
}

// Returns the signed ticket, or an empty string when the server issues none.
std::string TicketFor(Client& c, const std::string& token, int difficulty = 0) {
    return c.Post("/v1/runs", {{"game", 285}, {"difficulty", difficulty}}, token).Body.value("ticket", "");
}

// Moves the server's test clock, which --test-clock enables; nothing sleeps.
void Advance(Client& c, int64_t seconds) { c.Post("/v1/test/clock", {{"advance_s", seconds}}); }

// Without a ticket the post is unverified.
nlohmann::json Posted(int64_t points, const std::string& key, const std::string& ticket = "", int game = 285) {
    nlohmann::json j = {{"game", game}, {"difficulty", 0}, {"score", points}, {"played_ms", 60000}, {"name", "ACE"}, {"key", key}};
    if (!ticket.empty()) j["ticket"] = ticket;
    return j;
}
}  // namespace

// An empty expected error means stored: no error field and status 201. For a refusal only the
// error code is compared, not the status.
std::string PostRefusalErrors(Client& c) {
    std::string errors;
    auto expect = [&](const std::string& what, const Reply& r, const std::string& error) {
        if (r.Body.value("error", "") != error || (error.empty() && r.Status != 201))
            errors += what + ": " + std::to_string(r.Status) + " " + r.Text + ", not " + (error.empty() ? "stored" : error) + "\n";
    };
    std::string owner = Registered(c, "Owner"), other = Registered(c, "Other");
    std::string used = TicketFor(c, owner), foreign = TicketFor(c, other), otherDifficulty = TicketFor(c, owner, 1),
                late = TicketFor(c, owner);
    // Past the minimum play time for all four tickets: the early case below is refused after 19
    // seconds and accepted after 20.
    Advance(c, 30);
    expect("the first use", c.Post("/v1/scores", Posted(10, "firstuse", used), owner), "");
    std::string forged = used;
    // Switching the last character between 'a' and 'b' always changes it while keeping the
    // ticket's length and shape.
    forged.back() = forged.back() == 'a' ? 'b' : 'a';
    std::string forgedForeign = foreign;
    forgedForeign.back() = forgedForeign.back() == 'a' ? 'b' : 'a';
    // The owner's session selector with another verifier.
    std::string wrongVerifier = owner.substr(0, 16) + std::string(owner.size() - 16, 'a');
    struct Case {
        const char* what;
        nlohmann::json body;
        std::string token;
        std::string error;
    } cases[] = {
        {"used", Posted(10, "seconduse", used), owner, "ticket_used"},
        {"another account's", Posted(10, "foreignuse", foreign), owner, "ticket_foreign"},
        {"another difficulty's", Posted(10, "difficultyuse", otherDifficulty), owner, "ticket_foreign"},
        {"forged", Posted(10, "forgeduse", forged), owner, "ticket_invalid"},
        {"forged and another account's", Posted(10, "forgedforeign", forgedForeign), owner, "ticket_invalid"},
        {"a ticket of no shape of ours", Posted(10, "shapelessuse", "12TABCDEF"), owner, "ticket_invalid"},
        {"over the ceiling", Posted(2000001, "ceilinguse", late), owner, "over_ceiling"},
        {"over the ceiling on another account's", Posted(2000001, "ceilingforeign", foreign), owner, "over_ceiling"},
        {"unverified where the game refuses it", Posted(10, "dotsunverified", "", 42), owner, "unverified_refused"},
        {"a session's selector with a wrong verifier", Posted(10, "wrongverifier", forged), wrongVerifier, "unauthorized"},
        {"no session at all", Posted(10, "nosession", late), std::string(48, 'b'), "unauthorized"},
    };
    // Each case has its own key, so none is answered as a retry of another. Every case here is
    // refused, so `late` and `foreign` stay unused for later use.
    for (auto& k : cases) expect(k.what, c.Post("/v1/scores", k.body, k.token), k.error);
    std::string early = TicketFor(c, owner);
    Advance(c, 19);
    expect("one second early", c.Post("/v1/scores", Posted(10, "earlyuse", early), owner), "too_early");
    Advance(c, 1);
    expect("just in time", c.Post("/v1/scores", Posted(10, "earlyuse2", early), owner), "");
    // A week after its issue a ticket still posts; a moment later it does not.
    std::string week = TicketFor(c, owner), stale = TicketFor(c, owner);
    // One second short of 7 × 86,400 = 604,800 seconds since both tickets were issued.
    Advance(c, 7 * 86400 - 1);
    expect("a week old", c.Post("/v1/scores", Posted(10, "weekuse1", week), owner), "");
    // Two seconds more put the second ticket one second past the week.
    Advance(c, 2);
    expect("over a week old", c.Post("/v1/scores", Posted(10, "staleuse1", stale), owner), "ticket_expired");
    // Only the two good posts and the first are in the table.
    std::size_t rows = c.Get("/v1/tables/285/0/all").Body["rows"].size();
    // The count of 3 holds only when this table had no rows before.
    if (rows != 3) errors += "the table has " + std::to_string(rows) + " rows, not 3\n";
    return errors;
}

// The ticket is issued on day one and used on day two; as the post's period clock is its ticket's
// issue, the late post ranks in day one's day and week. `rows` keeps each post's score and the
// server's returned "at", 0 when the post failed.
std::string LatePostRankErrors(Client& c) {
    std::string token = Registered(c, "Latecomer"), late = TicketFor(c, token);
    Advance(c, 30);
    struct Row {
        int64_t Score, At;
    };
    std::vector<Row> rows;
    std::string errors;
    auto post = [&](int64_t score, const std::string& key, const std::string& ticket = "") {
        Reply r = c.Post("/v1/scores", Posted(score, key, ticket), token);
        if (r.Status != 201) errors += "post of " + std::to_string(score) + ": " + r.Text + "\n";
        rows.push_back({score, r.Body.value("at", int64_t(0))});
        return r;
    };
    for (int64_t score : {600, 500, 300}) post(score, "lateday1s" + std::to_string(score));
    Advance(c, 86400);
    // Buckets are 30 points: today's 610 and 505 share theirs with yesterday's 600 and 500; the
    // late 490, whose day and maybe week are yesterday's, shares 505's, above today's 400 and 405.
    for (int64_t score : {900, 700, 610, 505, 400}) post(score, "lateday2s" + std::to_string(score));
    Reply r = post(490, "latepost", late);
    // Period 0 is all time, numbered 0; period 2 is the day since the epoch; period 1 shifts days
    // by 3 before dividing by 7, so days 4 to 10 are week 1 and weeks begin on days 4, 11 and so
    // on.
    auto number = [](int period, int64_t at) { return period == 0 ? 0 : period == 1 ? (at / 86400000 + 3) / 7 : at / 86400000; };
    const char* names[] = {"all", "week", "today"};
    for (int period = 0; period < 3; ++period) {
        // rows.back() is the late post itself, at its ticket's issue; it is not counted, as 490 is
        // not above 490. All time: 600, 500, 900, 700, 610, 505 give rank 7; its day: 600 and 500
        // give rank 3.
        int64_t ahead = std::count_if(rows.begin(), rows.end(), [&](const Row& row) {
            return row.Score > 490 && number(period, row.At) == number(period, rows.back().At);
        });
        if (r.Body["ranks"][names[period]] != ahead + 1)
            errors += std::string("the late post's ") + names[period] + " rank: " + r.Text + ", not " + std::to_string(ahead + 1) + "\n";
    }
    // Today's table and its counts know nothing of the late post.
    Reply today = post(405, "lateday2after");
    // 900, 700, 610 and 505 are ahead of today's 405; the late 490 is not, as its day is
    // yesterday.
    if (today.Body["ranks"]["today"] != 5) errors += "today's 405 after the late post: " + today.Text + ", not 5th\n";
    Reply table = c.Get("/v1/tables/285/0/today");
    // Today's six rows are 900, 700, 610, 505, 400 and this 405.
    if (table.Body["rows"].size() != 6) errors += "today's table: " + table.Text + "\n";
    return errors;
}

// Two rows in each of two weeks seven days apart, for WeekRankErrors to rank against.
std::string PostWeeksApart(Client& c) {
    std::string token = Registered(c, "Two Weeks"), errors;
    auto post = [&](int64_t score, const std::string& key) {
        Reply r = c.Post("/v1/scores", Posted(score, key), token);
        if (r.Status != 201) errors += "post of " + std::to_string(score) + ": " + r.Text + "\n";
    };
    post(700000, "weekonetop");
    post(600, "weekonelow");
    Advance(c, 7 * 86400);
    post(700001, "weektwotop");
    post(500, "weektwolow");
    return errors;
}

// Straight after PostWeeksApart (weeksOn 0), the new 400 lands in the second week's day: 700,001
// and 500 are ahead in week and day, all four rows in all time.
std::string WeekRankErrors(Client& c, int weeksOn) {
    Advance(c, weeksOn * 7 * 86400);
    Reply r = c.Post("/v1/scores", Posted(400, "weekpostnew"), Registered(c, "Week Player"));
    // Either week holds two rows above 400, and both weeks four in all.
    if (r.Body["ranks"] != nlohmann::json({{"all", 5}, {"week", 3}, {"today", 3}}))
        return "the post " + std::to_string(weeksOn) + " week(s) on: " + r.Text + "\n";
    return "";
}

// Recounts the SQLite tables the earlier way: every score in 488-point buckets, groups of 64
// buckets, periods 0, 1 and 2 with week and day as period numbers, hidden scores left out, and no
// block table.
const char* const OldBucketLayoutSql =
    "UPDATE scores SET bucket_width = 488;\n"
    "DELETE FROM buckets;\n"
    "DELETE FROM bucket_groups;\n"
    "INSERT INTO buckets(game, difficulty, period, period_no, bucket, count)"
    " SELECT game, difficulty, 0, 0, score / 488, count(*) FROM scores WHERE hidden = 0 GROUP BY game, difficulty, score / 488"
    " UNION ALL SELECT game, difficulty, 1, week, score / 488, count(*) FROM scores WHERE hidden = 0 GROUP BY game, difficulty, week, score / 488"
    " UNION ALL SELECT game, difficulty, 2, day, score / 488, count(*) FROM scores WHERE hidden = 0 GROUP BY game, difficulty, day, score / 488;\n"
    "INSERT INTO bucket_groups(game, difficulty, period, period_no, grp, count)"
    " SELECT game, difficulty, period, period_no, bucket / 64, sum(count) FROM buckets GROUP BY game, difficulty, period, period_no, bucket / 64;\n"
    "DROP TABLE bucket_blocks;\n";

// Refills the counts from each score's own bucket_width, with groups of 32 buckets and blocks of
// 32 groups as BucketsPerGroup and GroupsPerBlock give. It only inserts, so the count tables are
// expected to be empty; the bare inserts rely on each table's column order.
const char* const PerPeriodCountsSql =
    "INSERT INTO buckets(game, difficulty, period, period_no, bucket, count)"
    " SELECT game, difficulty, 0, 0, score / bucket_width, count(*) FROM scores WHERE hidden = 0 GROUP BY 1, 2, 5"
    " UNION ALL SELECT game, difficulty, 1, week, score / bucket_width, count(*) FROM scores WHERE hidden = 0 GROUP BY 1, 2, 4, 5"
    " UNION ALL SELECT game, difficulty, 2, day, score / bucket_width, count(*) FROM scores WHERE hidden = 0 GROUP BY 1, 2, 4, 5;\n"
    "INSERT INTO bucket_groups SELECT game, difficulty, period, period_no, bucket / 32, sum(count) FROM buckets GROUP BY 1, 2, 3, 4, 5;\n"
    "INSERT INTO bucket_blocks SELECT game, difficulty, period, period_no, grp / 32, sum(count) FROM bucket_groups GROUP BY 1, 2, 3, 4, 5;\n";

}  // namespace fw::server::test

#pragma once
// The tests' side: the real server started as a child process, and a small HTTP client.
#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <cstdint>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fw::server::test {

// A server child with a scratch folder; stopped (SIGKILL) when destroyed.
class ScoredProcess {
public:
    // The scratch folder is kept when `folder` is given, so a restart finds the same store.
    // `store` is a SQLite file in the scratch folder unless given.
    explicit ScoredProcess(std::vector<std::string> extraArgs = {}, std::string folder = "", std::string store = "");
    ~ScoredProcess();
    ScoredProcess(const ScoredProcess&) = delete;
    ScoredProcess& operator=(const ScoredProcess&) = delete;

    int Port() const { return port_; }
    const std::string& Folder() const { return folder_; }
    const std::string& Store() const { return store_; }
    void Kill(int signal);
    // The exit status after Kill.
    int Wait();

private:
    std::string folder_;
    std::string store_;
    bool ownFolder_ = false;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Runs the binary with the arguments and input; its exit status and standard output.
int RunScored(const std::vector<std::string>& args, std::string& output, const std::string& input = "");
std::string MakeFolder();

struct Reply {
    int Status = 0;  // 0: the connection closed with no answer
    nlohmann::json Body;
    std::string Text;
    std::map<std::string, std::string> Headers;
};

// One keep-alive connection; reconnects after the server closed it.
class Client {
public:
    explicit Client(int port);
    ~Client();
    Reply Call(const std::string& method, const std::string& target, const nlohmann::json& body = nullptr,
               const std::string& token = "", const std::map<std::string, std::string>& headers = {});
    Reply Get(const std::string& target) { return Call("GET", target); }
    Reply Post(const std::string& target, const nlohmann::json& body, const std::string& token = "") {
        return Call("POST", target, body, token);
    }

private:
    struct Connection;
    int port_;
    std::unique_ptr<Connection> connection_;
};

// One GET over TLS to 127.0.0.1, the server's certificate checked against the authorities in
// `caFile` (the system's when empty) and against the address; the status, or 0 with `error` set
// when the handshake, the check or the exchange fails.
int TlsGet(int port, const std::string& caFile, const std::string& target, std::string& error);

// A raw socket for requests no client library would send.
int Connect(int port);
bool SendAll(int fd, const std::string& bytes);
// Everything the server sends until it closes, or until `seconds` pass.
std::string ReadUntilClosed(int fd, int seconds);

// Scores on and either side of the edges of rank buckets and their groups (game 285, difficulty 0),
// in no order, ties included.
extern const std::vector<int64_t> BucketEdgeScores;

// Posts BucketEdgeScores as a new player on a table already holding `posted` (game 285, difficulty
// 0, all posted today), and holds every rank answered against one counted by hand: what
// disagrees, or nothing.
std::string RankErrorsAcrossBuckets(Client& c, std::vector<int64_t> posted = {});

// Posts that are refused, one per reason, and what is refused first when a post has two (a new
// server's store; the clock advanced by the test hook): what is answered otherwise, or nothing.
std::string PostRefusalErrors(Client& c);

// A post whose ticket was issued the day before, ranked in that day's (and week's) table after
// today's posts into its bucket, with today's table left as it was (a new server's store; the
// clock advanced by the test hook): what is answered otherwise, or nothing.
std::string LatePostRankErrors(Client& c);

// Posts rows a week apart that share their buckets, groups and blocks (a new server's store; the
// clock advanced by the test hook): what is answered otherwise, or nothing.
std::string PostWeeksApart(Client& c);

// On the store PostWeeksApart filled, upgraded and opened by a new server (its clock back in the
// first week), a post `weeksOn` weeks on: in the later week (1) ranked among that week's rows
// alone, in the first (0), whose counts the later week's replaced, among the first week's rows:
// what is answered otherwise, or nothing.
std::string WeekRankErrors(Client& c, int weeksOn);

// Makes a store's rank counts as the servers before 65,536 buckets counted them: rows of game 285's
// first difficulty in buckets of 488 points, 64 buckets to a group, no blocks (SQLite and
// PostgreSQL alike).
extern const char* const OldBucketLayoutSql;

// Fills the per-period count tables of the layout before one row per slot (buckets, bucket_groups
// and bucket_blocks) from the rows, as its servers kept them; SQL both stores take.
extern const char* const PerPeriodCountsSql;

}  // namespace fw::server::test

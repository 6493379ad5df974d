// The score exchange's client against the real score server, started on 127.0.0.1 with a
// temporary SQLite store for each case.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/messages.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/hiscore_panel.h"
#include "engine/online_panel.h"
#include "online/online.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "scores/outbox.h"
#include "scores/records.h"
#include "server/tests/scored_client.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

using namespace fw;
using fw::server::test::Client;
using fw::server::test::Reply;
using fw::server::test::ScoredProcess;

namespace {

// The logical resolution every case sets. The headless window opens at a quarter of it, 320 by
// 240.
constexpr int W = 1280;
constexpr int H = 960;
// The online panel is drawn from x 900 and is 335 wide, so it ends at 1235, inside the logical
// width of 1280.
constexpr int PanelX = 900;
constexpr int PanelW = 335;

// A plain http URL to the loopback address, which the refusal rules tested below accept without a
// PlainHttpServer entry.
std::string Url(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// A port nothing listens on (for now).
int FreePort() {
    // Binding to port 0 lets the system pick an unused loopback port, which getsockname reads
    // back. The socket is closed so that a server started later can listen on that port.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t size = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    close(fd);
    return ntohs(at.sin_port);
}

// Takes the exchange's answers until done() holds, for up to `seconds` of real time.
bool PumpUntil(const std::function<bool()>& done, int seconds = 30) {
    // done() is checked only after a PumpOnline, so even a condition that already holds costs one
    // pump. With 20 ms sleeps, 30 s is about 1500 rounds. The function returns false on timeout. A
    // condition that never holds turns it into a plain wait of the given length.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        PumpOnline();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Reads the table from the server with a fresh client, not through the game's exchange, and
// returns only the rows array. The difficulty goes into the path as a decimal number and is 0
// unless given.
nlohmann::json TableOf(int port, int difficulty = 0) {
    Client client(port);
    return client.Get("/v1/tables/285/" + std::to_string(difficulty) + "/all").Body["rows"];
}

// Moves the server's clock forward through its test endpoint. In a void helper, a failed ASSERT_EQ
// returns from this helper only, while gtest still records the failure for the calling case.
void AdvanceServerClock(int port, int64_t seconds) {
    Client client(port);
    ASSERT_EQ(client.Post("/v1/test/clock", {{"advance_s", seconds}}).Status, 200);
}

// Between the client and the server: passes each request on (asking the server to close after
// answering) and asks the server, through its own fault switch, for one fault of `faults` on each
// post of a score while any are left: by default, to store the first and then drop the answer.
class FaultProxy {
public:
    // One answer to a score post as the proxy relayed it. status is parsed from the reply's status
    // line, or is 0 when no answer came back. at is the moment the answer was recorded.
    struct Post {
        int status = 0;
        std::chrono::steady_clock::time_point at;
    };

    // The listener is bound and listening before the worker starts, so Port() is valid as soon as
    // construction returns. The worker thread is the only caller of accept.
    explicit FaultProxy(int serverPort, std::vector<std::string> faults = {"drop-after-commit"})
        : serverPort(serverPort), faults(std::move(faults)) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
        listen(listener, 8);
        socklen_t size = sizeof at;
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
        port = ntohs(at.sin_port);
        worker = std::thread([this] { Serve(); });
    }
    // Shutting down the listener makes the blocked accept in Serve fail, which ends its loop so
    // join can return. A connection being relayed at that moment is completed first.
    ~FaultProxy() {
        shutdown(listener, SHUT_RDWR);
        close(listener);
        worker.join();
    }
    int Port() const { return port; }
    // Taken under the lock because Serve removes faults on the worker thread.
    int FaultsLeft() {
        std::lock_guard<std::mutex> guard(lock);
        return static_cast<int>(faults.size());
    }
    // The answers to the score posts so far.
    std::vector<Post> Posts() {
        // Returns a copy made under the lock, so the caller can read it while the worker keeps
        // appending.
        std::lock_guard<std::mutex> guard(lock);
        return posts;
    }
    // Atomic because the test points the proxy at a restarted server while the worker may be about
    // to read the port for its next connection.
    std::atomic<int> serverPort;

private:
    std::mutex lock;
    std::vector<std::string> faults;
    std::vector<Post> posts;
    int listener = -1;
    int port = 0;
    std::thread worker;

    // Reads until the blank line that ends the headers, then until the Content-Length body has
    // arrived; without that header the body counts as empty. For example, headers ending at offset
    // 120 with Content-Length: 30 need 120 + 4 + 30 = 154 bytes. The header name is matched
    // exactly, and only its first occurrence is used. A read of 0 or an error returns whatever has
    // arrived.
    static std::string ReadRequest(int fd) {
        std::string bytes;
        char buffer[4096];
        for (;;) {
            const size_t end = bytes.find("\r\n\r\n");
            if (end != std::string::npos) {
                const size_t length = bytes.find("Content-Length: ");
                const size_t body = length == std::string::npos ? 0 : std::stoul(bytes.substr(length + 16));
                if (bytes.size() >= end + 4 + body) return bytes;
            }
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) return bytes;
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }

    // Serves one connection at a time. For each, it reads the request, adds headers after the
    // request line, relays the request to the server and reads the whole answer. It records the
    // status if the request was a score post, then sends the answer back and closes. A request
    // counts as a score post only if it begins with exactly "POST /v1/scores" followed by a space.
    void Serve() {
        for (;;) {
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0) return;
            std::string request = ReadRequest(client);
            const size_t lineEnd = request.find("\r\n");
            const bool post = request.starts_with("POST /v1/scores ");
            if (lineEnd != std::string::npos) {
                // Connection: close makes the server end its answer by closing the connection, and
                // that close is what ReadUntilClosed waits for.
                std::string extra = "Connection: close\r\n";
                std::lock_guard<std::mutex> guard(lock);
                // Faults are handed out in order, one per score post. The removal happens under
                // the lock so FaultsLeft sees it. Once no faults are left, posts pass through
                // unchanged.
                if (post && !faults.empty()) {
                    extra += "X-Test-Fault: " + faults.front() + "\r\n";
                    faults.erase(faults.begin());
                }
                // Inserted just after the request line's CRLF, so the added headers come first,
                // before the client's own.
                request.insert(lineEnd + 2, extra);
            }
            // A new connection is made for each request using the current serverPort, so a port
            // changed between connections is used for the next one. If connecting or sending
            // fails, answer stays empty: a post is then recorded with status 0, and the client
            // gets a closed connection with no bytes.
            const int server = fw::server::test::Connect(serverPort);
            std::string answer;
            if (server >= 0 && fw::server::test::SendAll(server, request)) answer = fw::server::test::ReadUntilClosed(server, 20);
            if (server >= 0) close(server);
            if (post) {
                std::lock_guard<std::mutex> guard(lock);
                // atoi reads the digits after "HTTP/1.1 ", so "HTTP/1.1 429 Too Many Requests"
                // gives 429. An answer in any other form gives 0.
                const int status = answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : 0;
                posts.push_back({status, std::chrono::steady_clock::now()});
            }
            fw::server::test::SendAll(client, answer);
            close(client);
        }
    }
};

// Looks for the text among everything recorded since recording was switched on.
bool Drawn(const std::string& text) { return !TextsReading(RigDrawnSoFar(), text).empty(); }

// Each case gets a scratch folder and a headless display. The online.ini and outbox files the
// cases write under scratch.Path() are the ones the code under test reads. ResetFramework runs in
// both SetUp and TearDown.
class OnlineTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
    std::unique_ptr<HeadlessDisplay> display;

    void SetUp() override {
        // The server the build made, unless the environment names another.
        setenv("SCORED_BINARY", SCORED_BUILT, 0);
        setenv("SCORED_GAMES", SCORED_GAMES_BUILT, 0);
        ResetFramework();
        display = std::make_unique<HeadlessDisplay>(W / 4, H / 4);
        ASSERT_TRUE(display->Opened());
        SetLogicalResolution(W, H);
        Display.LogicalWidth = W;
        Display.LogicalHeight = H;
        // The same face at size 24 goes into slots 1, 3, 4 and 6. A null font in slot 3 stops the
        // case here instead of at a later draw.
        for (int f : {1, 3, 4, 6}) Assets.Fonts[f] = LoadFontFile(GameFilesDir() + "Common/November.ttf", 24);
        ASSERT_TRUE(Assets.Fonts[3]) << "the asset pack is not built";
    }
    void TearDown() override {
        // Recording is switched off so that one case's drawn texts do not carry over into the
        // next. The display is released last.
        ResetFramework();
        RigRecordDrawing(false);
        display.reset();
    }

    // A game from its start to its confirmed name, through the game flow's calls.
    static void PlayAGame(int64_t score, const std::string& name, int port = 0) {
        // Given a port, this waits for the ticket that the start requests and moves the server
        // clock 30 s ahead before the finish. Without a port, no ticket is waited for and the game
        // finishes at once. The offline case's rows then come back unverified, while the ticketed
        // game in the first server case comes back verified.
        OnlineGameStarted(0);
        if (port != 0) {
            ASSERT_TRUE(PumpUntil(OnlineTicketHeld));
            AdvanceServerClock(port, 30);
        }
        OnlineGameFinished(score, 0, 30000, name);
        OnlineNameConfirmed(name);
    }

    // Ready once the exchange holds an account name with the "Guest." prefix. A named login does
    // not count.
    static bool GuestReady() { return Online.AccountName.starts_with("Guest."); }

    static void DrawPanel() {
        // Recording starts before the frame, and the frame is left unfinished, so later checks
        // read only what this panel drew.
        RigRecordDrawing(true);
        BeginFrame(1);
        DrawOnlinePanel(PanelX, PanelW, 0);
    }
};

TEST_F(OnlineTest, WithNoServerNamedNothingRuns) {
    // With an empty name no server is configured. StartOnline refuses, the game-flow calls do
    // nothing and no network work starts. No outbox file is made (type 0, where a kept game gives
    // 1), and the panel draws no text.
    EXPECT_TRUE(ReadOnlineConfig("").ServerUrl.empty());
    EXPECT_FALSE(StartOnline(ReadOnlineConfig("")));
    EXPECT_FALSE(OnlineOn());
    OnlineGameStarted(0);
    OnlineGameFinished(10, 0, 1000, "ANN");
    OnlineNameConfirmed("ANN");
    PumpOnline();
    EXPECT_EQ(OnlineNetworkStarts(), 0);
    EXPECT_EQ(FileTypeOf(OutboxFile), 0);
    DrawPanel();
    EXPECT_TRUE(RigDrawnSoFar().texts.empty());
    EXPECT_EQ(OnlineStatusText(), "");
}

TEST_F(OnlineTest, PlainHttpOnlyToThisMachineOrWhereThePlayerAllowedIt) {
    struct Case {
        std::string url;
        std::string allowed;  // online.ini's PlainHttpServer
        bool used;
    };
    const Case cases[] = {
        {"https://scores.example.org", "", true},
        {"http://127.0.0.1:8080", "", true},
        {"http://localhost:8080/", "", true},
        {"http://[::1]:8080", "", true},
        {"http://scores.example.org", "", false},
        {"http://127.0.0.1.example.org", "", false},
        {"http://scores.example.org", "http://scores.example.org/", true},
        {"http://scores.example.org", "http://other.example.org", false},
        {"ftp://scores.example.org", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " allowed " + c.allowed);
        // The file's own ScoreServer differs from every case's URL, yet the config holds the
        // case's URL, so a named server takes precedence over the file. The file is rewritten each
        // round, and only PlainHttpServer changes.
        WriteBytes(std::filesystem::path(scratch.Path()) / "online.ini",
                   "ScoreServer=https://file.example.org\r\nPlainHttpServer=" + c.allowed + "\r\n");
        const OnlineConfig config = ReadOnlineConfig(c.url);
        EXPECT_EQ(config.ServerUrl, c.url);
        EXPECT_EQ(OnlineRefusal(config).empty(), c.used);
    }
}

TEST_F(OnlineTest, TheGameFoldersFileNamesTheServerWhenNoOptionDoes) {
    // Spaces around '=' are trimmed and the unknown key is ignored. With no PlainHttpServer entry,
    // plain http stays disallowed.
    WriteBytes(std::filesystem::path(scratch.Path()) / "online.ini",
               "ScoreServer = https://scores.example.org\r\nCertificateAuthority=ca.pem\r\nUnknownKey=1\r\n");
    const OnlineConfig config = ReadOnlineConfig("");
    EXPECT_EQ(config.ServerUrl, "https://scores.example.org");
    EXPECT_EQ(config.CaFile, "ca.pem");
    EXPECT_FALSE(config.AllowPlainHttp);
}

TEST_F(OnlineTest, AGuestsGameIsPostedOnceWithItsConfirmedNameAndDrawnInTheTable) {
    ScoredProcess server;
    ASSERT_TRUE(StartOnline(ReadOnlineConfig(Url(server.Port()))));
    ASSERT_TRUE(PumpUntil(GuestReady));
    OnlineGameStarted(0);
    ASSERT_TRUE(PumpUntil(OnlineTicketHeld));
    AdvanceServerClock(server.Port(), 30);
    OnlineGameFinished(1234, 0, 30000, "ANN");
    // Kept before its name is typed, and not sent until then.
    EXPECT_EQ(FileTypeOf(OutboxFile), 1);
    // A one-second wait on a condition that never holds, giving the exchange time to send anything
    // it would send. The table must still be empty afterwards.
    PumpUntil([] { return false; }, 1);
    EXPECT_TRUE(TableOf(server.Port()).empty());
    OnlineNameConfirmed("Ann L\xE9");
    ASSERT_TRUE(PumpUntil([] { return Online.Waiting == 0; }));
    const nlohmann::json rows = TableOf(server.Port());
    ASSERT_EQ(rows.size(), 1u);
    // The server's row holds different bytes from the ones typed above, while the panel later
    // draws the typed form.
    EXPECT_EQ(rows[0]["name"], "Ann L\xC3\xA9");
    EXPECT_EQ(rows[0]["score"], 1234);
    EXPECT_EQ(rows[0]["unverified"], false);
    EXPECT_TRUE(Outbox.Entries.empty());

    RequestOnlineTable(0, OnlinePeriod::All, 0);
    // Waits until the table has loaded with its one row and the marker for the player's own entry;
    // that entry's rank is then 1.
    ASSERT_TRUE(PumpUntil([] { return Online.Table.Loaded && Online.Table.Rows.size() == 1 && Online.Table.Own; }));
    DrawPanel();
    EXPECT_TRUE(Drawn("Ann L\xE9"));
    EXPECT_TRUE(Drawn("1."));
    EXPECT_TRUE(Drawn(TableScoreText(1234)));
    // As a guest, the panel offers both logging in and registering.
    EXPECT_TRUE(Drawn("Log in"));
    EXPECT_TRUE(Drawn("Register"));
    EXPECT_EQ(Online.Table.Own->Rank, 1);
}

TEST_F(OnlineTest, GamesPlayedOfflineGoOnceWhenTheServerComes) {
    // Nothing listens on this port until the server below is started on it, so both games stay
    // queued until then.
    const int port = FreePort();
    ASSERT_TRUE(StartOnline(ReadOnlineConfig(Url(port))));
    PlayAGame(100, "ONE");
    PlayAGame(200, "TWO");
    // The status counts queued games and reaches this exact text only after the exchange has
    // failed to reach the port.
    ASSERT_TRUE(PumpUntil([] { return OnlineStatusText() == "Offline: 2 games waiting"; }));
    EXPECT_EQ(Outbox.Entries.size(), 2u);
    {
        // Started on the same port inside a block, so the server ends when the block closes, after
        // the second run's checks.
        ScoredProcess server({"--listen", "127.0.0.1:" + std::to_string(port)});
        ASSERT_TRUE(PumpUntil([] { return Online.Waiting == 0; }, 60));
        EXPECT_EQ(TableOf(port).size(), 2u);
        // A second run finds nothing left to send.
        StopOnline();
        // A restarted exchange reloads whatever is left. With the outbox emptied, the one-second
        // wait must add no rows, so the count stays at 2.
        ASSERT_TRUE(StartOnline(ReadOnlineConfig(Url(port))));
        ASSERT_TRUE(PumpUntil(GuestReady));
        PumpUntil([] { return false; }, 1);
        const nlohmann::json rows = TableOf(port);
        ASSERT_EQ(rows.size(), 2u);
        // Games played without a ticket are stored as unverified.
        EXPECT_EQ(rows[0]["unverified"], true);
    }
    StopOnline();
}

TEST_F(OnlineTest, ADamagedOutboxIsCopiedAsideAndItsWholeEntriesKept) {
    OutboxEntry entry;
    entry.Key = "abcdefgh12345678";
    entry.Score = 77;
    entry.Name = "ANN|B";
    // Builds the file by hand, each line ending in CRLF: a scrambled header naming the
    // installation, one line that is counted as damaged, and one whole entry. The '|' in the
    // entry's name checks that the entry format round-trips it.
    const std::string bytes = Scramble("installation|Zq83Zq83Zq83Zq83", HeaderKey) + "\r\n" + "0123456789ABCDEF0123456789\r\n" +
                              Scramble(OutboxLine(entry), HeaderKey) + "\r\n";
    WriteBytes(std::filesystem::path(scratch.Path()) / OutboxFile, bytes);
    // Afterwards the outbox holds only the whole entry, along with the installation from the
    // header. The original bytes are kept unchanged in the .damaged copy, and the outbox file
    // itself is rewritten.
    ASSERT_TRUE(SaveOutbox());
    ASSERT_EQ(Outbox.Entries.size(), 1u);
    EXPECT_EQ(Outbox.Entries[0].Name, "ANN|B");
    EXPECT_EQ(Outbox.Entries[0].Score, 77);
    EXPECT_EQ(Outbox.Installation, "Zq83Zq83Zq83Zq83");
    EXPECT_EQ(FileBytes(std::filesystem::path(scratch.Path()) / (OutboxFile + ".damaged")), bytes);
    ASSERT_FALSE(Messages.MessageList.empty());
    EXPECT_EQ(Messages.MessageList.back().txt, "1 damaged outbox line kept in " + OutboxFile + ".damaged");
    EXPECT_NE(FileBytes(std::filesystem::path(scratch.Path()) / OutboxFile), bytes);
}

TEST_F(OnlineTest, RegisteringClaimsTheGuestsGamesAndKeepsOnlyARefreshToken) {
    ScoredProcess server;
    ASSERT_TRUE(StartOnline(ReadOnlineConfig(Url(server.Port()))));
    ASSERT_TRUE(PumpUntil(GuestReady));
    PlayAGame(500, "ANN", server.Port());
    ASSERT_TRUE(PumpUntil([] { return Online.Waiting == 0; }));

    // The first call passes true and succeeds for a name that has no account yet; the later calls
    // pass false.
    OnlineLogIn("Ann Lee", "correct horse", true);
    ASSERT_TRUE(PumpUntil([] { return !Online.LoginBusy; }));
    EXPECT_EQ(Online.LoginResult, "Logged in as Ann Lee");
    EXPECT_FALSE(Online.Guest);
    // The guest's earlier game now carries the account's name.
    EXPECT_EQ(TableOf(server.Port())[0]["account_name"], "Ann Lee");
    EXPECT_EQ(Hiscores.OnlineUser, "Ann Lee");
    const std::string token = Hiscores.OnlinePassword;
    // Only a 48-character token is kept, and it does not contain the password.
    EXPECT_EQ(token.size(), 48u);
    EXPECT_EQ(token.find("correct"), std::string::npos);
    // The file holds the token, not the password: a fresh read finds it.
    Hiscores = {};
    LoadHiscores();
    EXPECT_EQ(Hiscores.OnlineUser, "Ann Lee");
    EXPECT_EQ(Hiscores.OnlinePassword, token);

    OnlineLogOut();
    // Logging out clears the saved user and falls back to a new guest session.
    ASSERT_TRUE(PumpUntil([] { return Online.LoginResult == "Logged out" && GuestReady(); }));
    EXPECT_EQ(Hiscores.OnlineUser, "");
    OnlineLogIn("ann lee", "wrong password", false);
    ASSERT_TRUE(PumpUntil([] { return !Online.LoginBusy; }));
    // Matched on "assword" so that either capitalisation passes. A failed login leaves the player
    // a guest.
    EXPECT_NE(Online.LoginResult.find("assword"), std::string::npos) << Online.LoginResult;
    EXPECT_TRUE(Online.Guest);
    // The name given in lower case logs into the account, which is reported with its registered
    // capitals, and the kept token is replaced by a new one.
    OnlineLogIn("ann lee", "correct horse", false);
    ASSERT_TRUE(PumpUntil([] { return !Online.LoginBusy; }));
    EXPECT_EQ(Online.LoginResult, "Logged in as Ann Lee");
    EXPECT_NE(Hiscores.OnlinePassword, token);
}

TEST_F(OnlineTest, AnOlderFilesPasswordLogsInOnceAndIsReplacedByAToken) {
    ScoredProcess server;
    Client client(server.Port());
    ASSERT_EQ(client.Post("/v1/accounts/register", {{"name", "Bo"}, {"password", "a long password"}}).Status, 201);
    Hiscores.OnlineUser = "Bo";
    Hiscores.OnlinePassword = "a long password";
    ASSERT_TRUE(SaveHiscores());
    ASSERT_TRUE(StartOnline(ReadOnlineConfig(Url(server.Port()))));
    // A saved password that is not a token is used once to log in at start. It is then replaced by
    // a 48-character token, both in memory and in the file.
    ASSERT_TRUE(PumpUntil([] { return Online.AccountName == "Bo"; }));
    EXPECT_EQ(Hiscores.OnlinePassword.size(), 48u);
    Hiscores = {};
    LoadHiscores();
    EXPECT_EQ(Hiscores.OnlineUser, "Bo");
    EXPECT_EQ(Hiscores.OnlinePassword.size(), 48u);
}

TEST_F(OnlineTest, AnExpiredRefreshTokenAsksForALoginAndPlaysOnAsTheGuest) {
    ScoredProcess server;
    Client client(server.Port());
    const Reply made = client.Post("/v1/accounts/register", {{"name", "Cy"}, {"password", "a long password"}});
    ASSERT_EQ(made.Status, 201);
    // 91 days in seconds: 91 × 86400 = 7,862,400.
    AdvanceServerClock(server.Port(), 91 * 24 * 3600);
    Hiscores.OnlineUser = "Cy";
    Hiscores.OnlinePassword = made.Body["refresh"];
    ASSERT_TRUE(StartOnline(ReadOnlineConfig(Url(server.Port()))));
    ASSERT_TRUE(PumpUntil(GuestReady));
    // The refresh fails, so the exchange asks for a new login, clears the saved user and token,
    // and carries on as a guest.
    EXPECT_EQ(Online.LoginResult, "Please log in again");
    EXPECT_EQ(Hiscores.OnlineUser, "");
    EXPECT_EQ(Hiscores.OnlinePassword, "");
}

// The server stores the game and its answer is lost; it is then killed and started again: the
// client's retry with the same key finds the game stored, and the table holds it once.
TEST_F(OnlineTest, AnAnswerLostAfterTheCommitAndARestartLeaveOneScore) {
    // The folder is made here and passed to both server processes, so the second one starts with
    // the first one's store.
    const std::string folder = fw::server::test::MakeFolder();
    auto server = std::make_unique<ScoredProcess>(std::vector<std::string>{}, folder);
    FaultProxy proxy(server->Port());
    ASSERT_TRUE(StartOnline(ReadOnlineConfig(Url(proxy.Port()))));
    ASSERT_TRUE(PumpUntil(GuestReady));
    // Without a ticket, only the key tells the retry from a second game.
    PlayAGame(300, "ANN");
    const int port = server->Port();
    // port belongs to the first server, so the check reads that server's table. It waits until the
    // single fault has been used and the game is stored.
    ASSERT_TRUE(PumpUntil([&] { return proxy.FaultsLeft() == 0 && TableOf(port).size() == 1; }));
    // The client never saw the answer, so its entry stays in the outbox.
    EXPECT_EQ(Outbox.Entries.size(), 1u);
    // Resetting the pointer ends the first server before the second one starts on the same folder.
    // The proxy is then pointed at the new port.
    server.reset();
    server = std::make_unique<ScoredProcess>(std::vector<std::string>{}, folder);
    proxy.serverPort = server->Port();
    ASSERT_TRUE(PumpUntil([] { return Online.Waiting == 0; }, 60));
    const nlohmann::json rows = TableOf(server->Port());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["score"], 300);
    StopOnline();
    server.reset();
    std::filesystem::remove_all(folder);
}

// "Come back in 2 s" and a server fault: the same post goes again, the wait the server asked for
// kept, and the game reaches the table once.
TEST_F(OnlineTest, AnswersOfTooManyRequestsAndServerFaultsAreRetriedAndTheGamePostedOnce) {
    ScoredProcess server;
    // The first score post is answered as rate-limited and the second with a server error. The
    // third passes through.
    FaultProxy proxy(server.Port(), {"rate-limited", "internal-error"});
    ASSERT_TRUE(StartOnline(ReadOnlineConfig(Url(proxy.Port()))));
    ASSERT_TRUE(PumpUntil(GuestReady));
    PlayAGame(400, "ANN");
    ASSERT_TRUE(PumpUntil([] { return Online.Waiting == 0; }));
    const std::vector<FaultProxy::Post> posts = proxy.Posts();
    // Three posts reach the server, answered 429, 500 and then 201.
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].status, 429);
    EXPECT_EQ(posts[1].status, 500);
    EXPECT_EQ(posts[2].status, 201);
    // At least 2 s separate the first and second posts, the wait the 429 asked for.
    EXPECT_GE(posts[1].at - posts[0].at, std::chrono::seconds(2));
    const nlohmann::json rows = TableOf(server.Port());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["score"], 400);
    EXPECT_TRUE(Outbox.Entries.empty());
    StopOnline();
}

// Copies of the game share one login through the hiscore file: another copy refreshing the token
// ends this copy's session, and this copy then takes the other's token from the file rather than
// logging out; its own saves meanwhile never write its older token back.
TEST_F(OnlineTest, CopiesSharingALoginPickUpEachOthersRefreshedToken) {
    ScoredProcess server;
    Client client(server.Port());
    const Reply made = client.Post("/v1/accounts/register", {{"name", "Di"}, {"password", "a long password"}});
    ASSERT_EQ(made.Status, 201);
    Hiscores.OnlineUser = "Di";
    Hiscores.OnlinePassword = made.Body["refresh"];
    Hiscores.HeaderChangedUnsaved = true;
    ASSERT_TRUE(SaveHiscores());
    ASSERT_TRUE(StartOnline(ReadOnlineConfig(Url(server.Port()))));
    // Waits until the session is Di's and the token differs from the registered one, which shows
    // the exchange refreshed at start.
    ASSERT_TRUE(PumpUntil([&] { return Online.AccountName == "Di" && Hiscores.OnlinePassword != made.Body["refresh"]; }));
    const std::string ours = Hiscores.OnlinePassword;

    // The other copy refreshes this copy's token and saves the new one in its header.
    const Reply other = client.Post("/v1/accounts/refresh", {{"refresh", ours}});
    ASSERT_EQ(other.Status, 200);
    const std::string path = (std::filesystem::path(scratch.Path()) / "nuscores.dat").string();
    const std::string bytes = FileBytes(path);
    // Replaces the file's first line, up to its CRLF, with a scrambled header holding Di and the
    // other copy's token. The rest of the file is kept byte for byte.
    WriteBytes(path, Scramble("Di|" + other.Body["refresh"].get<std::string>(), HeaderKey) + bytes.substr(bytes.find("\r\n")));
    // This copy saves a game of its own before its next request.
    ASSERT_TRUE(SaveHiscores());
    // The save adopted the token from the file instead of writing this copy's older one back.
    EXPECT_EQ(Hiscores.OnlinePassword, other.Body["refresh"]);

    PlayAGame(600, "DI");
    ASSERT_TRUE(PumpUntil([] { return Online.Waiting == 0; }));
    EXPECT_EQ(TableOf(server.Port())[0]["account_name"], "Di");
    EXPECT_EQ(Online.AccountName, "Di");
    // The game was posted under the account without the session being dropped.
    EXPECT_NE(Online.LoginResult, "Please log in again");
    Hiscores = {};
    LoadHiscores();
    EXPECT_EQ(Hiscores.OnlineUser, "Di");
    // And the other copy, reading the file anew, refreshes in turn.
    EXPECT_EQ(client.Post("/v1/accounts/refresh", {{"refresh", Hiscores.OnlinePassword}}).Status, 200);
    StopOnline();
}

// A copy playing as the guest takes up, before its next game, the login another copy made and
// kept in the file's header: that game goes to the account.
TEST_F(OnlineTest, AGuestCopyTakesUpTheLoginAnotherCopyMadeForItsNextGame) {
    ScoredProcess server;
    ASSERT_TRUE(StartOnline(ReadOnlineConfig(Url(server.Port()))));
    ASSERT_TRUE(PumpUntil(GuestReady));
    Client client(server.Port());
    const Reply made = client.Post("/v1/accounts/register", {{"name", "Eve"}, {"password", "a long password"}});
    ASSERT_EQ(made.Status, 201);
    const std::string path = (std::filesystem::path(scratch.Path()) / "nuscores.dat").string();
    // When no file exists yet, bytes is a lone CRLF, so the substr below keeps only that line
    // ending after the new header.
    const std::string bytes = FileTypeOf(path) == 1 ? FileBytes(path) : "\r\n";
    WriteBytes(path, Scramble("Eve|" + made.Body["refresh"].get<std::string>(), HeaderKey) + bytes.substr(bytes.find("\r\n")));

    // The next game picks up the login from the file before it is posted, so this ticketed game
    // goes to Eve, verified.
    PlayAGame(700, "EVE", server.Port());
    ASSERT_TRUE(PumpUntil([] { return Online.Waiting == 0; }));
    const nlohmann::json rows = TableOf(server.Port());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["account_name"], "Eve");
    EXPECT_EQ(rows[0]["unverified"], false);
    EXPECT_EQ(Online.AccountName, "Eve");
    StopOnline();
}

// A CA of the test's own and a certificate it signs for 127.0.0.1, made with the openssl tool.
std::string MakeCertificates(const std::string& folder) {
    const std::string commands =
        "cd '" + folder + "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA 2>/dev/null && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null && "
        "printf 'subjectAltName=IP:127.0.0.1' > san.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile san.ext 2>/dev/null";
    return std::system(commands.c_str()) == 0 ? folder : "";
}

// Certificates are always checked: the test's CA, when given, is trusted; without it the same
// server is never reached.
TEST_F(OnlineTest, AServersCertificateIsAcceptedOnlyWhenItsCaIsGiven) {
    const std::string folder = fw::server::test::MakeFolder();
    ASSERT_FALSE(MakeCertificates(folder).empty());
    ScoredProcess server({"--cert", folder + "/server.pem", "--key", folder + "/server.key"});
    OnlineConfig config;
    config.ServerUrl = "https://127.0.0.1:" + std::to_string(server.Port());
    // Without CaFile the exchange starts but never reaches the server. The status text says so,
    // and no guest session appears.
    ASSERT_TRUE(StartOnline(config));
    ASSERT_TRUE(PumpUntil([] { return OnlineStatusText() == "Could not reach the score server"; }));
    EXPECT_FALSE(GuestReady());
    StopOnline();
    config.CaFile = folder + "/ca.pem";
    // The same config with the test's CA added now reaches the server and gets a guest session.
    ASSERT_TRUE(StartOnline(config));
    EXPECT_TRUE(PumpUntil(GuestReady));
    StopOnline();
    std::filesystem::remove_all(folder);
}

// A server that takes the connection and never answers: the frames keep coming, and the end of
// the run is not held by the request hanging.
TEST_F(OnlineTest, AServerThatNeverAnswersHoldsNoFrame) {
    // Listens but never accepts, so connections complete in the backlog and no bytes ever come
    // back.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(fd, 8), 0);
    socklen_t size = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    ASSERT_TRUE(StartOnline(ReadOnlineConfig(Url(ntohs(at.sin_port)))));
    PlayAGame(5, "ANN");
    const uint32_t before = Millis();
    int frames = 0;
    // All 120 frames must finish while the request stays unanswered, and Millis must advance
    // meanwhile.
    for (; frames < 120; ++frames) {
        BeginFrame(1);
        DrawOnlinePanel(PanelX, PanelW, 0);
        FinishFrame(1);
    }
    EXPECT_EQ(frames, 120);
    EXPECT_GT(Millis(), before);
    // A listener exists here, so the status lacks the "Offline:" prefix shown when nothing
    // listens.
    EXPECT_EQ(OnlineStatusText(), "1 game waiting");
    // StopOnline returns with the request still unanswered, and the game stays queued in the
    // outbox.
    StopOnline();
    EXPECT_EQ(Outbox.Entries.size(), 1u);
    close(fd);
}

}  // namespace

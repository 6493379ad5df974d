#include "online/online.h"

#include <arpa/inet.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>

#include "core/text.h"
#include "core/game_identity.h"
#include "core/log.h"
#include "core/messages.h"
#include "exchange/exchange.h"
#include "online/http.h"
#include "online/worker.h"
#include "platform/platform.h"
#include "scores/outbox.h"
#include "scores/records.h"

namespace fw {

OnlineView Online;

namespace {

using json = nlohmann::json;
using Clock = WorkerClock;

const std::string ConfigFile = "online.ini";
constexpr int TableRows = 25;
constexpr int FirstBackoffMs = 1000;
constexpr int LongestBackoffMs = 60000;
constexpr size_t RefreshTokenLength = 48;
constexpr int KeyLength = 24;

struct TableWish {
    int Difficulty = 0;
    OnlinePeriod Period = OnlinePeriod::All;
    int Page = 0;
};

struct LoginWish {
    std::string Name;
    std::string Password;
    bool Registering = false;
};

// What the frame thread asks of the exchange's thread.
struct Wishes {
    bool Stop = false;
    std::optional<int> TicketFor;
    std::optional<TableWish> Table;
    std::optional<LoginWish> Login;
    bool LogOut = false;
    std::vector<OutboxEntry> Ready;
    std::string User;
    std::string Credential;
    std::string Installation;
};

// What it answers, taken once a frame.
struct Answers {
    std::vector<std::string> Acknowledged;
    std::vector<std::pair<std::string, std::string>> Refused;
    std::optional<std::string> Ticket;
    // A login to keep in the hiscore file's header: user and refresh token, both empty when out.
    std::optional<std::pair<std::string, std::string>> Login;
    std::optional<OnlineTable> Table;
    std::optional<std::string> LoginResult;
    // The log is the frame thread's: the thread's lines wait here for it.
    std::vector<std::string> LogLines;
    std::string AccountName;
    int64_t AccountId = 0;
    bool Guest = true;
    bool Reachable = false;
    bool Tried = false;
    bool Sending = false;
};

struct Session {
    std::string Token;
    std::string AccountName;
    int64_t AccountId = 0;
    bool Guest = true;
};

struct ExchangeState {
    OnlineConfig Config;
    std::mutex Lock;
    Wishes Wish;
    Answers Answer;
    // A wish came since the thread last looked.
    bool Changed = true;
    int NetworkStarts = 0;
    bool Tried = false;
    // The ticket of the game being played, and the game waiting for its name.
    std::string Ticket;
    std::string Unnamed;
};
ExchangeState Exchange;

// ---- Text ----

std::string Utf8OfLatin1(const std::string& text) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
            continue;
        }
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// A character Latin-1 lacks becomes "?".
std::string Latin1OfUtf8(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
        if (len == 2 && i + 1 < text.size()) {
            const unsigned cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            out += cp < 0x100 ? static_cast<char>(cp) : '?';
        } else {
            out += len == 1 ? text[i] : '?';
        }
        i += len;
    }
    return out;
}

// ---- Requests, on the exchange's thread ----

HttpAnswer Call(const std::string& method, const std::string& path, const json& body, const std::string& bearer) {
    HttpCall call;
    call.Method = method;
    call.Url = Exchange.Config.ServerUrl + path;
    call.Body = body.is_null() ? "" : body.dump();
    call.Bearer = bearer;
    call.CaFile = Exchange.Config.CaFile;
    return SendHttp(call);
}

json BodyOf(const HttpAnswer& answer) {
    json body = json::parse(answer.Body, nullptr, false);
    return body.is_object() ? body : json::object();
}

std::string MessageOf(const HttpAnswer& answer) {
    const json body = BodyOf(answer);
    return body.value(exchange::field::Message, body.value(exchange::field::Error, "answer " + std::to_string(answer.Status)));
}

// No answer, a server fault, or "come back later": the same request goes again after a wait.
bool Transient(const HttpAnswer& answer) {
    return answer.Status == 0 || answer.Status == 429 || answer.Status == 408 || answer.Status >= 500;
}

bool OkStatus(const HttpAnswer& answer) { return answer.Status == 200 || answer.Status == 201; }

bool SessionFrom(const HttpAnswer& answer, Session& session, std::string& refresh) {
    const json body = BodyOf(answer);
    if (!body.contains(exchange::field::Token) || !body[exchange::field::Token].is_string()) return false;
    session.Token = body[exchange::field::Token];
    refresh = body.value(exchange::field::Refresh, std::string());
    const json account = body.value(exchange::field::Account, json::object());
    session.AccountName = account.value(exchange::field::Name, std::string());
    session.AccountId = account.value(exchange::field::Id, int64_t{0});
    session.Guest = account.value(exchange::field::Guest, true);
    return true;
}

OnlineRow RowOf(const json& row) {
    OnlineRow out;
    out.Rank = row.value(exchange::field::Rank, int64_t{0});
    out.Account = row.value(exchange::field::Account, int64_t{0});
    out.Name = Latin1OfUtf8(row.value(exchange::field::Name, std::string()));
    out.Score = row.value(exchange::field::Score, int64_t{0});
    out.At = row.value(exchange::field::At, int64_t{0});
    out.Unverified = row.value(exchange::field::Unverified, false);
    return out;
}

// The thread's own memory: its session, its wait, what it already sent and the table's cursors.
struct WorkerState {
    Session session;
    Clock::time_point notBefore = Clock::now();
    int backoffMs = FirstBackoffMs;
    std::vector<std::string> sent;
    std::map<std::tuple<int, int, int>, std::string> cursors;
    bool idle = false;
    // The refresh token this run gave up (a log-out, a refusal): the file may hold it a while yet.
    std::string dropped;
};

void Report(const std::function<void(Answers&)>& change) {
    std::lock_guard<std::mutex> guard(Exchange.Lock);
    change(Exchange.Answer);
}

void Log(const std::string& line) {
    Report([&](Answers& a) { a.LogLines.push_back(line); });
}

void NoteReach(WorkerState& w, const HttpAnswer& answer) {
    const bool reached = answer.Status != 0;
    Report([&](Answers& a) {
        a.Reachable = reached;
        a.Tried = true;
    });
    if (!Transient(answer)) {
        w.backoffMs = FirstBackoffMs;
        return;
    }
    // Once a run of failures: a week offline must not fill the log.
    if (answer.Status == 0 && w.backoffMs == FirstBackoffMs) Log("\tScore server not reached: " + answer.Failure);
    const int wait = answer.RetryAfter > 0 ? answer.RetryAfter * 1000 : w.backoffMs;
    w.notBefore = Clock::now() + std::chrono::milliseconds(wait);
    w.backoffMs = std::min(LongestBackoffMs, w.backoffMs * 2);
}

void ShowSession(const Session& s) {
    Report([&](Answers& a) {
        a.AccountName = s.AccountName;
        a.AccountId = s.AccountId;
        a.Guest = s.Guest;
    });
}

// The login goes into the hiscore file's header; the thread uses it at once, as a refresh token
// is good for one use.
void KeepLogin(const std::string& user, const std::string& refresh) {
    std::lock_guard<std::mutex> guard(Exchange.Lock);
    Exchange.Answer.Login = std::make_pair(user, refresh);
    Exchange.Wish.User = user;
    Exchange.Wish.Credential = refresh;
    Exchange.Changed = true;
}

bool TokenKept(const std::string& credential) {
    return credential.size() == RefreshTokenLength && exchange::ValidToken(credential);
}

// Copies of the game share one login through the hiscore file's header: a refresh token is good
// for one use, so the one another copy refreshed last, if the file holds a newer one than this
// run, is the one to use. True when the file's replaced this run's.
bool TakeFileLogin(Wishes& wish, const std::string& dropped = "") {
    std::string user;
    std::string credential;
    if (!ReadFileLogin(user, credential) || user.empty() || !TokenKept(credential)) return false;
    if (user == wish.User && credential == wish.Credential) return false;
    if (credential == dropped) return false;
    wish.User = user;
    wish.Credential = credential;
    std::lock_guard<std::mutex> guard(Exchange.Lock);
    Exchange.Wish.User = user;
    Exchange.Wish.Credential = credential;
    Exchange.Changed = true;
    return true;
}

// A user with a refresh token refreshes; one with a password an older file kept logs in once;
// anyone else plays as this installation's guest.
bool OpenSession(WorkerState& w, Wishes& wish) {
    if (!w.session.Token.empty()) return true;
    HttpAnswer answer;
    std::string refresh;
    if (!wish.User.empty() && TokenKept(wish.Credential)) TakeFileLogin(wish);
    const bool tokenKept = TokenKept(wish.Credential);
    if (!wish.User.empty() && tokenKept) {
        answer = Call("POST", std::string(exchange::PathRefresh), {{exchange::field::Refresh, wish.Credential}}, "");
    } else if (!wish.User.empty() && !wish.Credential.empty()) {
        answer = Call("POST", std::string(exchange::PathLogin),
                      {{exchange::field::Name, wish.User}, {exchange::field::Password, wish.Credential}}, "");
    } else {
        answer = Call("POST", std::string(exchange::PathGuest), {{exchange::field::Installation, wish.Installation}}, "");
    }
    NoteReach(w, answer);
    if (OkStatus(answer) && SessionFrom(answer, w.session, refresh)) {
        if (!w.session.Guest) KeepLogin(w.session.AccountName, refresh);
        ShowSession(w.session);
        return true;
    }
    if (Transient(answer)) return false;
    if (wish.User.empty()) {
        Log("\tScore server refused the guest account: " + MessageOf(answer));
        w.notBefore = Clock::now() + std::chrono::milliseconds(LongestBackoffMs);
        return false;
    }
    w.notBefore = Clock::now();
    // Another copy refreshed the same token first: its newer one is tried at once.
    if (tokenKept && answer.Status == 401 && TakeFileLogin(wish)) return false;
    // A login the server no longer knows: the player plays as the guest until logging in again.
    Log("\tScore server login of " + wish.User + " refused: " + MessageOf(answer));
    w.dropped = wish.Credential;
    KeepLogin("", "");
    Report([&](Answers& a) { a.LoginResult = "Please log in again"; });
    return false;
}

void PostEntry(WorkerState& w, const OutboxEntry& e) {
    json body = {{exchange::field::Game, e.Game},   {exchange::field::Difficulty, e.Difficulty},
                 {exchange::field::Score, e.Score}, {exchange::field::PlayedMs, e.PlayedMs},
                 {exchange::field::Name, Utf8OfLatin1(e.Name.empty() ? std::string("Player") : e.Name)},
                 {exchange::field::Key, e.Key}};
    if (!e.Ticket.empty()) body[exchange::field::Ticket] = e.Ticket;
    Report([](Answers& a) { a.Sending = true; });
    const HttpAnswer answer = Call("POST", std::string(exchange::PathScores), body, w.session.Token);
    Report([](Answers& a) { a.Sending = false; });
    NoteReach(w, answer);
    if (answer.Status == 401) {
        w.session.Token.clear();
        return;
    }
    if (Transient(answer)) return;
    w.sent.push_back(e.Key);
    if (OkStatus(answer)) {
        Report([&](Answers& a) { a.Acknowledged.push_back(e.Key); });
        return;
    }
    Report([&](Answers& a) { a.Refused.emplace_back(e.Key, MessageOf(answer)); });
}

// True once the wish is answered, or refused for good.
bool FetchTable(WorkerState& w, const TableWish& t) {
    const std::string base = std::string(exchange::PathTables) + std::to_string(Identity().WeekNumber) + "/" +
                             std::to_string(t.Difficulty) + "/" +
                             std::string(exchange::PeriodNames[static_cast<int>(t.Period)]);
    std::string query = "?limit=" + std::to_string(TableRows);
    if (t.Page > 0) {
        const auto cursor = w.cursors.find({t.Difficulty, static_cast<int>(t.Period), t.Page});
        if (cursor != w.cursors.end()) query += "&after=" + cursor->second;
    }
    const HttpAnswer page = Call("GET", base + query, nullptr, "");
    NoteReach(w, page);
    if (page.Status == 401) w.session.Token.clear();
    if (!OkStatus(page)) return !Transient(page);
    OnlineTable table;
    table.Difficulty = t.Difficulty;
    table.Period = t.Period;
    table.Page = t.Page;
    table.Loaded = true;
    const json body = BodyOf(page);
    for (const json& row : body.value(exchange::field::Rows, json::array())) table.Rows.push_back(RowOf(row));
    if (body.contains(exchange::field::Next) && body[exchange::field::Next].is_string()) {
        table.HasNext = true;
        w.cursors[{t.Difficulty, static_cast<int>(t.Period), t.Page + 1}] = body[exchange::field::Next];
    }
    if (w.session.AccountId != 0) {
        const HttpAnswer around =
            Call("GET", base + "/around/" + std::to_string(w.session.AccountId) + "?rows=0", nullptr, "");
        const json best = BodyOf(around).value(exchange::field::Best, json());
        if (OkStatus(around) && best.is_object()) table.Own = RowOf(best);
    }
    Report([&](Answers& a) { a.Table = table; });
    return true;
}

void LogIn(WorkerState& w, const LoginWish& login) {
    const json body = {{exchange::field::Name, login.Name}, {exchange::field::Password, login.Password}};
    // Registering from the guest's session takes the guest's games along.
    const std::string bearer = w.session.Guest ? w.session.Token : "";
    const HttpAnswer answer =
        Call("POST", std::string(login.Registering ? exchange::PathRegister : exchange::PathLogin), body, bearer);
    NoteReach(w, answer);
    Session session;
    std::string refresh;
    if (OkStatus(answer) && SessionFrom(answer, session, refresh)) {
        w.session = session;
        w.cursors.clear();
        KeepLogin(session.AccountName, refresh);
        ShowSession(session);
        Report([&](Answers& a) { a.LoginResult = "Logged in as " + Latin1OfUtf8(session.AccountName); });
        return;
    }
    const std::string why = answer.Status == 0 ? "Could not reach the score server" : MessageOf(answer);
    Report([&](Answers& a) { a.LoginResult = why; });
}

void LogOut(WorkerState& w, const Wishes& wish) {
    if (!w.session.Guest && !w.session.Token.empty()) Call("POST", std::string(exchange::PathLogout), json::object(), w.session.Token);
    w.session = Session{};
    w.dropped = wish.Credential;
    KeepLogin("", "");
    Report([](Answers& a) { a.LoginResult = "Logged out"; });
}

// Waits for the backoff to pass, or for a new wish when there is nothing to do; a stop or a wish
// of the player's cuts a backoff short.
bool WaitForTurn(WorkerState& w, Wishes& wish) {
    std::unique_lock<std::mutex> guard(Exchange.Lock);
    const auto woken = [] { return Exchange.Wish.Stop || Exchange.Changed; };
    WaitForWish(guard, w.idle ? nullptr : &w.notBefore, woken);
    if (Exchange.Wish.Stop) return false;
    Exchange.Changed = false;
    w.idle = false;
    wish = Exchange.Wish;
    Exchange.Wish.Login.reset();
    Exchange.Wish.LogOut = false;
    return true;
}

void Rest(WorkerState& w) { w.idle = Clock::now() >= w.notBefore; }

void AskTicket(WorkerState& w, int difficulty) {
    const HttpAnswer answer = Call("POST", std::string(exchange::PathRuns),
                                   {{exchange::field::Game, Identity().WeekNumber}, {exchange::field::Difficulty, difficulty}},
                                   w.session.Token);
    NoteReach(w, answer);
    if (answer.Status == 401) w.session.Token.clear();
    if (Transient(answer) || answer.Status == 401) return;
    const std::string ticket = BodyOf(answer).value(exchange::field::Ticket, std::string());
    std::lock_guard<std::mutex> guard(Exchange.Lock);
    Exchange.Answer.Ticket = ticket;
    if (Exchange.Wish.TicketFor == difficulty) Exchange.Wish.TicketFor.reset();
}

// The wish is let go once answered, unless the panel asked for another page meanwhile.
void TryTable(WorkerState& w, const TableWish& t) {
    const Clock::time_point backoff = w.notBefore;
    const bool done = FetchTable(w, t);
    // A table fetched between two refused sessions leaves their backoff as it was.
    w.notBefore = std::max(w.notBefore, backoff);
    if (!done) return;
    std::lock_guard<std::mutex> guard(Exchange.Lock);
    const std::optional<TableWish>& now = Exchange.Wish.Table;
    if (now && now->Page == t.Page && now->Period == t.Period && now->Difficulty == t.Difficulty) {
        Exchange.Wish.Table.reset();
    }
}

// Before a game's ticket, a guest session gives way to a login another copy made since, so the
// game goes to the account. A game already under way keeps the guest's ticket it was given.
bool GuestGivesWay(WorkerState& w, Wishes& wish) {
    if (!w.session.Guest || !wish.TicketFor || !TakeFileLogin(wish, w.dropped)) return false;
    w.session = Session{};
    return true;
}

// One request a turn, the most urgent first, so a stop is never kept waiting behind a queue.
void Work() {
    WorkerState w;
    Wishes wish;
    while (WaitForTurn(w, wish)) {
        if (wish.LogOut) {
            LogOut(w, wish);
        } else if (wish.Login) {
            LogIn(w, *wish.Login);
        } else if (!OpenSession(w, wish)) {
            // The tables need no account: a server that refuses the session still shows them.
            if (wish.Table) TryTable(w, *wish.Table);
            Rest(w);
            continue;
        } else if (GuestGivesWay(w, wish)) {
            // The next turn opens the account's session.
        } else if (wish.TicketFor) {
            AskTicket(w, *wish.TicketFor);
        } else if (const auto next = std::find_if(wish.Ready.begin(), wish.Ready.end(), [&](const OutboxEntry& e) {
                       return std::find(w.sent.begin(), w.sent.end(), e.Key) == w.sent.end();
                   });
                   next != wish.Ready.end()) {
            PostEntry(w, *next);
        } else if (wish.Table) {
            TryTable(w, *wish.Table);
        } else {
            w.idle = true;
            continue;
        }
        // Something was done: look again at once, unless a backoff now holds.
        {
            std::lock_guard<std::mutex> guard(Exchange.Lock);
            if (Clock::now() >= w.notBefore) Exchange.Changed = true;
        }
    }
}

// ---- The frame thread's side ----

template <typename Change>
void Ask(Change change) {
    {
        std::lock_guard<std::mutex> guard(Exchange.Lock);
        change(Exchange.Wish);
        Exchange.Changed = true;
    }
    WakeWorker();
}

void HandOverOutbox() {
    std::vector<OutboxEntry> ready;
    for (const OutboxEntry& e : Outbox.Entries)
        if (e.Ready) ready.push_back(e);
    Ask([&](Wishes& w) {
        w.Ready = ready;
        w.Installation = Outbox.Installation;
    });
}

bool Loopback(const std::string& host) {
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) == 1) return (ntohl(address.s_addr) >> 24) == 127;
    return host == "localhost" || host == "[::1]";
}

std::string HostOf(const std::string& url) {
    const size_t start = url.find("://") + 3;
    std::string host = url.substr(start, url.find('/', start) - start);
    if (host.starts_with("[")) return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.find(':'));
}

std::string Trimmed(std::string url) {
    while (url.ends_with("/")) url.pop_back();
    return url;
}

}  // namespace

OnlineConfig ReadOnlineConfig(const std::string& serverUrl) {
    OnlineConfig config;
    std::string plainHttpServer;
    TextFile file = FileTypeOf(ConfigFile) == 1 ? OpenRead(ConfigFile) : nullptr;
    while (file && !Eof(file)) {
        const std::string line = ReadLine(file);
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (key == "ScoreServer") config.ServerUrl = value;
        if (key == "CertificateAuthority") config.CaFile = value;
        if (key == "PlainHttpServer") plainHttpServer = value;
    }
    if (file) Close(file);
    if (!serverUrl.empty()) config.ServerUrl = serverUrl;
    config.AllowPlainHttp = !plainHttpServer.empty() && Trimmed(plainHttpServer) == Trimmed(config.ServerUrl);
    return config;
}

std::string OnlineRefusal(const OnlineConfig& config) {
    const std::string& url = config.ServerUrl;
    if (url.starts_with("https://")) return "";
    if (!url.starts_with("http://")) return "the address is neither https:// nor http://";
    if (Loopback(HostOf(url)) || config.AllowPlainHttp) return "";
    return "plain HTTP is used only on this machine, or where online.ini allows it for this server";
}

bool StartOnline(const OnlineConfig& config) {
    if (config.ServerUrl.empty() || OnlineOn()) return false;
    const std::string refusal = OnlineRefusal(config);
    if (!refusal.empty()) {
        LogLine("\tScore server " + config.ServerUrl + " not used: " + refusal);
        return false;
    }
    Exchange.Config = config;
    Exchange.Config.ServerUrl = Trimmed(config.ServerUrl);
    Exchange.Wish = Wishes{};
    Exchange.Answer = Answers{};
    Exchange.Ticket.clear();
    Exchange.Unnamed.clear();
    Online = OnlineView{};
    Online.On = true;
    Outbox = OutboxState{};
    LoadOutbox();
    // A game whose name was being typed when its run ended goes with the name it had.
    for (OutboxEntry& e : Outbox.Entries) e.Ready = true;
    SaveOutbox();
    Exchange.Wish.User = Hiscores.OnlineUser;
    Exchange.Wish.Credential = Hiscores.OnlinePassword;
    HandOverOutbox();
    StartHttp();
    Exchange.NetworkStarts += 1;
    LogLine("\tScore server: " + Exchange.Config.ServerUrl);
    StartWorker(Work);
    return true;
}

void StopOnline() {
    if (!OnlineOn()) return;
    Ask([](Wishes& w) { w.Stop = true; });
    // A request hanging on a dead server must not hold the program's end.
    AbandonHttp();
    JoinWorker();
    PumpOnline();
    StopHttp();
    Online.On = false;
}

bool OnlineOn() { return Online.On; }

int OnlineNetworkStarts() { return Exchange.NetworkStarts; }

void PumpOnline() {
    if (!OnlineOn()) return;
    LendTurn();
    Answers answer;
    {
        std::lock_guard<std::mutex> guard(Exchange.Lock);
        answer = Exchange.Answer;
        Exchange.Answer.Acknowledged.clear();
        Exchange.Answer.Refused.clear();
        Exchange.Answer.Ticket.reset();
        Exchange.Answer.Login.reset();
        Exchange.Answer.Table.reset();
        Exchange.Answer.LoginResult.reset();
        Exchange.Answer.LogLines.clear();
    }
    for (const std::string& line : answer.LogLines) LogLine(line);
    Online.AccountName = Latin1OfUtf8(answer.AccountName);
    Online.AccountId = answer.AccountId;
    Online.Guest = answer.Guest;
    Online.Reachable = answer.Reachable;
    Online.Sending = answer.Sending;
    Exchange.Tried = answer.Tried;
    if (answer.Ticket) Exchange.Ticket = *answer.Ticket;
    if (answer.Table) Online.Table = *answer.Table;
    if (answer.LoginResult) {
        Online.LoginResult = *answer.LoginResult;
        Online.LoginBusy = false;
    }
    if (answer.Login) {
        Hiscores.OnlineUser = answer.Login->first;
        Hiscores.OnlinePassword = answer.Login->second;
        Hiscores.HeaderChangedUnsaved = true;
        SaveHiscores();
    }
    for (const auto& [key, why] : answer.Refused) {
        LogLine("\tScore server refused a game for good: " + why);
        AddMessage("Score not posted: " + why, 1);
    }
    const bool changed = !answer.Acknowledged.empty() || !answer.Refused.empty();
    for (const std::string& key : answer.Acknowledged) RemoveFromOutbox(key);
    for (const auto& refused : answer.Refused) RemoveFromOutbox(refused.first);
    if (changed) {
        HandOverOutbox();
        // The table now holds the game.
        if (Online.Table.Loaded) RequestOnlineTable(Online.Table.Difficulty, Online.Table.Period, Online.Table.Page);
    }
    Online.Waiting = static_cast<int32_t>(Outbox.Entries.size());
}

void OnlineGameStarted(int difficulty) {
    if (!OnlineOn()) return;
    Exchange.Ticket.clear();
    Ask([&](Wishes& w) { w.TicketFor = difficulty; });
}

bool OnlineTicketHeld() { return !Exchange.Ticket.empty(); }

void OnlineGameFinished(int64_t score, int difficulty, int64_t playedMs, const std::string& name) {
    if (!OnlineOn()) return;
    PumpOnline();
    OutboxEntry entry;
    entry.Key = MakeOutboxKey(KeyLength);
    entry.Ticket = Exchange.Ticket;
    entry.Game = Identity().WeekNumber;
    entry.Difficulty = difficulty;
    entry.Score = score;
    entry.PlayedMs = playedMs;
    entry.At = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    entry.Name = name;
    entry.Ready = false;
    Exchange.Ticket.clear();
    Exchange.Unnamed = entry.Key;
    Ask([](Wishes& w) { w.TicketFor.reset(); });
    AddToOutbox(entry);
    HandOverOutbox();
    Online.Waiting = static_cast<int32_t>(Outbox.Entries.size());
}

void OnlineNameConfirmed(const std::string& name) {
    if (!OnlineOn() || Exchange.Unnamed.empty()) return;
    for (OutboxEntry& e : Outbox.Entries) {
        if (e.Key != Exchange.Unnamed) continue;
        e.Name = name;
        e.Ready = true;
    }
    Exchange.Unnamed.clear();
    SaveOutbox();
    HandOverOutbox();
}

void RequestOnlineTable(int difficulty, OnlinePeriod period, int page) {
    if (!OnlineOn()) return;
    Ask([&](Wishes& w) { w.Table = TableWish{difficulty, period, std::max(0, page)}; });
}

void OnlineLogIn(const std::string& name, const std::string& password, bool registering) {
    if (!OnlineOn()) return;
    Online.LoginBusy = true;
    Online.LoginResult.clear();
    Ask([&](Wishes& w) { w.Login = LoginWish{Utf8OfLatin1(name), Utf8OfLatin1(password), registering}; });
}

void OnlineLogOut() {
    if (!OnlineOn()) return;
    Ask([](Wishes& w) { w.LogOut = true; });
}

std::string OnlineStatusText() {
    if (!OnlineOn()) return "";
    const int waiting = Online.Waiting;
    const std::string games = std::to_string(waiting) + (waiting == 1 ? " game waiting" : " games waiting");
    if (Online.Sending) return "Sending...";
    if (Exchange.Tried && !Online.Reachable) return waiting > 0 ? "Offline: " + games : "Could not reach the score server";
    if (waiting > 0) return games;
    if (Online.AccountName.empty()) return Online.Reachable ? "The score server is busy: trying again" : "Connecting...";
    return "Connected to the score server";
}

}  // namespace fw

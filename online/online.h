// The score exchange's client: a game's finished games posted to its score server, the world
// table fetched, the player logged in. All network work runs beside the frames (a thread of its
// own; in the browser, a fiber that waits for the page's fetch); the frame thread only hands over
// wishes and takes the answers, once a frame, in PumpOnline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fw {

// Which server, from `--score-server URL` or the game folder's "online.ini".
struct OnlineConfig {
    std::string ServerUrl;
    // A certificate authority to trust besides the system's (a server with a certificate of its own).
    std::string CaFile;
    // Plain HTTP to a server not on this machine, allowed by the player for the server named.
    bool AllowPlainHttp = false;
};

enum class OnlinePeriod { All = 0, Week = 1, Today = 2 };

struct OnlineRow {
    int64_t Rank = 0;
    int64_t Account = 0;
    std::string Name;  // Latin-1
    int64_t Score = 0;
    int64_t At = 0;    // milliseconds since 1970
    bool Unverified = false;
};

// One page of the world table, as the panel shows it.
struct OnlineTable {
    int32_t Difficulty = -1;
    OnlinePeriod Period = OnlinePeriod::All;
    int32_t Page = 0;
    std::vector<OnlineRow> Rows;
    std::optional<OnlineRow> Own;
    bool HasNext = false;
    bool Loaded = false;
};

struct OnlineView {
    bool On = false;
    // The account shown: a user name, or the guest's.
    std::string AccountName;
    int64_t AccountId = 0;
    bool Guest = true;
    bool Reachable = false;
    bool Sending = false;
    int32_t Waiting = 0;
    OnlineTable Table;
    // The answer to the last log-in or registration, for the form.
    std::string LoginResult;
    bool LoginBusy = false;
};
extern OnlineView Online;

// "online.ini" in the current folder (the game folder); a server given (--score-server) replaces
// the file's. No server when neither names one.
OnlineConfig ReadOnlineConfig(const std::string& serverUrl = "");
// Why a server may not be used ("" when it may): plain HTTP only to this machine or when allowed.
std::string OnlineRefusal(const OnlineConfig& config);
// Starts the exchange for this run (the game folder current); false, logged, when it cannot. With
// no server nothing runs: no thread, no network library.
bool StartOnline(const OnlineConfig& config);
// Lets the thread go; waits at most for the request in flight to time out.
void StopOnline();
bool OnlineOn();
// Once a frame: takes the thread's answers, keeps the outbox file and the login up to date.
void PumpOnline();

// The game flow's calls.
void OnlineGameStarted(int difficulty);
// Whether the game being played holds its ticket, so its score counts as verified.
bool OnlineTicketHeld();
// At the moment the game is saved locally; its name is the one standing.
void OnlineGameFinished(int64_t score, int difficulty, int64_t playedMs, const std::string& name);
// The name entry is over: the game waiting goes with the name confirmed.
void OnlineNameConfirmed(const std::string& name);

// The panel's wishes.
void RequestOnlineTable(int difficulty, OnlinePeriod period, int page);
void OnlineLogIn(const std::string& name, const std::string& password, bool registering);
void OnlineLogOut();
// The status line: "Offline: 2 games waiting", "Sending…", "Could not reach the score server".
std::string OnlineStatusText();
// How many times this run set up the network library (0 with no server named).
int OnlineNetworkStarts();

}  // namespace fw

// The browser build: the page's fetch is not wired to the exchange yet, so a browser game runs as
// one with no score server named. Every call is the switched-off one.
#include "online/online.h"

namespace fw {

OnlineView Online;

OnlineConfig ReadOnlineConfig(const std::string&) { return {}; }
std::string OnlineRefusal(const OnlineConfig&) { return "the browser build has no score exchange"; }
bool StartOnline(const OnlineConfig&) { return false; }
void StopOnline() {}
bool OnlineOn() { return false; }
void PumpOnline() {}
void OnlineGameStarted(int) {}
bool OnlineTicketHeld() { return false; }
void OnlineGameFinished(int64_t, int, int64_t, const std::string&) {}
void OnlineNameConfirmed(const std::string&) {}
void RequestOnlineTable(int, OnlinePeriod, int) {}
void OnlineLogIn(const std::string&, const std::string&, bool) {}
void OnlineLogOut() {}
std::string OnlineStatusText() { return ""; }
int OnlineNetworkStarts() { return 0; }

}  // namespace fw

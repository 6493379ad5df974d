// How the program ends in a browser: there are no quit signals and no display server to lose.
// The tab closing is the page's business (page.js keeps what was saved); the program itself ends
// by unwinding to main, after which the page shows that the game has ended.
#include <unistd.h>

#include "platform/system/system.h"

namespace fw {

namespace {
struct EndingState {
    void (*displayLost)() = nullptr;
};
EndingState Ending;
}  // namespace

void CatchQuitSignals() {}
void ReleaseQuitSignals() {}
void WatchDisplayServer() {}
void StopWatchingDisplayServer() {}
void WatchWindow(SDL_Window*) {}
bool WaylandWindow(SDL_Window*) { return false; }
bool DisplayServerGone() { return false; }
bool WaylandWithoutASeat() { return false; }
int QuitSignal() { return 0; }
void SetDisplayLostHandler(void (*handler)()) { Ending.displayLost = handler; }

void EndForLostDisplay() {
    if (Ending.displayLost) Ending.displayLost();
    _exit(0);
}

}  // namespace fw

// The online panel: the score server's world table for a difficulty, the player's own row and
// rank, the period and the page, a status line, and logging in, registering and out. Drawn where
// the game places it, like the hiscore panel; nothing of it runs while the exchange is off.
#pragma once

#include <cstdint>

#include "online/online.h"

namespace fw {

struct OnlinePanelState {
    OnlinePeriod Period = OnlinePeriod::All;
    int32_t Page = 0;
    // Once a choice was clicked, until the button is let go.
    int32_t ClickLatch = 0;
};
extern OnlinePanelState OnlinePanel;

// Draws and handles one frame of the panel at x panelX, panelW wide, for the difficulty given.
void DrawOnlinePanel(int panelX, int panelW, int difficulty);
// Runs the log-in (or registration) form in frames of its own until it is sent or left; the
// password is shown as dots. The answer comes later, on the panel's status line.
void EnterOnlineLogin(bool registering);

}  // namespace fw

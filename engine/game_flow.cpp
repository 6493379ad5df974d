#include "engine/game_flow.h"

#include "engine/frame.h"
#include "engine/hiscore_panel.h"
#include "engine/name_entry.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "scores/records.h"

GameFlowState GameFlow;

void BeginGame() {
    Frame.PlayState = GamePlaying;
    Frame.GameStartMillis = static_cast<int32_t>(Millis());
}

void EndGame(bool quit) {
    Frame.PlayState = NoGame;
    EnterName();
    AddScore(quit);
    HiscorePanel.GraphScroll = 0;
    HiscorePanel.SelectedIndex = 0;
    GameFlow.EscapeLatch = 1;
}

bool EscapeLeavesTitle() {
    if (!KeyHeld(KeyEscape)) {
        GameFlow.EscapeLatch = 0;
        return false;
    }
    return GameFlow.EscapeLatch == 0;
}

#include "engine/game_flow.h"

#include "engine/frame.h"
#include "engine/hiscore_panel.h"
#include "engine/name_entry.h"
#include "core/game_values.h"
#include "online/online.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "scores/records.h"

namespace fw {

GameFlowState GameFlow;

void BeginGame() {
    Frame.PlayState = GamePlaying;
    Frame.GameStartMillis = static_cast<int32_t>(Millis());
    OnlineGameStarted(Game.CurrentGameMode);
}

// What the player sees keeps its order (the last frame, the name entry, then the table with the
// game): the table is not drawn until the entry is over, and the record's name and time then are
// those a record added after the entry would have.
void EndGame(bool quit, int holdMillis) {
    Frame.PlayState = NoGame;
    GameFlow.FinishedGame = AddScore(quit);
    OnlineGameFinished(Game.CurrentScore, Game.CurrentGameMode, static_cast<int32_t>(Millis()) - Frame.GameStartMillis,
                       Hiscores.PlayerName);
    if (holdMillis > 0) Sleep(holdMillis);
    EnterName();
    ConfirmScore(GameFlow.FinishedGame);
    OnlineNameConfirmed(Hiscores.PlayerName);
    GameFlow.FinishedGame = nullptr;
    HiscorePanel.GraphScroll = 0;
    HiscorePanel.SelectedIndex = 0;
    GameFlow.EscapeLatch = 1;
}

void NameFinishedGameSoFar() {
    if (GameFlow.FinishedGame) GameFlow.FinishedGame->Name = Hiscores.PlayerName;
}

bool EscapeLeavesTitle() {
    if (!KeyHeld(KeyEscape)) {
        GameFlow.EscapeLatch = 0;
        return false;
    }
    return GameFlow.EscapeLatch == 0;
}

}  // namespace fw

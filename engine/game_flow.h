// A game's way in and out, the same for every game on the framework: the play state the frame
// cycle pauses by, the name entry and the new hiscore record after a game, and Escape on the
// title screen, which leaves the program but never for a press that ended a game.
#pragma once

#include <cstdint>

#include "scores/records.h"

namespace fw {

struct GameFlowState {
    // Escape leaves the title screen only once it has been let go since a game ended (the pause
    // menu's Quit is left with Escape held).
    int32_t EscapeLatch = 0;
    // The record of the game just ended, already in the table and the file, while its name is
    // typed; empty otherwise.
    ScoresRef FinishedGame;
};
extern GameFlowState GameFlow;

// At the click that starts a game: the game runs (Escape pauses it) and its clock starts.
void BeginGame();
// After a game's last frame: the game no longer runs; its last frame stays on screen for
// holdMillis ("Game Over"); the player confirms or types the name; the game is in the hiscore
// table and saved with it (quit: left through the pause menu); the hiscore panel shows it from
// the start of its graph, and Escape waits to be let go. The record is added and saved as the
// game ends, with the name as it stands, and takes the confirmed name and the time of the
// confirmation once the entry is over: any way out before that keeps the game.
void EndGame(bool quit, int holdMillis = 0);
// A way out during the name entry: the finished game's record takes the name typed so far.
void NameFinishedGameSoFar();
// Once a title frame, after its FinishFrame: true when the player leaves the program with Escape.
bool EscapeLeavesTitle();

}  // namespace fw

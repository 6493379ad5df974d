// A game's way in and out, the same for every game on the framework: the play state the frame
// cycle pauses by, the name entry and the new hiscore record after a game, and Escape on the
// title screen, which leaves the program but never for a press that ended a game.
#pragma once

#include <cstdint>

struct GameFlowState {
    // Escape leaves the title screen only once it has been let go since a game ended (the pause
    // menu's Quit is left with Escape held).
    int32_t EscapeLatch = 0;
};
extern GameFlowState GameFlow;

// At the click that starts a game: the game runs (Escape pauses it) and its clock starts.
void BeginGame();
// After a game's last frame: the game no longer runs, the player confirms or types the name, the
// game goes into the hiscore table and is saved (quit: left through the pause menu), the hiscore
// panel shows it from the start of its graph, and Escape waits to be let go.
void EndGame(bool quit);
// Once a title frame, after its FinishFrame: true when the player leaves the program with Escape.
bool EscapeLeavesTitle();

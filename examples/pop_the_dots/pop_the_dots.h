// Pop the Dots: the smallest whole game on the framework, kept as the example of how one is made.
// A dot sits somewhere on the screen; click it, and it moves on; the dots popped in ten seconds
// are the score, which goes into the framework's hiscore table after the name entry.
#pragma once

#include <cstdint>

#include <fribbleworks/framework.h>

struct PopTheDotsState {
    // The game in progress.
    int32_t TimeLeft = 0;  // frames
    int32_t DotX = 0;      // logical units
    int32_t DotY = 0;
    int32_t EndCode = 0;  // 0 playing, 1 time ran out, PauseQuitGame quit from the pause menu
    // A click counts once, and only after the button was let go.
    int32_t ClickLatch = 1;
    // The title's tune starts on the next title frame: at the first, and after each game.
    int32_t TuneDue = 1;
    // The side panel shows the world table in place of the local one (with a score server named).
    bool ShowOnline = false;
};
extern PopTheDotsState Dots;

// Who the game is: number 42, so its files live in "Files/042/".
fw::GameIdentity PopTheDots();
// One frame of the start screen, the framework's title loop step: 1 when the player leaves.
int DotsTitleFrame();
// One game, from the click on the start screen to the new hiscore record.
void PlayDots();

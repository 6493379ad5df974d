// The title screen: scenery, side panel with the hiscores and About page, difficulty, start.
#pragma once

#include <cstdint>

struct TitleScreenState {
    int32_t SelectedTab = 0;  // 0 Hiscores, 1 About, 2 Online (only while the score exchange is on)
    int32_t SlideIn = 32;
    int32_t ClickLatch = 0;
    int32_t StartLatch = 0;
    int32_t StartHeld = 0;
    // Scale of the scenery sprites, set by the title screen and the play loop.
    float BackdropScale = 24;
};
extern TitleScreenState Title;

int TitleFrame();
void DrawScenery(int shift);

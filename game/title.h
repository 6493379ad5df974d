// The title screen: scenery, side panel with the hiscores and About page, difficulty, start.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct TitleScreenState {
    int32_t SelectedTab = 0;  // 0 Hiscores, 1 About
    int32_t SlideIn = 32;
    int32_t ClickLatch = 0;
    int32_t StartLatch = 0;
    int32_t StartHeld = 0;
    int32_t EscapeLatch = 0;
};
extern TitleScreenState Title;

struct AboutText {
    std::array<std::string, 100> AboutLines{};
    int32_t AboutCount = 1;
};
extern AboutText About;

void FillAboutLines();
int TitleFrame();
void DrawScenery(int shift);

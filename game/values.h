// Values the framework fixes at start-up and the shared values of the game in progress.
#pragma once

#include <array>
#include <cstdint>

struct GameValues {
    // Framework values this game fixes at start-up.
    int32_t MouseControl = 0;
    int32_t ControlPlayers = 0;
    int32_t BadgeSlots = 0;
    // The game in progress.
    int32_t CurrentGameMode = 0;  // 0 "Easy", 1 "Harder", 2 "Really Hard"
    int32_t CurrentLevel = 0;
    int32_t CurrentGameFlags = 0;
    int32_t CurrentScore = 0;
    int32_t CurrentBadges = 0;
    std::array<int32_t, 31> CurrentBest{};
    // Scale of the scenery sprites, set by the title screen and the play loop.
    float BackdropScale = 24;
};
extern GameValues Game;

// The values the framework and the game share: the framework values the game fixes at start-up
// (from its identity), and the game in progress, which the hiscore table stores with every record
// and whose difficulty, level and flags pick the hiscores shown. The game reads and writes them.
#pragma once

#include <array>
#include <cstdint>

namespace fw {

struct GameValues {
    // Framework values the game fixes at start-up.
    int32_t MouseControl = 0;
    int32_t ControlPlayers = 0;
    int32_t BadgeSlots = 0;
    // The game in progress.
    int32_t CurrentGameMode = 0;  // the difficulty, numbered by the game
    int32_t CurrentLevel = 0;
    int32_t CurrentGameFlags = 0;
    int32_t CurrentScore = 0;
    int32_t CurrentBadges = 0;
    std::array<int32_t, 31> CurrentBest{};  // entries 1-30
};
extern GameValues Game;

}  // namespace fw

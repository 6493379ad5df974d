// A small headless display, 160 x 120 pixels under the 1280 x 960 logical screen (8 units a
// pixel), for the tests that drive the title screen and the play loop, with the game's state
// reset before every test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/headless.h"

namespace fw {

class GameScreenTest : public ::testing::Test {
protected:
    // A finished game saves the hiscore file: each test in a folder of its own.
    ScratchFolder scratch;
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;
};

// The game's effects 2, 3 and 98 loaded from the staged asset pack, each a sound of its own, so a
// test hears which one plays.
void LoadGameEffects();
struct PlayedEffect {
    int number = 0;
    float rate = 0;
    bool operator==(const PlayedEffect&) const = default;
};
// The effects started since the ring was reset, in order.
std::vector<PlayedEffect> EffectsPlayed();

}  // namespace fw

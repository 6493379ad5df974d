// The main of the tests of the game: as the game's own does, it hands the framework the game's
// identity before anything runs, so every test meets the framework as the game leaves it.
#include <gtest/gtest.h>

#include "core/game_identity.h"
#include "game/identity.h"

using namespace fw;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    SetGameIdentity(TippyToppyBlasty());
    return RUN_ALL_TESTS();
}

#include "tests/support/game_screen.h"

#include "engine/draw.h"
#include "engine/game_values.h"
#include "game/play.h"
#include "game/title.h"
#include "platform/platform.h"
#include "platform/rig.h"
#include "tests/support/headless.h"

void GameScreenTest::SetUpTestSuite() { ASSERT_TRUE(OpenSuiteDisplay(160, 120)); }

void GameScreenTest::TearDownTestSuite() { CloseSuiteDisplay(); }

void GameScreenTest::SetUp() {
    RigSetFlipHook(nullptr);
    RigSetSleepHook(nullptr);
    RigReleaseAll();
    ClearInput();
    ResetFramework();
    Title = {};
    Play = {};
    Game.MouseControl = 1;
    Draw.DrawLimit[MainSprites] = 50000;
}

void GameScreenTest::TearDown() {
    RigSetFlipHook(nullptr);
    RigSetSleepHook(nullptr);
    RigReleaseAll();
}

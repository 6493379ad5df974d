#include "engine/game_values.h"
#include "tests/support/game_screen.h"

#include "config/settings.h"
#include "config/settings_menu.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "game/play.h"
#include "game/title.h"
#include "platform/platform.h"
#include "platform/rig.h"
#include "scores/panel.h"
#include "scores/records.h"

void GameScreenTest::SetUpTestSuite() {
    RigUseHeadless(true);
    RigUseVirtualClock(true);
    ASSERT_TRUE(InitPlatform());
    RigSetVsync(false);
    ASSERT_TRUE(OpenDisplay(160, 120, 0, 60));
    SetLogicalResolution(1280, 960);
}

void GameScreenTest::TearDownTestSuite() {
    CloseDisplay();
    ShutdownPlatform();
}

void GameScreenTest::SetUp() {
    RigSetFlipHook(nullptr);
    RigSetSleepHook(nullptr);
    RigReleaseAll();
    ClearInput();
    CreateSettingsTables();
    Title = {};
    Play = {};
    Game = {};
    Game.MouseControl = 1;
    Frame = {};
    Display = {};
    Panel = {};
    Draw = {};
    Draw.DrawLimit[MainSprites] = 50000;
    HiscorePanel = {};
    Hiscores.LocalScores.clear();
}

void GameScreenTest::TearDown() {
    RigSetFlipHook(nullptr);
    RigSetSleepHook(nullptr);
    RigReleaseAll();
}

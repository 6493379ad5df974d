// The identity a game hands the framework: what the framework makes of it, and the loud stop
// where it is needed and was never handed over.
#include <gtest/gtest.h>

#include <string>

#include "core/game_identity.h"
#include "engine/screenshot.h"
#include "engine/startup.h"
#include "game/identity.h"
#include "scores/records.h"

using namespace fw;

namespace {

GameIdentity Named(int number, const std::string& line1, const std::string& line2) {
    GameIdentity game;
    game.WeekNumber = number;
    game.TitleLine1 = line1;
    game.TitleLine2 = line2;
    return game;
}

class HandedIdentity : public ::testing::Test {
protected:
    void TearDown() override { SetGameIdentity(TippyToppyBlasty()); }
};

TEST_F(HandedIdentity, WindowTitleGameFolderAndScreenshotNamesComeFromIt) {
    const struct {
        GameIdentity game;
        std::string windowTitle;
        std::string folder;
        std::string screenshot;
    } cases[] = {
        {TippyToppyBlasty(), "#285 : Tippy Toppy Blasty", "285/",
         "Tippy Toppy Blasty (Screenshot_09 Dec 2012_160507).png"},
        {Named(42, "Pop the", "Dots"), "#42 : Pop the Dots", "042/",
         "Pop the Dots (Screenshot_09 Dec 2012_160507).png"},
        {Named(7, "Mr. No.7:", "Returns"), "#7 : Mr. No.7: Returns", "007/",
         "Mr No7 Returns (Screenshot_09 Dec 2012_160507).png"},
        {Named(999, "Last", ""), "#999 : Last ", "999/", "Last  (Screenshot_09 Dec 2012_160507).png"},
    };
    for (const auto& c : cases) {
        SetGameIdentity(c.game);
        EXPECT_EQ(WindowTitle(), c.windowTitle);
        EXPECT_EQ(GameFolder(), c.folder);
        EXPECT_EQ(ScreenshotFileName("09 Dec 2012", "16:05:07"), c.screenshot);
    }
}

using HandedIdentityDeathTest = HandedIdentity;

// Going on without an identity would build a key for no game, read a real player's hiscore file
// as damaged and lose it at the next save.
TEST_F(HandedIdentityDeathTest, WithoutOneTheFrameworkStopsWhereItIsNeeded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const GameIdentity incomplete[] = {
        GameIdentity{},
        Named(0, "Tippy Toppy", "Blasty"),
        Named(1000, "Tippy Toppy", "Blasty"),
        Named(-285, "Tippy Toppy", "Blasty"),
        Named(285, "", "Blasty"),
    };
    for (const GameIdentity& game : incomplete) {
        SCOPED_TRACE(game.WeekNumber);
        EXPECT_DEATH(
            {
                SetGameIdentity(game);
                BuildScrambleKey();
            },
            "No game identity");
        EXPECT_DEATH(
            {
                SetGameIdentity(game);
                Hiscores = {};
                Scramble("1234|Ann", "");
            },
            "No game identity");
    }
    EXPECT_DEATH(
        {
            SetGameIdentity({});
            StartUp();
        },
        "No game identity");
    EXPECT_DEATH(
        {
            SetGameIdentity({});
            GameFolder();
        },
        "No game identity");
}

}  // namespace

// The example game, Pop the Dots, played headless from start-up to the exit screen by its own
// scripted player, on the framework as it is: its own number, title and folder, a game recorded in
// the framework's hiscore table after the name entry, and nothing of the tests' game touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/game_identity.h"
#include "engine/startup.h"
#include "examples/pop_the_dots/player.h"
#include "examples/pop_the_dots/pop_the_dots.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "scores/records.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"
#include "tests/support/test_identity.h"

using namespace fw;

namespace {

namespace fs = std::filesystem;

constexpr int Pops = 5;

class PopTheDotsRun : public ::testing::Test {
protected:
    void SetUp() override {
        files = fs::path(scratch.Path()) / "Files";
        // The asset pack alone: a run of the game from the build tree leaves its files beside it.
        for (const char* folder : {"Common", "042"}) {
            fs::create_directories(files / folder);
            for (const fs::directory_entry& asset : fs::directory_iterator(GameFilesDir() + folder)) {
                const std::string kind = asset.path().extension().string();
                if (kind == ".png" || kind == ".wav" || kind == ".ttf" || kind == ".mod") fs::copy(asset, files / folder);
            }
        }
        std::ofstream(files / "Setup.ini", std::ios::binary) << "Width=640\r\nHeight=480\r\n";
        RigSetModes({{640, 480, 32, 60}});
        RigUseHeadless(true);
        RigUseVirtualClock(true, 5000);
        SetGameIdentity(PopTheDots());
        ResetFramework();
        Dots = {};
    }
    void TearDown() override {
        StopScript();
        RigSetModes({});
        RigUseVirtualClock(false);
        SetGameIdentity(TestGameIdentity());
    }
    ScratchFolder scratch;
    fs::path files;
};

TEST_F(PopTheDotsRun, AGameIsPlayedRecordedUnderItsNameAndKeptInItsOwnFolder) {
    ScriptOneGame(Pops, "Tester");
    ASSERT_EQ(RunProgram(DotsTitleFrame), 0);

    const std::vector<std::string> log = FileLines(files / "Debug.txt");
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log[2], "Week #42");
    EXPECT_EQ(log[4], "#42 : Pop the Dots");
    EXPECT_EQ(log.back(), "Play again, soon!!");
    EXPECT_TRUE(fs::is_regular_file(files / "Setup.ini"));
    EXPECT_FALSE(fs::exists(files / "285"));

    // The table as the game will read it at its next start: under its own key, which is not the
    // tests' game's.
    ASSERT_TRUE(ChangeDir((files / "042").string()));
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    ASSERT_EQ(Hiscores.LocalScores.size(), 1u);
    const Scores& game = *Hiscores.LocalScores[0];
    EXPECT_EQ(game.Name, "Tester");
    EXPECT_EQ(game.Score, Pops);
    EXPECT_EQ(game.Quit, 0);
    SetGameIdentity(TestGameIdentity());
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    EXPECT_TRUE(Hiscores.LocalScores.empty());
}

TEST_F(PopTheDotsRun, TheTitlesTuneSoundsOnTheTitleAndFadesForTheGame) {
    ScriptOneGame(Pops, "Tester");
    ASSERT_EQ(RunProgram(DotsTitleFrame), 0);
    const TuneTally tune = ScriptedTuneTally();
    EXPECT_GT(tune.titleFrames, 20);
    EXPECT_EQ(tune.titleFramesWithTune, tune.titleFrames);
    EXPECT_GT(tune.gameFrames, 0);
    EXPECT_EQ(tune.gameFramesWithTune, 0);
    for (const std::string& line : FileLines(files / "Debug.txt")) EXPECT_EQ(line.find("The tune"), std::string::npos) << line;
}

}  // namespace

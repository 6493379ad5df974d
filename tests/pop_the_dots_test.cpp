// The example game, Pop the Dots, played headless from start-up to the exit screen on the
// framework as it is: its own number, title and folder, a game recorded in the framework's hiscore
// table after the name entry, and nothing of Tippy Toppy Blasty's touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/frame.h"
#include "engine/game_identity.h"
#include "engine/game_values.h"
#include "engine/log.h"
#include "engine/startup.h"
#include "examples/pop_the_dots/pop_the_dots.h"
#include "game/identity.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig.h"
#include "scores/records.h"
#include "tests/support/headless.h"

namespace {

namespace fs = std::filesystem;

constexpr int Pops = 5;

// The display is 640 x 480 pixels under the 1280 x 960 logical screen.
void PointAt(int logicalX, int logicalY) { RigMovePointer(logicalX / 2, logicalY / 2); }

// The player, frame by frame: what the next input is depends on the screen the game is on. The
// pointer a frame moves is sampled at the end of the next, so each click waits two frames for it.
struct Player {
    int titleFrames = 0;
    int playFrames = 0;
    int nameFrames = 0;
    int exitSleeps = 0;
    int sleeps = 0;

    void OnFlip() {
        RigAdvanceClock(20);
        if (Game.MouseControl != 1) return;  // still starting up
        if (Frame.PlayState == 1) {
            PlayAGame();
        } else if (Dots.EndCode != 0 && Hiscores.LocalScores.empty()) {
            EnterAName();
        } else {
            LeaveOrStart();
        }
    }
    // One game, then Escape on the start screen.
    void LeaveOrStart() {
        titleFrames += 1;
        if (!Hiscores.LocalScores.empty()) {
            if (titleFrames == 20) RigKeyDown(KeyEscape);
            return;
        }
        if (titleFrames == 3) PointAt(432, 760);  // "Click to Start"
        if (titleFrames == 5) RigButtonDown(1);
        if (titleFrames == 6) RigButtonUp(1);
    }
    void PlayAGame() {
        const int step = playFrames++ % 6;
        if (step == 4) RigButtonUp(1);
        if (Game.CurrentScore >= Pops) return;
        if (step == 0) PointAt(Dots.DotX, Dots.DotY);
        if (step == 2) RigButtonDown(1);
    }
    void EnterAName() {
        nameFrames += 1;
        if (nameFrames <= 6) {
            RigKeyDown(KeyBackspace);
            RigKeyUp(KeyBackspace);
        }
        if (nameFrames == 7) RigTypeText("Tester");
        if (nameFrames == 15) {
            RigKeyDown(KeyEnter);
            RigKeyUp(KeyEnter);
        }
        titleFrames = 0;
    }
    // The exit screen waits for the Escape that led there to be let go, then for a key.
    void OnSleep() {
        // A run gone astray is ended as a player would end it, rather than hang the suite.
        if (++sleeps == 50000) {
            RigReleaseAll();
            RigRequestClose();
        }
        if (Log.LogLines.empty() || Log.LogLines.back() != "Play again, soon!!") return;
        exitSleeps += 1;
        if (exitSleeps == 5) RigKeyUp(KeyEscape);
        if (exitSleeps == 100) RigKeyDown('A');
    }
};

class PopTheDotsRun : public ::testing::Test {
protected:
    void SetUp() override {
        files = fs::path(scratch.Path()) / "Files";
        for (const char* folder : {"Common", "042"}) {
            fs::create_directories(files / folder);
            fs::copy(GameFilesDir() + folder, files / folder, fs::copy_options::recursive);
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
        RigSetFlipHook(nullptr);
        RigSetSleepHook(nullptr);
        RigReleaseAll();
        RigSetModes({});
        RigUseVirtualClock(false);
        SetGameIdentity(TippyToppyBlasty());
    }
    ScratchFolder scratch;
    fs::path files;
};

TEST_F(PopTheDotsRun, AGameIsPlayedRecordedUnderItsNameAndKeptInItsOwnFolder) {
    Player player;
    RigSetFlipHook([&player] { player.OnFlip(); });
    RigSetSleepHook([&player] { player.OnSleep(); });
    ASSERT_EQ(RunProgram(DotsTitleFrame), 0);

    const std::vector<std::string> log = FileLines(files / "Debug.txt");
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log[2], "Week #42");
    EXPECT_EQ(log[4], "#42 : Pop the Dots");
    EXPECT_EQ(log.back(), "Play again, soon!!");
    EXPECT_TRUE(fs::is_regular_file(files / "Setup.ini"));
    EXPECT_FALSE(fs::exists(files / "285"));

    // The table as the game will read it at its next start: under its own key, which is not
    // Tippy Toppy Blasty's.
    ASSERT_TRUE(ChangeDir((files / "042").string()));
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    ASSERT_EQ(Hiscores.LocalScores.size(), 1u);
    const Scores& game = *Hiscores.LocalScores[0];
    EXPECT_EQ(game.Name, "Tester");
    EXPECT_EQ(game.Score, Pops);
    EXPECT_EQ(game.Quit, 0);
    SetGameIdentity(TippyToppyBlasty());
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    EXPECT_TRUE(Hiscores.LocalScores.empty());
}

}  // namespace

// The whole game end to end: the real program in a real window under Xvfb, played with xdotool
// by tests/e2e/play.sh, then the files it left read back with the game's own readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/platform.h"
#include "scores/records.h"
#include "tests/support/headless.h"

using namespace fw;

namespace fs = std::filesystem;

namespace {

int Play(const fs::path& game, const std::string& round) {
    const std::string command = "xvfb-run -a -s '-screen 0 1024x768x24' " + SourceDir() +
                                "/tests/e2e/play.sh '" + game.string() + "' " + round;
    const int status = std::system(command.c_str());
    std::ifstream log(game / "e2e.log");
    std::cerr << "---- " << round << " run ----\n" << log.rdbuf() << "\n";
    return status;
}

// The table as the game will read it at its next start.
std::vector<ScoresRef> LoadedScores(const fs::path& gameFolder) {
    const std::string back = CurrentDir();
    ChangeDir(gameFolder.string() + "/");
    BuildScrambleKey();
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    ChangeDir(back);
    return Hiscores.LocalScores;
}

// The mean difference of one channel-summed block between two pixmaps.
double BlockDifference(const Pixmap& a, int ax, int ay, const Pixmap& b, int bx, int by, int size) {
    double total = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const uint32_t p = ReadPixel(a, ax + x, ay + y), q = ReadPixel(b, bx + x, by + y);
            for (int shift : {0, 8, 16}) total += std::abs(int((p >> shift) & 255) - int((q >> shift) & 255));
        }
    return total / (size * size);
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null"), 0)
            << "xvfb and xdotool are needed (make test installs them)";
        const fs::path staged = GameFilesDir() + "..";
        game = fs::path(scratch.Path()) / "game";
        fs::create_directories(game);
        fs::copy_file(staged / "tippy-toppy-blasty", game / "tippy-toppy-blasty");
        fs::copy(staged / "Files", game / "Files", fs::copy_options::recursive);
    }
    ScratchFolder scratch;
    fs::path game;
};

TEST_F(EndToEnd, PlayedGameIsLoggedSavedAndLoadedAgain) {
    ASSERT_EQ(Play(game, "first"), 0);
    const fs::path files = game / "Files";

    ExpectInOrder(FileLines(files / "Debug.txt"),
                  {"Quillon's Fribbleworks Engine", "Week #285", "#285 : Tippy Toppy Blasty", "Loading",
                   "\tSetup Loaded", "Grabbing Previous Scores", "-=-=-=-=-=-=-=-=-=-=-=-=-=-",
                   "Applying Graphical Settings", "\tResolution : 800x600,0", "Starting Engine Test",
                   "Engine Test Results", "-=-=-=-=-=-=-=-=-=-=-=-=-=-", "Finished Loading", "\tScreenshot",
                   "\tGrabbing Screenshot", "\tSaved Screenshot 1", "Closing Up", "Bye!",
                   "Play again, soon!!"});

    ExpectInOrder(FileLines(files / "Setup.ini"),
                  {"[Graphics]", "Fullscreen = False", "GFX Engine = OpenGL", "Width=800", "Height=600", "",
                   "[Audio]", "Master = 50", "Sound = 50", "Music = 50", "", "[Controls]", "Key=0,38"});

    std::vector<fs::path> shots;
    for (const auto& entry : fs::directory_iterator(files))
        if (entry.path().extension() == ".png") shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].filename().string().rfind("Tippy Toppy Blasty (Screenshot_", 0), 0u);
    const Pixmap shot = LoadPixmap(shots[0].string());
    ASSERT_TRUE(shot);
    EXPECT_EQ(PixmapWidthOf(shot), 800);
    EXPECT_EQ(PixmapHeightOf(shot), 600);
    // The pointer rested at display (125, 125): on screen it is there, in the picture it is not.
    const Pixmap screen = LoadPixmap((game / "root.png").string());
    ASSERT_TRUE(screen);
    const int left = (PixmapWidthOf(screen) - 800) / 2, top = (PixmapHeightOf(screen) - 600) / 2;
    EXPECT_GT(BlockDifference(shot, 127, 127, screen, left + 127, top + 127, 8), 30.0);
    EXPECT_LT(BlockDifference(shot, 20, 300, screen, left + 20, top + 300, 8), 10.0);

    std::vector<ScoresRef> scores = LoadedScores(files / "285");
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0]->Name, "Tester");
    EXPECT_EQ(scores[0]->GameMode, 1);
    EXPECT_EQ(scores[0]->Quit, 1);

    // The next start reads the name back: Enter at once stores it with the new game. The window
    // destroyed from outside then ends the program with both files saved and exit code 0.
    ASSERT_EQ(Play(game, "second"), 0);
    ExpectInOrder(FileLines(files / "Debug.txt"),
                  {"Finished Loading", "Display lost", "\tSetup.ini saved", "\tnuscores.dat saved"});
    scores = LoadedScores(files / "285");
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0]->Name, "Tester");
    EXPECT_EQ(scores[1]->Name, "Tester");
    EXPECT_EQ(scores[1]->GameMode, 1);
}

}  // namespace

/*
 * Checks that screenshot names lose the twelve characters that are unsafe in file names, and that
 * F11 saves the frame as drawn with the settings panel left out. It covers this at normal and
 * doubled pixel scale, shows that taken names are numbered instead of overwritten, and that a
 * read-only folder gives a failure message. Each fixture test works in its own temporary tree with
 * the rig clock pinned, so every shot gets the name in ShotName. TearDown clears the pinned date,
 * closes the log and deletes the tree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/log.h"
#include "core/messages.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/screenshot.h"
#include "engine/settings_menu.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

using namespace fw;

namespace fs = std::filesystem;

namespace {

// Every saved shot is expected under this name, built from the time SetUp pins with RigSetDate.
const std::string ShotName = "Tippy Toppy Blasty (Screenshot_09 Dec 2012_160507).png";

TEST(CleanFileName, RemovesTheTwelveUnsafeCharacters) {
    struct NameCase {
        std::string text;
        std::string clean;
    };
    // The first case holds every removed character and so cleans to empty; spaces, parentheses,
    // '!', '-', '+' and '_' all survive.
    const NameCase cases[] = {
        {"#',`.\\/:|*?\"", ""},
        {"Mr. Blasty: Part #2", "Mr Blasty Part 2"},
        {"a/b\\c|d*e?f\"g'h,i`j", "abcdefghij"},
        {"  (Screenshot_09 Dec 2012_16:05:07) !-+ ", "  (Screenshot_09 Dec 2012_160507) !-+ "},
        {"", ""},
    };
    for (const NameCase& c : cases) EXPECT_EQ(CleanFileName(c.text), c.clean) << c.text;
}

TEST(ScreenshotFileName, CleansBeforeTheExtension) {
    // The colons of the time go, and in the second case the dots of the date too, yet the ".png"
    // dot stays because cleaning happens before the extension is added.
    EXPECT_EQ(ScreenshotFileName("09 Dec 2012", "16:05:07"), ShotName);
    EXPECT_EQ(ScreenshotFileName("01.01.2000", "00:00:00"), "Tippy Toppy Blasty (Screenshot_01012000_000000).png");
}

class Screenshot : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(OpenSuiteDisplay(320, 240)); }
    static void TearDownTestSuite() { CloseSuiteDisplay(); }

    void SetUp() override {
        // mkdtemp rewrites the X's in place, so the pattern must be a writable array, not a string
        // literal.
        char pattern[] = "/tmp/screenshot-XXXXXX";
        root = mkdtemp(pattern);
        files = root / "Files";
        EnterGameTree(root);
        ResetFramework();
        Frame.FrameStartMillis = Millis();
        Display.DisplayWidth = 320;
        Display.DisplayHeight = 240;
        // High limits, so the drawing in DrawFrameUnderOpenPanel is not held back by a sprite
        // budget.
        Draw.DrawLimit[MainSprites] = 50000;
        Draw.DrawLimit[GlowSprites] = 50000;
        // A fixed clock makes ScreenshotFileName produce exactly ShotName.
        RigSetDate(2012, 12, 9, 16, 5, 7);
    }
    void TearDown() override {
        RigSetDate(0, 0, 0, 0, 0, 0);
        CloseLog();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(root, ignored);
    }

    // A frame with something in every part of the screen, the settings panel fully open over it.
    static Pixmap DrawFrameUnderOpenPanel() {
        Frame.SettingsPanelOpen = 1;
        // 20 is the panel's fully open y, so it covers the top of the frame.
        Panel.PanelY = 20;
        BeginFrame(1);
        ResetDrawState();
        // Drawn in logical 1280 x 960 units: eight 120-high bands fill all 960 rows, with red
        // rising 30 a band (band 0 is 0,255,128, band 7 is 210,45,128), and the yellow stripe at x
        // 600..680 crosses every band.
        for (int band = 0; band < 8; ++band) {
            SetColor(30 * band, 255 - 30 * band, 128);
            DrawRect(0, 120 * band, 1280, 120);
        }
        SetColor(255, 255, 0);
        DrawRect(600, 0, 80, 960);
        // Grabbed before FinishFrame draws the panel, so this is the reference the shot must match
        // pixel for pixel.
        return GrabPixmap(0, 0, 320, 240);
    }

    static void PressF11AndFinish() {
        // Down and up both happen before the single PollInput, so the press is seen within one
        // cycle and FinishFrame takes the shot.
        RigKeyDown(KeyF11);
        RigKeyUp(KeyF11);
        PollInput();
        FinishFrame(0);
    }

    fs::path root;
    fs::path files;
};

TEST_F(Screenshot, F11SavesTheFrameWithoutThePanel) {
    const Pixmap drawn = DrawFrameUnderOpenPanel();
    PressF11AndFinish();

    // The shot is saved one folder above the folder that is current after the cycle.
    const Pixmap shot = LoadPixmap("../" + ShotName);
    ASSERT_TRUE(shot);
    ASSERT_EQ(PixmapWidthOf(shot), 320);
    ASSERT_EQ(PixmapHeightOf(shot), 240);
    int differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (ReadPixel(shot, x, y) != (ReadPixel(drawn, x, y) | 0xFF000000u)) ++differing;
    EXPECT_EQ(differing, 0);

    // The panel was on screen all the same: the test would see it had it been captured.
    const Pixmap shown = GrabPixmap(0, 0, 320, 240);
    int panelPixels = 0;
    for (int x = 0; x < 320; ++x)
        if (ReadPixel(shown, x, 10) != ReadPixel(drawn, x, 10)) ++panelPixels;
    EXPECT_GT(panelPixels, 0);

    EXPECT_EQ(fs::current_path(), files / "285");
    ASSERT_FALSE(Messages.MessageList.empty());
    EXPECT_EQ(Messages.MessageList.back().txt, "Saved Screenshot");
    // The log is closed before Debug.txt is read, so its last lines are in the file.
    CloseLog();
    const std::string log = FileBytes(files / "Debug.txt");
    EXPECT_NE(log.find("\tScreenshot\r\n\tGrabbing Screenshot\r\n\tSaving Screenshot : " + ShotName +
                       "\r\n\tSaved Screenshot 1\r\n\r\n"),
              std::string::npos);
}

// On a HiDPI screen the picture is drawn at the screen's own pixels, and the shot keeps them all,
// under the same name.
TEST_F(Screenshot, OnAHiDPIScreenTheShotHoldsEveryPixelOfTheScreen) {
    // Scale 2 doubles the display to 640 x 480 pixels, and the grab below takes all of them.
    RigSetPixelScale(2);
    DrawFrameUnderOpenPanel();
    const Pixmap all = GrabPixmap(0, 0, 640, 480);
    PressF11AndFinish();
    // The scale is undone at once so a later failure cannot leave it set.
    RigSetPixelScale(0);
    BeginFrame(1);
    const Pixmap shot = LoadPixmap("../" + ShotName);
    ASSERT_TRUE(shot);
    ASSERT_EQ(PixmapWidthOf(shot), 640);
    ASSERT_EQ(PixmapHeightOf(shot), 480);
    int differing = 0;
    // Every third pixel each way, 214 x 160 samples, keeps the comparison short.
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 640; x += 3)
            if (ReadPixel(shot, x, y) != (ReadPixel(all, x, y) | 0xFF000000u)) ++differing;
    EXPECT_EQ(differing, 0);
}

// Names are made to the second: a name already taken, by anything, gets " 2", " 3", ... and
// every press of F11 its own shot, one a cycle, even when the presses came within one cycle.
TEST_F(Screenshot, EachPressWithinOneSecondKeepsAFileOfItsOwn) {
    // The stem drops the four characters of ".png".
    const std::string stem = ShotName.substr(0, ShotName.size() - 4);
    // A folder holding the plain name forces the first shot to " 2"; the file inside shows that
    // folder was left alone.
    fs::create_directories(files / ShotName / "keep");
    DrawFrameUnderOpenPanel();
    for (int press = 0; press < 3; ++press) {
        RigKeyDown(KeyF11);
        RigKeyUp(KeyF11);
    }
    // Four cycles for three presses: one shot a cycle, so the fourth cycle must add no " 5".
    for (int cycle = 0; cycle < 4; ++cycle) FinishFrame(0);

    EXPECT_TRUE(fs::exists(files / ShotName / "keep"));
    for (const std::string& name : {stem + " 2.png", stem + " 3.png", stem + " 4.png"}) {
        const Pixmap shot = LoadPixmap((files / name).string());
        ASSERT_TRUE(shot) << name;
        EXPECT_EQ(PixmapWidthOf(shot), 320);
    }
    EXPECT_FALSE(fs::exists(files / (stem + " 5.png")));
    std::vector<std::string> told;
    for (const ment& line : Messages.MessageList) told.push_back(line.txt);
    EXPECT_EQ(told, std::vector<std::string>(3, "Saved Screenshot"));
}

// A shared folder that cannot be written (read-only here for root too): no file, and the message
// says so instead of "Saved Screenshot".
TEST_F(Screenshot, AShotThatCannotBeSavedSaysSo) {
    // The read-only mount and the shot happen inside the InChildReporting run; only its code and
    // the report text come back to be checked.
    const ChildRun run = InChildReporting([&](std::string& report) {
        if (!MountReadOnly(files.string())) return ChildCannotSetUp;
        DrawFrameUnderOpenPanel();
        PressF11AndFinish();
        for (const ment& line : Messages.MessageList) report += line.txt + "\n";
        report += fs::current_path() == files / "285" ? "back in the game folder\n" : "elsewhere\n";
        for (const std::string& line : Log.LogLines) report += line + "\n";
        return 0;
    });
    // ChildCannotSetUp means the mount failed, so the test is skipped rather than failed.
    if (run.code == ChildCannotSetUp) GTEST_SKIP() << "no mount namespace for a read-only folder here";
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.report.find("Saved Screenshot\n"), std::string::npos);
    EXPECT_NE(run.report.find("Screenshot could not be saved: the folder is read-only\n"), std::string::npos);
    EXPECT_NE(run.report.find("back in the game folder\n"), std::string::npos);
    // The log's count reads 0 here, against 1 for a saved shot.
    EXPECT_NE(run.report.find("\tSaved Screenshot 0\n\tThe screenshot could not be saved: the folder is read-only\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(files / ShotName));
}

}  // namespace

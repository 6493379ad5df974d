/*
 * Checks how the framework picks font faces and sizes for a display width and keeps text legible,
 * how it names effect files, and how it loads the shared and per-game assets. The font tests call
 * the table functions directly. The loading tests share a fixture that builds a run folder in a
 * scratch directory, copies the built pack's Common files into it and makes an empty game folder
 * current. Each loading test then runs LoadCommonObjects and judges it by its log lines, the
 * sounds, channels, fonts and images it fills, the folder it leaves current and the hiscores it
 * reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/log.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "platform/platform.h"
#include "platform/rig/audio_rig.h"
#include "platform/rig/rig.h"
#include "scores/records.h"
#include "sound/effects.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

using namespace fw;

namespace fs = std::filesystem;

namespace {

TEST(FontSizes, FactorsAndFacesFollowTheDisplayWidth) {
    struct Case {
        int width;
        int a, b;  // tenths
        const char* mainFace;
        int font1, font2, font3, font5, font10, grid8;
    };
    // The factors fall into three bands: below 600 wide A and B are 1.5 and 2.0, from 600 to 899
    // they are 1.2 and 1.4, and from 900 up both are 1.0. Sizes follow them truncated: font 1's 24
    // becomes 28 (28.8) and 36, font 2's 16 becomes 22 (22.4) and 32 through B, and font 10 stays
    // at 112.
    const std::vector<Case> cases = {
        {640, 12, 14, "SVBasicManual.ttf", 28, 22, 22, 115, 112, 115},
        {800, 12, 14, "SVBasicManual.ttf", 28, 22, 22, 115, 112, 115},
        {1024, 10, 10, "November.ttf", 24, 16, 16, 96, 112, 96},
        {599, 15, 20, "SVBasicManual.ttf", 36, 32, 32, 144, 112, 144},
        {600, 12, 14, "SVBasicManual.ttf", 28, 22, 22, 115, 112, 115},
        {801, 12, 14, "November.ttf", 28, 22, 22, 115, 112, 115},
        {899, 12, 14, "November.ttf", 28, 22, 22, 115, 112, 115},
        {900, 10, 10, "November.ttf", 24, 16, 16, 96, 112, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(FontFactorsFor(c.width).A, c.a);
        EXPECT_EQ(FontFactorsFor(c.width).B, c.b);
        // The main face changes at 801, not at the factor step at 900, so widths 801 to 899 pair
        // November with the 1.2 factors.
        EXPECT_EQ(FontFaceFile(MainFace, c.width), c.mainFace);
        EXPECT_EQ(FontFaceFile(TitleFace, c.width), "Blue Highway.ttf");
        EXPECT_EQ(FontFaceFile(DisplayFace, c.width), "Acknowledge TT BRK.ttf");
        EXPECT_EQ(FontEntryChoice(1, c.width, 0).size, c.font1);
        EXPECT_EQ(FontEntryChoice(2, c.width, 0).size, c.font2);
        EXPECT_EQ(FontEntryChoice(3, c.width, 0).size, c.font3);
        EXPECT_EQ(FontEntryChoice(5, c.width, 0).size, c.font5);
        EXPECT_EQ(FontEntryChoice(5, c.width, 0).face, TitleFace);
        EXPECT_EQ(FontEntryChoice(10, c.width, 0).size, c.font10);
        EXPECT_EQ(FontEntryChoice(10, c.width, 0).face, DisplayFace);
        EXPECT_EQ(FontGridChoice(2, 8, c.width, 0).size, c.grid8);
        EXPECT_EQ(FontGridChoice(3, 8, c.width, 0).face, DisplayFace);
    }
}

// Every entry of the font table, at the three sets of factors: its face and its size. Lines are
// spaced by their ink, so the two-line labels' fonts 2 and 3 keep their sizes on narrow displays.
TEST(FontSizes, EveryFontEntryHasItsFaceAndSize) {
    const int main = MainFace;
    const int title = TitleFace;
    const int shown = DisplayFace;
    const struct {
        int face;
        int sizes[3];  // at 1024, 800 and 599 pixels wide
    } entries[14] = {
        {}, {main, {24, 28, 36}}, {main, {16, 22, 32}}, {main, {16, 22, 32}}, {main, {20, 24, 30}},
        {title, {96, 115, 144}}, {title, {72, 86, 108}}, {title, {32, 38, 48}}, {main, {32, 38, 48}},
        {main, {14, 16, 21}}, {shown, {112, 112, 112}}, {shown, {96, 96, 96}}, {shown, {32, 32, 32}},
        {shown, {20, 20, 20}},
    };
    // One width from each factor band, in the order of the sizes columns; entry 0 of the table is
    // left empty and is never checked.
    const int widths[3] = {1024, 800, 599};
    for (int entry = 1; entry <= 13; ++entry) {
        for (int w = 0; w < 3; ++w) {
            SCOPED_TRACE(::testing::Message() << "entry " << entry << " at " << widths[w]);
            const FontChoice font = FontEntryChoice(entry, widths[w], 0);
            EXPECT_EQ(font.face, entries[entry].face);
            EXPECT_EQ(font.size, entries[entry].sizes[w]);
        }
    }
}

TEST(FontSizes, NoFontIsSmallerThanTenDisplayPixels) {
    struct Case {
        int displayHeight, logicalHeight;
        int legible;
    };
    const std::vector<Case> cases = {
        {600, 960, 16}, {450, 900, 20}, {500, 900, 18}, {768, 960, 13}, {576, 900, 16},
        {1080, 900, 9}, {1440, 960, 7},  {0, 960, 0},
    };
    // The floor is the logical height that ten display pixels cover, rounded up: 10 * 960 / 600 =
    // 16, 10 * 960 / 768 = 12.5 gives 13, and 10 * 900 / 1080 = 8.3 gives 9. A display height of 0
    // gives 0.
    for (const Case& c : cases) EXPECT_EQ(LegibleLine(c.displayHeight, c.logicalHeight), c.legible) << c.displayHeight;
    // 800 x 450: a 14-unit font is 7 pixels there, so it grows to 20.
    EXPECT_EQ(FontEntryChoice(9, 800, 20).size, 20);
    // Entries already at or above the floor keep their sizes: at 800 wide, font 2 is 22 and font 1
    // is 28.
    EXPECT_EQ(FontEntryChoice(2, 800, 20).size, 22);
    EXPECT_EQ(FontEntryChoice(1, 800, 20).size, 28);
    EXPECT_EQ(FontGridChoice(1, 1, 1024, 16).size, 16);
    EXPECT_EQ(FontGridChoice(1, 8, 1024, 16).size, 96);
}

TEST(SoundEffectFiles, ThreeDigitNames) {
    // Numbers are zero-padded to three digits.
    EXPECT_EQ(SoundEffectFile(1), "001.wav");
    EXPECT_EQ(SoundEffectFile(10), "010.wav");
    EXPECT_EQ(SoundEffectFile(200), "200.wav");
}

// A short, valid 16-bit mono WAV file.
void WriteWav(const fs::path& path) {
    const std::vector<int16_t> samples = {0, 8000, 16000, 8000, 0, -8000, -16000, -8000};
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size counts everything after its own eight bytes: the 36 header bytes that remain
    // plus the 16 sample bytes.
    u32(36 + dataBytes);
    out << "WAVEfmt ";
    u32(16);
    // Format 1 (PCM), one channel, 22050 Hz, 44100 bytes a second and 2-byte blocks, as 16-bit
    // mono needs.
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    out << "data";
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

// A run folder of its own: Files/Common/ with the built asset pack's common files, and an empty
// game folder Files/285/, current, that each test fills.
class AssetLoading : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        SetLogicalResolution(1280, 960);
        root = fs::path(scratch.Path());
        fs::create_directories(root / "Files" / "285");
        fs::create_directories(root / "Files" / "Common");
        std::error_code ignored;
        // The copy reports into an error_code rather than throwing, so without a built pack Common
        // stays empty and the tests that need it stop at their own "asset pack is not built"
        // assertions.
        fs::copy(GameFilesDir() + "Common", root / "Files" / "Common", fs::copy_options::recursive, ignored);

        ResetFramework();
        // The log is opened while Files/ is current, and the game folder is entered only
        // afterwards; from there the shared files are reached as ../Common.
        ASSERT_TRUE(ChangeDir("Files/"));
        OpenLog();
        ASSERT_TRUE(ChangeDir("285/"));
    }
    void TearDown() override {
        CloseLog();
        HeadlessTest::TearDown();
    }

    // The log lines from "Loading : Common Objects" on.
    static std::vector<std::string> LoadingLines() {
        // If the opening line is absent, find returns end and the list is empty, so the callers'
        // size assertions fail instead of reading past it.
        const auto& lines = Log.LogLines;
        auto first = std::find(lines.begin(), lines.end(), "Loading : Common Objects");
        return {first, lines.end()};
    }

    ScratchFolder scratch;
    fs::path root;
};

TEST_F(AssetLoading, OnlyPresentEffectsAreLoggedAndLoaded) {
    for (const char* name : {"001.wav", "002.wav", "010.wav"}) WriteWav(root / "Files" / "285" / name);
    fs::create_directories(root / "Files" / "285" / "003.wav");  // a folder is not a sound
    // Slot 4 holds a sound before loading and is expected to be empty afterwards, so loading must
    // clear any slot it finds no file for.
    Sfx.SoundEffects[4] = LoadSoundFile((root / "Files" / "285" / "001.wav").string(), 0);

    LoadCommonObjects();

    // Only effects 1, 2 and 10 are logged: the absent numbers and the folder named 003.wav leave
    // no line.
    const std::vector<std::string> expected = {
        "Loading : Common Objects", "", "Switching to Default Folder", "", "\tDefault Fonts",
        "\tDefault Icons", "\tLogos", "\tBadgeGet", "", "Switching to Game Folder", "",
        "Loading Sound effects", "\tSFX(1)", "\tSFX(2)", "\tSFX(10)", "Sounds loaded", "",
    };
    const std::vector<std::string> lines = LoadingLines();
    ASSERT_GE(lines.size(), expected.size());
    // Only the opening lines are compared, so loading may log more after them.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    for (int n : {1, 2, 10}) EXPECT_TRUE(Sfx.SoundEffects[n]) << n;
    for (int n = 3; n <= 9; ++n) EXPECT_FALSE(Sfx.SoundEffects[n]) << n;
    EXPECT_EQ(CurrentDir(), (root / "Files" / "285").string());
}

TEST_F(AssetLoading, FirstDisplayShowsOneFrameAndLaterOnesNone) {
    const int before = RigFlipCount();
    LoadCommonObjects();
    EXPECT_EQ(RigFlipCount(), before + 1);
    EXPECT_EQ(Display.DisplayShown, 1);
    // The jingle slot, 256, lies past the ring's last slot, 255, so effects never take it; it
    // holds a channel exactly when the BadgeGet sound loaded.
    EXPECT_EQ(static_cast<bool>(Sfx.ChannelTable[JingleSlot]), static_cast<bool>(Assets.BadgeGetSound));

    const Channel jingle = Sfx.ChannelTable[JingleSlot];
    ASSERT_TRUE(jingle) << "the asset pack is not built";
    EXPECT_FALSE(RigChannelPaused(jingle)) << "the jingle is cued and started";
    // A second load neither shows another frame nor cues the jingle again: the flip count stays
    // the same and the slot keeps the same channel.
    LoadCommonObjects();
    EXPECT_EQ(RigFlipCount(), before + 1);
    EXPECT_EQ(Sfx.ChannelTable[JingleSlot], jingle);
}

TEST_F(AssetLoading, FontsFillTheTableAndLeaveTheGridGaps) {
    ASSERT_EQ(FileTypeOf("../Common/November.ttf"), 1) << "the asset pack is not built";
    Display.DisplayWidth = 1024;
    LoadCommonObjects();
    for (int entry = 1; entry <= 13; ++entry) EXPECT_TRUE(Assets.Fonts[entry]) << entry;
    for (int family = 1; family <= 3; ++family) {
        for (int step = 0; step <= 8; ++step)
            EXPECT_TRUE(Assets.FontGrid[(family - 1) * 10 + step]) << family << "," << step;
        EXPECT_FALSE(Assets.FontGrid[(family - 1) * 10 + 9]) << family;
    }
    SetTextFont(Assets.Fonts[5]);
    const int title96 = TextHeightOf();
    SetTextFont(Assets.Fonts[7]);
    // At 1024 wide, font 5 is the title face at 96 and font 7 is the same face at 32, so the first
    // must be taller.
    EXPECT_GT(title96, TextHeightOf());
}

// Text stays 10 points high as the player drags the window smaller: the fonts are loaded again
// with the floor of the size the picture now shows at, and not for a HiDPI screen's extra pixels.
TEST_F(AssetLoading, FontsFollowTheWindowSoTextStaysTenPointsHigh) {
    ASSERT_EQ(FileTypeOf("../Common/November.ttf"), 1) << "the asset pack is not built";
    Display.DisplayWidth = 800;
    Display.DisplayHeight = 600;
    LoadCommonObjects();
    const struct {
        int windowW, windowH;
        float pixelScale;
        int smallest;  // Fonts[9]: 14 x 1.2, or the floor
    } cases[] = {
        {800, 600, 0, 16}, {1000, 480, 0, 20}, {640, 400, 0, 24}, {1600, 1200, 0, 16}, {800, 600, 2, 16},
    };
    // The floor comes from the height the 1280 by 960 picture gets in the window. A 1000 by 480
    // window gives 10 * 960 / 480 = 20. At 1600 by 1200 the floor is 8, below font 9's own 16. A
    // pixel scale of 2 leaves 16.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.windowW << "x" << c.windowH << " at " << c.pixelScale);
        RigSetPixelScale(c.pixelScale);
        RigResizeWindow(c.windowW, c.windowH);
        KeepTextLegible();
        SetTextFont(Assets.Fonts[9]);
        EXPECT_EQ(TextHeightOf(), c.smallest);
        EXPECT_EQ(CurrentDir(), (root / "Files" / "285").string());
    }
}

TEST_F(AssetLoading, MissingFilesLeaveEmptyObjectsAndTheGameFolderCurrent) {
    fs::remove_all(root / "Files" / "Common");
    // IconStrip holds a blank image before loading, so finding it empty afterwards shows that the
    // loader clears what it cannot load.
    Assets.IconStrip = CreateBlankImage(4, 4);
    LoadCommonObjects();
    LoadGameImages();
    EXPECT_EQ(CurrentDir(), (root / "Files" / "285").string());
    for (const Image* image : {&Assets.IconStrip, &Assets.IconStripSoft, &Assets.FrameworkLogo,
                               &Assets.SiteLogo, &Assets.BadgeStrip, &Assets.GameLogo,
                               &Assets.MenuStrip, &Assets.MenuStripSoft})
        EXPECT_FALSE(*image);
    EXPECT_FALSE(Assets.Fonts[1]);
    // Empty objects draw nothing and do not stop the frame.
    Draw.DrawLimit.fill(10);
    // Drawing with the empty images and fonts goes on without stopping, and the display still
    // counts one frame shown.
    BeginFrame(1);
    DrawBudgetedImage(Assets.BadgeStrip, 0, 0, 3, MainSprites);
    UseFont(TitleFace, 4);
    DrawAlignedText(10, 10, "still here", AlignStart, AlignStart);
    EXPECT_EQ(Display.DisplayShown, 1);
}

TEST_F(AssetLoading, BuiltPackLoadsAtItsCellSizes) {
    const fs::path built = fs::path(GameFilesDir()) / "285";
    ASSERT_TRUE(fs::exists(built / "menu.png")) << "the asset pack is not built";
    for (const char* name : {"logo.png", "menu.png", "badges.png"})
        fs::copy_file(built / name, root / "Files" / "285" / name);
    LoadCommonObjects();
    LoadGameImages();
    // Each strip reports one cell's size: 64 for the menu and badge cells and 16 for the icons.
    // The logos are single pictures wider than that.
    EXPECT_EQ(ImageWidthOf(Assets.MenuStrip), 64);
    EXPECT_EQ(ImageHeightOf(Assets.MenuStripSoft), 64);
    EXPECT_EQ(ImageWidthOf(Assets.BadgeStrip), 64);
    EXPECT_GT(ImageWidthOf(Assets.GameLogo), 64);
    EXPECT_EQ(ImageWidthOf(Assets.IconStrip), 16);
    EXPECT_EQ(ImageHeightOf(Assets.IconStripSoft), 16);
    EXPECT_GT(ImageWidthOf(Assets.FrameworkLogo), 64);
    EXPECT_GT(ImageWidthOf(Assets.SiteLogo), 64);
    // Masked everywhere; smoothed but for the crisp copies of the icons and the scenery.
    const struct {
        const Image* image;
        int flags;
    } flags[] = {{&Assets.IconStripSoft, 3}, {&Assets.IconStrip, 1},     {&Assets.FrameworkLogo, 3},
                 {&Assets.SiteLogo, 3},      {&Assets.BadgeStrip, 3},    {&Assets.GameLogo, 3},
                 {&Assets.MenuStripSoft, 3}, {&Assets.MenuStrip, 1}};
    // Flag 1, the mask, is set on all eight images; 3 adds smoothing to every image but the crisp
    // IconStrip and MenuStrip.
    for (size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(RigImageFlags(*flags[i].image), flags[i].flags) << i;
}

// Installed, the shared assets are read from the install through the player's folder, which is
// left without an empty Common/; one the player put files in stays.
TEST_F(AssetLoading, InstalledCommonAssetsLeaveNoEmptyFolderInThePlayersFolder) {
    const fs::path player = root / "player", installed = root / "Files";
    // Runs twice: first with no Common/ in the player's folder, then with one holding a file of
    // the player's, which must stay.
    for (const bool own : {false, true}) {
        fs::remove_all(player);
        fs::create_directories(player / "285");
        if (own) {
            fs::create_directories(player / "Common");
            WriteBytes(player / "Common" / "note.txt", "mine");
        }
        // The player's folder is the first root and the install's Files the second; the fonts must
        // still load from the install.
        SetFileRoots(player.string(), installed.string());
        ASSERT_TRUE(ChangeDir((player / "285").string()));
        LoadCommonObjects();
        EXPECT_TRUE(Assets.Fonts[1]) << own;
        EXPECT_EQ(CurrentDir(), (player / "285").string()) << own;
        EXPECT_EQ(fs::exists(player / "Common"), own);
    }
    SetFileRoots("", "");
}

// Loading ends by reading the hiscore file of the game folder.
TEST_F(AssetLoading, LoadingReadsTheHiscoreFile) {
    Hiscores.LocalScores = {std::make_shared<Scores>()};
    Hiscores.LocalScores[0]->Name = "Kept";
    ASSERT_TRUE(SaveHiscores());
    // Hiscores is cleared after saving, so whatever is found after loading comes from the file.
    Hiscores = {};
    BuildScrambleKey();
    LoadCommonObjects();
    ASSERT_EQ(Hiscores.LocalScores.size(), 1u);
    EXPECT_EQ(Hiscores.LocalScores[0]->Name, "Kept");
    // With a single score loaded, the player's name comes out as that score's name.
    EXPECT_EQ(Hiscores.PlayerName, "Kept");
}

}  // namespace

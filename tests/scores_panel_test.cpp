/*
 * Tests the hiscore panel that DrawHiscorePanel draws on a headless display. SetUp resets every
 * global the panel reads, Add appends records to Hiscores.LocalScores newest first, and Show
 * starts a frame before drawing, since each draw needs BeginFrame first. Each test checks the
 * returned best score, the shared HiscorePanel state (TopSlots, HoverRecord, SelectedIndex,
 * GraphScroll), pixels read back from the screen, or draw calls recorded by the rig. With a final
 * argument of 0 the panel neither prunes records nor scrolls the graph; with 1 it does both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/game_values.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/hiscore_panel.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "scores/records.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

constexpr int W = 1280;
constexpr int H = 960;
// The y where a zero score is plotted; the table, graph edge and detail box positions below are
// measured up from it.
constexpr int G = H - 10;
constexpr int PanelX = 900;
constexpr int PanelW = 335;

// Channel extractors for packed ARGB pixels read back from the screen.
int Red(uint32_t argb) { return static_cast<int>((argb >> 16) & 0xFF); }
int Green(uint32_t argb) { return static_cast<int>((argb >> 8) & 0xFF); }
int Blue(uint32_t argb) { return static_cast<int>(argb & 0xFF); }

// A display whose pixels are its logical units, so what is read back sits where it was drawn.
class HiscorePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = std::make_unique<HeadlessDisplay>(W, H);
        ASSERT_TRUE(display->Opened());
        SetLogicalResolution(W, H);
        SetAutoCentreHandles(true);
        Hiscores = {};
        HiscorePanel = {};
        Frame = {};
        Config = {};
        Draw = {};
        Draw.DrawLimit[MainSprites] = 50000;
        Display = {};
        Display.LogicalWidth = W;
        Display.LogicalHeight = H;
        Assets = {};
        Game = {};
        Game.BadgeSlots = 16;
        Cls();
    }
    // Assets are emptied before the display is destroyed, so the images and fonts loaded for it
    // are released while it still exists.
    void TearDown() override {
        Assets = {};
        display.reset();
    }

    // Each record gets a timestamp one lower than the record before, so the third Add gets
    // 64700258707 - 2. Mode defaults to 0, the mode every panel call here draws.
    static ScoresRef Add(int64_t score, int mode = 0) {
        auto r = std::make_shared<Scores>();
        r->Score = score;
        r->GameMode = mode;
        r->Name = "Game" + std::to_string(Hiscores.LocalScores.size());
        // Listed newest first: every later record is older.
        r->Timestamp = 64700258707 - static_cast<int64_t>(Hiscores.LocalScores.size());
        Hiscores.LocalScores.push_back(r);
        return r;
    }

    // Returns the best score among the drawn mode's records, or 0 when there are none.
    static int64_t Show() {
        BeginFrame(1);
        return DrawHiscorePanel(PanelX, PanelW, 0, 0, 0, 1);
    }

    // Writes the cursor straight into Frame; it takes effect on the next draw.
    static void PointAt(int x, int y) {
        Frame.CursorX = x;
        Frame.CursorY = y;
    }

    // Eight white 16 x 16 cells, standing in for the icon strip so the dots can be seen.
    static Image WhiteStrip() {
        // The strip loader reads from a path, so the white pixmap goes through a temporary PNG
        // that is deleted once loaded.
        const auto file = std::filesystem::temp_directory_path() / "ttb-panel-strip.png";
        const Pixmap pixmap = CreatePixmap(128, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 128; ++x) WritePixel(pixmap, x, y, 0xFFFFFFFF);
        EXPECT_EQ(SavePNG(pixmap, file.string(), 9), 1);
        Image strip = LoadImageStrip(file.string(), 16, 16, 0, 8, MaskBlack);
        std::filesystem::remove(file);
        return strip;
    }

    // The leftmost column in [from, to) of rows [top, top + height) holding a pixel that passes.
    template <typename Test>
    static int LeftmostColumn(int from, int to, int top, int height, Test test) {
        // The area is grabbed once and then scanned column by column, top to bottom within a
        // column. The result is an absolute x, or -1 when no pixel passes.
        const Pixmap grab = GrabPixmap(from, top, to - from, height);
        for (int x = 0; x < to - from; ++x)
            for (int y = 0; y < height; ++y)
                if (test(ReadPixel(grab, x, y))) return from + x;
        return -1;
    }

    std::unique_ptr<HeadlessDisplay> display;
};

TEST_F(HiscorePanelTest, NoMatchingGamesDrawsOnlyBackgroundAndGraphEdge) {
    // Only modes 1 and 2 are present, so the mode-0 panel has nothing to rank, plot or hover.
    Add(500, 1);
    Add(700, 2);
    // A white screen makes the panel's translucent background show.
    ApplyColour(255, 255, 255, 1);
    DrawRect(0, 0, W, H);
    EXPECT_EQ(DrawHiscorePanel(PanelX, PanelW, 0, 0, 0, 1), 0);
    EXPECT_EQ(Draw.DrawnCount[MainSprites], 0);
    EXPECT_FALSE(HiscorePanel.TopSlots[1]);
    EXPECT_FALSE(HiscorePanel.HoverRecord);

    const Pixmap screen = GrabPixmap(0, 0, W, H);
    int background = 0;
    int edge = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const uint32_t p = ReadPixel(screen, x, y);
            // The panel interior, a few units inside its outer bounds.
            const bool inPanel = x > PanelX + 7 && x < PanelX + PanelW + 8 && y > G - 583 && y < G - 9;
            // A one-unit line covers one of the two pixel rows beside its coordinate.
            if ((y == G - 151 || y == G - 150) && (p & 0xFFFFFF) == 0x000050u) {
                if (x > PanelX + 6 && x < W - 7) ++edge;
            } else if (inPanel) {
                EXPECT_NEAR(Red(p), 102, 2) << x << "," << y;
                EXPECT_EQ(Red(p), Blue(p)) << x << "," << y;
                ++background;
            } else if (x < PanelX + 6 || x > PanelX + PanelW + 10 || y < G - 584 || y > G - 7) {
                ASSERT_EQ(p & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
            }
        }
    }
    EXPECT_GT(background, 100000);
    // The edge runs from PanelX + 7 to W - 8, about 365 pixels.
    EXPECT_NEAR(edge, W - 8 - (PanelX + 7), 2);
}

TEST_F(HiscorePanelTest, DrawingPrunesOldGamesOutsideTheBestTwentyFive) {
    std::vector<ScoresRef> newest;
    // The 55 newest score 99 down to 45; the 5 oldest score highest of all.
    for (int n = 1; n <= 55; ++n) newest.push_back(Add(100 - n));
    std::vector<ScoresRef> oldest;
    // These five outrank every newer game, so they fill the top five places of the best 25.
    for (int n = 56; n <= 60; ++n) oldest.push_back(Add(1000 + n));
    std::vector<ScoresRef> otherMode;
    for (int n = 0; n < 70; ++n) otherMode.push_back(Add(n, 1));

    // With a final argument of 0 nothing is pruned, however many frames are drawn.
    for (int frame = 0; frame < 3; ++frame) {
        BeginFrame(1);
        EXPECT_EQ(DrawHiscorePanel(PanelX, PanelW, 0, 0, 0, 0), 1060);
    }
    EXPECT_EQ(Hiscores.LocalScores.size(), 130u);

    EXPECT_EQ(Show(), 1060);
    // A mode-0 game survives if it is among the 50 newest or the best 25. Newest games 51 to 55
    // (scores 49 to 45) meet neither test, so 130 - 5 = 125 remain. Mode-1 records are never
    // touched.
    ASSERT_EQ(Hiscores.LocalScores.size(), 125u);
    auto kept = [](const ScoresRef& r) {
        return std::find(Hiscores.LocalScores.begin(), Hiscores.LocalScores.end(), r) != Hiscores.LocalScores.end();
    };
    for (int n = 0; n < 55; ++n) EXPECT_EQ(kept(newest[n]), n < 50) << n + 1;
    for (const ScoresRef& r : oldest) EXPECT_TRUE(kept(r));
    for (const ScoresRef& r : otherMode) EXPECT_TRUE(kept(r));
}

TEST_F(HiscorePanelTest, TableRanksBestFirstAndTheNewerOfEqualScoresAbove) {
    const std::vector<int64_t> scores = {5, 40, 12, 40, 0, 7, 40, 12, 3, 3, 99, 1, 2, 8, 9,
                                         10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 4, 6};
    std::vector<ScoresRef> added;
    for (int64_t s : scores) added.push_back(Add(s));
    // The mode-2 record is ignored, so the best returned is 99, not 1000.
    Add(1000, 2);
    EXPECT_EQ(DrawHiscorePanel(PanelX, PanelW, 0, 0, 0, 0), 99);
    const auto& slots = HiscorePanel.TopSlots;
    // Slots are numbered from 1, so slot 0 stays empty.
    EXPECT_FALSE(slots[0]);
    for (int s = 1; s <= 25; ++s) {
        ASSERT_TRUE(slots[s]) << s;
        if (s == 1) continue;
        EXPECT_GE(slots[s - 1]->Score, slots[s]->Score) << s;
        if (slots[s - 1]->Score == slots[s]->Score) {
            EXPECT_GT(slots[s - 1]->Timestamp, slots[s]->Timestamp) << s;
        }
    }
    EXPECT_EQ(slots[1]->Score, 99);
    // Of the two games scoring 3 only the newer makes the cut.
    EXPECT_EQ(slots[25], added[8]);
}

TEST_F(HiscorePanelTest, TheBestScoreIsPlottedAtTheTopAndZeroAtTheBase) {
    Assets.IconStripSoft = WhiteStrip();
    // The graph puts the newest game rightmost and steps 18 units left for each older one.
    Add(0);    // newest, at x = W - 24
    Add(100);  // best, one step left
    Add(50, 1);
    Show();
    const struct {
        int x;
        int y;
        uint32_t tint;
    } dots[] = {{W - 24, G, 0xFFFF50}, {W - 42, G - 150, 0x69FF50}};
    for (const auto& d : dots) {
        // Sample the dot's right-hand columns, clear of the line joining the points.
        for (int x : {d.x + 3, d.x + 7}) {
            // A dot covers rows d.y - 8 to d.y + 7 and columns up to d.x + 7.
            EXPECT_EQ(ScreenPixel(x, d.y - 8) & 0xFFFFFF, d.tint) << x << "," << d.y;
            EXPECT_EQ(ScreenPixel(x, d.y + 7) & 0xFFFFFF, d.tint) << x << "," << d.y;
            EXPECT_NE(ScreenPixel(x, d.y - 9) & 0xFFFFFF, d.tint) << x << "," << d.y;
            EXPECT_NE(ScreenPixel(x, d.y + 8) & 0xFFFFFF, d.tint) << x << "," << d.y;
        }
        EXPECT_NE(ScreenPixel(d.x + 8, d.y) & 0xFFFFFF, d.tint);
    }
    EXPECT_EQ(Draw.DrawnCount[MainSprites], 2);
}

TEST_F(HiscorePanelTest, ScoresShowTwelveDigitsInTheTableAndPlainInTheDetailBox) {
    const struct {
        int64_t score;
        std::string text;
    } cases[] = {
        {1234, "000000001234"},
        {0, "000000000000"},
        {987654321012345, "654321012345"},
        {-1, "0000000000-1"},
        {-98765432101234, "765432101234"},
        {INT64_MIN, "036854775808"},
    };
    // The table keeps the last 12 characters of the decimal text and zero-pads shorter ones. So -1
    // gives "0000000000-1" and INT64_MIN loses its sign and leading digits.
    for (const auto& c : cases) EXPECT_EQ(TableScoreText(c.score), c.text) << c.score;

    Add(1234)->Name = "A";
    // A SelectedIndex of 1000 + n selects table row n, so the detail box shows this game without
    // the pointer.
    HiscorePanel.SelectedIndex = 1001;
    Show();
    ASSERT_TRUE(HiscorePanel.HoverRecord);
    const int right = PanelX + PanelW + 1;
    SetTextFont(Assets.Fonts[3]);
    const int tableWidth = TextWidthOf("000000001234");
    const int detailWidth = TextWidthOf("1234");
    // The two widths must differ clearly, or the alignment checks could not tell the table text
    // from the detail text.
    ASSERT_GT(tableWidth, detailWidth + 10);
    auto white = [](uint32_t p) { return Red(p) > 200 && Green(p) > 200 && Blue(p) > 200; };
    auto darkBlue = [](uint32_t p) { return Blue(p) > Red(p) + 20 && Red(p) < 150; };
    // Both texts end at the same right edge: white table text in the first row and dark blue
    // detail text higher up.
    const int tableLeft = LeftmostColumn(PanelX + 60, right + 2, G - 579, 17, white);
    EXPECT_NEAR(tableLeft, right - tableWidth, 3);
    const int detailLeft = LeftmostColumn(PanelX + 60, right + 2, G - 694, TextHeightOf(), darkBlue);
    EXPECT_NEAR(detailLeft, right - detailWidth, 3);
}

// Rows keep their inks apart: a font whose ink is 18 units high (24-unit lines, as a small
// display's may be) makes 19-unit rows, and the rows that would reach the graph are left out. A
// name keeps its 24 characters and gets an ellipsis only where those still run into its score;
// the detail box cuts the whole name to fit.
TEST_F(HiscorePanelTest, RowsHoldTheirLinesAndNamesStopShortOfTheirScores) {
    Assets.Fonts[1] = LoadFontFile(GameFilesDir() + "Common/November.ttf", 24);
    Assets.Fonts[3] = LoadFontFile(GameFilesDir() + "Common/November.ttf", 24);
    ASSERT_TRUE(Assets.Fonts[1] && Assets.Fonts[3]) << "the asset pack is not built";
    const std::string wide(30, 'W');
    const std::string narrow(30, 'i');
    for (int i = 0; i < 30; ++i) Add(1000 - i)->Name = i == 0 ? wide : i == 1 ? narrow : "Game" + std::to_string(i);
    RigRecordDrawing(true);
    PointAt(PanelX + 40, G - 579 + 19 + 19);  // the second row's last unit, its next row's top
    Show();
    // A unit on the boundary belongs to the upper row.
    EXPECT_EQ(HiscorePanel.HoverRecord, HiscorePanel.TopSlots[2]);

    std::vector<DrawnText> names;
    std::vector<DrawnText> scores;
    for (const DrawnText& t : RigDrawnSoFar().texts) {
        if (t.font != Assets.Fonts[3] || t.valign != AlignStart) continue;  // not the detail box's date
        (t.halign == AlignEnd ? scores : names).push_back(t);
    }
    ASSERT_EQ(names.size(), 22u);  // (579 - 150) / 19 rows fit above the graph
    ASSERT_EQ(scores.size(), 22u);
    for (size_t r = 0; r < names.size(); ++r) {
        // Rows start at G - 579 and step by 19 units.
        EXPECT_FLOAT_EQ(names[r].box.top, G - 579 + 19 * static_cast<float>(r));
        if (r > 0) {
            EXPECT_LT(names[r - 1].ink.bottom, names[r].ink.top);
        }
        EXPECT_LE(names[r].box.bottom, G - 150);
        EXPECT_LT(names[r].box.right, scores[r].box.left);
    }
    // The wide name still runs into its score at 24 characters, so it is cut shorter and ends in
    // an ellipsis. The narrow one keeps exactly its first 24 characters.
    EXPECT_EQ(names[0].text.substr(names[0].text.size() - 3), "...");
    EXPECT_LT(names[0].text.size(), 24u + 3);
    EXPECT_EQ(names[1].text, narrow.substr(0, 24));

    const ScoresRef best = HiscorePanel.TopSlots[1];
    best->Name = wide;
    HiscorePanel.SelectedIndex = 1001;
    // Moving the pointer off the panel lets the selected game fill the detail box.
    PointAt(0, 0);
    Show();
    const auto detail = std::find_if(RigDrawnSoFar().texts.begin(), RigDrawnSoFar().texts.end(),
                                     [](const DrawnText& t) { return t.font == Assets.Fonts[1] && t.halign == AlignStart; });
    ASSERT_NE(detail, RigDrawnSoFar().texts.end());
    EXPECT_EQ(detail->text.substr(detail->text.size() - 3), "...");
    EXPECT_LE(detail->box.right, PanelX + 3 + PanelW);
}

// A dot is drawn only while its x lies right of panelX + 1: with the panel's left edge at 895 the
// 21st newest game's dot falls on 896 and waits for the graph to scroll.
TEST_F(HiscorePanelTest, TheGraphStopsAtThePanelsLeftEdge) {
    Assets.IconStripSoft = WhiteStrip();
    for (int i = 0; i < 25; ++i) Add(100 + i);
    RigRecordDrawing(true);
    BeginFrame(1);
    DrawHiscorePanel(895, PanelW, 0, 0, 0, 1);
    std::vector<float> dots;
    for (const DrawnImage& image : RigDrawnSoFar().images) {
        // Handles are centred, so subtracting half the 16-unit cell gives a dot's left edge.
        if (image.image == Assets.IconStripSoft) dots.push_back(image.x - 8);
    }
    // Dots sit at W - 24 - 18k: k = 19 gives 914, which is drawn, while k = 20 gives 896, which is
    // not right of 896.
    ASSERT_EQ(dots.size(), 20u);
    EXPECT_FLOAT_EQ(dots.front(), W - 24 - 8);
    EXPECT_FLOAT_EQ(dots.back(), 914 - 8);
}

// The detail box says "Complete!" for a game whose Best[30] is 1, and its date before its time.
TEST_F(HiscorePanelTest, TheDetailBoxShowsCompleteAndTheDateBeforeTheTime) {
    const struct {
        int best30;
        int best29;
        bool complete;
    } cases[] = {{1, 0, true}, {0, 0, false}, {2, 0, false}, {0, 1, false}};
    RigRecordDrawing(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.best30 << "," << c.best29);
        // Each case starts from a single game.
        Hiscores.LocalScores.clear();
        const ScoresRef game = Add(1234);
        // Only Best[30] equal to 1 marks completion; Best[29] has no effect.
        game->Best[30] = c.best30;
        game->Best[29] = c.best29;
        HiscorePanel.SelectedIndex = 1001;
        Show();
        const std::vector<DrawnText> complete = TextsReading(RigDrawnSoFar(), "Complete!");
        ASSERT_EQ(complete.size(), c.complete ? 1u : 0u);
        if (c.complete) {
            EXPECT_EQ(complete[0].x, PanelX + 9);
            EXPECT_EQ(complete[0].y, G - 669);
            EXPECT_EQ(complete[0].valign, AlignCentre);
        }
        // The timestamp set by Add renders as this text, date first, bottom-aligned on the table's
        // top line.
        const std::vector<DrawnText> when = TextsReading(RigDrawnSoFar(), "09-12-2012, 14:05:07");
        ASSERT_EQ(when.size(), 1u);
        EXPECT_EQ(when[0].y, G - 583);
        EXPECT_EQ(when[0].valign, AlignEnd);
    }
}

TEST_F(HiscorePanelTest, PointerAndClicksChooseTheDetailBoxGame) {
    const ScoresRef newest = Add(10);
    const ScoresRef second = Add(30);
    const ScoresRef third = Add(20);
    // Two bits set, so two badges are drawn.
    newest->Badges = 0b101;

    PointAt(W - 24, G - 50);
    Show();
    EXPECT_EQ(HiscorePanel.HoverRecord, newest);
    // One dot each and the two badges held.
    EXPECT_EQ(Draw.DrawnCount[MainSprites], 5);

    // The press is registered by PollInput before the frame that reads the click.
    RigButtonDown(1);
    PollInput();
    PointAt(W - 42, G - 100);
    Show();
    // A graph click stores the clicked dot's 1-based position from the newest, here 2.
    EXPECT_EQ(HiscorePanel.SelectedIndex, 2);
    RigButtonUp(1);
    PollInput();
    PointAt(10, 10);
    Show();
    // With the pointer away from the panel, HoverRecord falls back to the selected game.
    EXPECT_EQ(HiscorePanel.HoverRecord, second);

    // Table row 2 holds the second-best game, the third.
    RigButtonDown(1);
    PollInput();
    // A point 5 units into the second 17-unit row.
    PointAt(PanelX + 50, G - 579 + 17 + 5);
    Show();
    // A table click stores 1000 plus the row number.
    EXPECT_EQ(HiscorePanel.SelectedIndex, 1002);
    RigButtonUp(1);
    PollInput();
    PointAt(10, 10);
    Show();
    EXPECT_EQ(HiscorePanel.HoverRecord, third);
}

TEST_F(HiscorePanelTest, PointerInAScrollZoneScrollsTheGraphWithinItsRange) {
    Add(1);
    const struct {
        int x;
        int start;
        int frames;
        int expected;
    } cases[] = {
        {W - PanelW - 20, 0, 3, 24},
        {W - PanelW - 20, 992, 5, 1000},
        {W - 10, 24, 2, 8},
        {W - 10, 8, 4, 0},
        {W / 2, 400, 3, 400},
    };
    for (const auto& c : cases) {
        HiscorePanel.GraphScroll = c.start;
        PointAt(c.x, G - 75);
        for (int f = 0; f < c.frames; ++f) Show();
        EXPECT_EQ(HiscorePanel.GraphScroll, c.expected) << c.x << " from " << c.start;
    }
    HiscorePanel.GraphScroll = 0;
    PointAt(W - PanelW - 20, G - 75);
    // With a final argument of 0, the pointer in the scroll zone moves nothing.
    DrawHiscorePanel(PanelX, PanelW, 0, 0, 0, 0);
    EXPECT_EQ(HiscorePanel.GraphScroll, 0);
}

}  // namespace

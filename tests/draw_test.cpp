/*
 * Tests the drawing helpers on an 800 x 600 headless display, reading results back either as
 * back-buffer pixels or from the rig's drawing recorder. The fixture resets the shared Draw,
 * Frame, Display, Config and Assets globals and the draw state, then clears the screen to black.
 * Every pixel check is measured against that black start. Most tests walk a table of cases and
 * reset the state they touch on each pass, with Cls, BeginFrame or fresh globals, so one case
 * cannot leak into the next. The tests that need no screen skip the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "config/settings.h"
#include "engine/assets.h"
#include "engine/blend_kind.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

// Opaque ARGB values: the top byte is alpha, then red, green and blue, as Channel takes them
// apart.
constexpr uint32_t Black = 0xFF000000;
constexpr uint32_t White = 0xFFFFFFFF;

// The shared 800 x 600 headless display, whose logical units are its pixels, so a position read
// back from the back buffer is the position drawn.
class DrawHelpers : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        Draw = {};
        Frame = {};
        Display = {};
        // The logical size must match the headless back buffer, so a position drawn is the pixel
        // read back.
        Display.LogicalWidth = 800;
        Display.LogicalHeight = 600;
        Config = {};
        Assets = {};
        // Switched on before any image loads, so images the tests load get a centred handle.
        SetAutoCentreHandles(true);
        ResetDrawState();
        // Leaves the back buffer black, the baseline every pixel check compares against.
        Cls();
    }

    // A white square of side pixels, loaded as an image with its handle at the centre.
    static Image WhiteSquare(int side) {
        ScratchFolder folder;
        const Pixmap pixmap = CreatePixmap(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) WritePixel(pixmap, x, y, White);
        // The PNG is written and loaded back while the scratch folder is still in scope.
        EXPECT_EQ(SavePNG(pixmap, "square.png", 9), 1);
        return LoadImageFile("square.png", MaskBlack);
    }
};

// One 8-bit channel of an ARGB pixel: shift 16 is red, 8 green, 0 blue, so 0xFF0A141E at shift 8
// gives 0x14, 20.
int Channel(uint32_t argb, int shift) {
    return static_cast<int>((argb >> shift) & 0xFF);
}

TEST(DrawClamp, Bounds) {
    struct Case {
        float v, lo, hi, expected;
    };
    // Both bounds are inclusive; NaN lands on the low bound and infinity on the high bound.
    const std::vector<Case> cases = {
        {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {0, 0, 10, 0}, {10, 0, 10, 10},
        {std::numeric_limits<float>::quiet_NaN(), 0, 255, 0},
        {std::numeric_limits<float>::infinity(), 0, 1, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Clamp(c.v, c.lo, c.hi), c.expected) << c.v;
}

TEST(DrawCursorInside, StrictOnEveryEdge) {
    struct Case {
        int cx, cy;
        int expected;
    };
    // Rectangle (100, 50, 20, 10): inside means 100 < x < 120 and 50 < y < 60.
    const std::vector<Case> cases = {
        {110, 55, 1}, {101, 51, 1}, {119, 59, 1},
        {100, 55, 0}, {120, 55, 0}, {110, 50, 0}, {110, 60, 0},
        {99, 55, 0},  {110, 61, 0}, {100, 50, 0}, {120, 60, 0},
    };
    // Frame is reset for each case, so only the cursor differs; edges and corners all count as
    // outside.
    for (const Case& c : cases) {
        Frame = {};
        Frame.CursorX = c.cx;
        Frame.CursorY = c.cy;
        EXPECT_EQ(CursorInside(100, 50, 20, 10), c.expected) << c.cx << "," << c.cy;
    }
}

TEST_F(DrawHelpers, ApplyColourClampsAndLeavesAlphaAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float alphaBefore;
        float r, g, b;
        std::optional<float> alpha;
        float alphaAfter;
        int red, green, blue;  // what lands on black
    };
    // In the first case 300 clamps to 255, -5 to 0 and 127.9 truncates to 127. A negative alpha
    // clamps to 0, so white blends to nothing over black.
    const std::vector<Case> cases = {
        {"clamped and truncated", 1, 300, -5, 127.9f, std::nullopt, 1, 255, 0, 127},
        {"alpha above 1", 0.3f, 255, 255, 255, 1.7f, 1, 255, 255, 255},
        {"alpha below 0", 1, 255, 255, 255, -0.5f, 0, 0, 0, 0},
        {"omitted alpha kept", 0, 255, 255, 255, std::nullopt, 0, 0, 0, 0},
        {"not a number", 1, nan, 10, 20, std::nullopt, 1, 0, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each pass so every rectangle lands on black; the alpha set just before is what
        // ApplyColour must keep or replace.
        Cls();
        SetAlpha(c.alphaBefore);
        ApplyColour(c.r, c.g, c.b, c.alpha);
        EXPECT_FLOAT_EQ(GetAlpha(), c.alphaAfter);
        DrawRect(0, 0, 10, 10);
        const uint32_t pixel = ScreenPixel(5, 5);
        EXPECT_EQ(Channel(pixel, 16), c.red);
        EXPECT_EQ(Channel(pixel, 8), c.green);
        EXPECT_EQ(Channel(pixel, 0), c.blue);
    }
}

TEST_F(DrawHelpers, BlendKinds) {
    struct Case {
        int kind;
        BlendMode mode;
    };
    // Kinds 0 to 3 map in order; any other kind, above or below, gives LightBlend.
    const std::vector<Case> cases = {{0, SolidBlend}, {1, AlphaBlend}, {2, ShadeBlend},
                                     {3, LightBlend}, {4, LightBlend}, {-1, LightBlend}};
    for (const Case& c : cases) {
        SetBlendKind(c.kind);
        EXPECT_EQ(GetBlend(), c.mode) << c.kind;
    }
}

TEST_F(DrawHelpers, AlignedTextMovesByTruncatedHalves) {
    const Font font = LoadFontFile(GameFilesDir() + "Common/November.ttf", 19);
    ASSERT_TRUE(font) << "the asset pack is not built";
    SetTextFont(font);
    // A text of odd width, so a half rounded the wrong way shows as a one-pixel shift.
    std::string text = "Tippy";
    // The last candidate of odd width wins; the assert below stops the test if none is odd.
    for (const char* candidate : {"Tippy", "Toppy!", "Blasty", "Wq1", "ab", "abc", "i", "il"})
        if (TextWidthOf(candidate) % 2 == 1) text = candidate;
    const int w = TextWidthOf(text);
    const int h = TextHeightOf();
    ASSERT_EQ(w % 2, 1);

    auto grab = [] { return GrabPixmap(0, 0, 300, 200); };
    struct Case {
        int halign, valign;
        int dx, dy;
    };
    // With w odd, say 47, centring moves by -(47 / 2) = -23, truncated, not -24.
    const std::vector<Case> cases = {
        {0, 0, 0, 0},         {1, 1, -(w / 2), -(h / 2)}, {2, 2, -w, -h},
        {1, 0, -(w / 2), 0},  {0, 2, 0, -h},              {3, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.halign << "," << c.valign);
        Cls();
        // Values beyond the named ones move nothing, as 0 does.
        DrawAlignedText(100, 50, text, static_cast<TextAlign>(c.halign), static_cast<TextAlign>(c.valign));
        const Pixmap aligned = grab();
        Cls();
        DrawTextAt(text, 100 + c.dx, 50 + c.dy);
        const Pixmap direct = grab();
        int lit = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                // Each aligned draw must match, pixel for pixel, a plain draw at the expected
                // offset.
                ASSERT_EQ(ReadPixel(aligned, x, y), ReadPixel(direct, x, y)) << x << "," << y;
                lit += ReadPixel(direct, x, y) != Black;
            }
        // Guards against both grabs being blank, which would match trivially.
        EXPECT_GT(lit, 0);
    }
}

TEST_F(DrawHelpers, UseFontFallsBackToFamilyOneAndStepZero) {
    // Only the entries the cases land on hold a font, each of its own height.
    const std::vector<std::pair<int, int>> filled = {{0, 12}, {4, 20}, {10, 28}, {13, 36}, {28, 44}};
    for (auto [entry, size] : filled) {
        Assets.FontGrid[entry] = LoadFontFile(GameFilesDir() + "Common/November.ttf", size);
        ASSERT_TRUE(Assets.FontGrid[entry]) << "the asset pack is not built";
    }
    auto heightOf = [](const Font& font) {
        SetTextFont(font);
        return TextHeightOf();
    };
    const Font other = LoadFontFile(GameFilesDir() + "Common/November.ttf", 52);
    std::vector<int> heights = {heightOf(nullptr), heightOf(other)};
    for (auto [entry, size] : filled) heights.push_back(heightOf(Assets.FontGrid[entry]));
    std::sort(heights.begin(), heights.end());
    // All heights must differ, or a wrong pick could pass unnoticed; nullptr stands for the
    // built-in font.
    ASSERT_EQ(std::adjacent_find(heights.begin(), heights.end()), heights.end());
    struct Case {
        int family, step;
        int entry;
    };
    // The entries follow (family - 1) * 10 + step. Families 0, -1, 4 and 5 fall back to family
    // one, and steps -1, 9 and 12 fall back to step zero. So family 2, step 9 lands on 10, and
    // family 5, step 12 on 0.
    const std::vector<Case> cases = {
        {5, 12, 0}, {1, 0, 0}, {2, 3, 13}, {3, 8, 28}, {0, 4, 4},
        {-1, 4, 4}, {1, -1, 0}, {2, 9, 10}, {4, 8, 8},
    };
    for (const Case& c : cases) {
        const int expected = heightOf(Assets.FontGrid[c.entry]);
        // Set first, so a UseFont that changed nothing would leave the size-52 height, which
        // matches no entry.
        SetTextFont(other);
        UseFont(static_cast<FontFace>(c.family), c.step);
        EXPECT_EQ(TextHeightOf(), expected) << c.family << "," << c.step;
    }
}

TEST_F(DrawHelpers, BudgetCutsOffAndBeginFrameResets) {
    const Image square = WhiteSquare(8);
    Draw.DrawLimit[MainSprites] = 1000;
    BeginFrame(1);
    for (int i = 0; i < 1000; ++i) DrawBudgetedImage(square, 0, 0, 0, MainSprites);
    // The 1001st image is refused: the count stops at the limit and this square's middle stays
    // black.
    DrawBudgetedImage(square, 100, 100, 0, MainSprites);
    EXPECT_EQ(Draw.DrawnCount[MainSprites], 1000);
    EXPECT_EQ(ScreenPixel(104, 104), Black);

    // BeginFrame(0) zeroes the MainSprites count but leaves kind 11 at 7. It also keeps the
    // screen, while BeginFrame(1) clears it.
    Draw.DrawnCount[11] = 7;
    BeginFrame(0);
    EXPECT_EQ(Draw.DrawnCount[MainSprites], 0);
    EXPECT_EQ(Draw.DrawnCount[11], 7);
    EXPECT_EQ(ScreenPixel(4, 4), White);  // not cleared
    DrawBudgetedImage(square, 100, 100, 0, MainSprites);
    EXPECT_EQ(ScreenPixel(104, 104), White);

    BeginFrame(1);
    EXPECT_EQ(ScreenPixel(4, 4), Black);
}

TEST_F(DrawHelpers, BudgetedImageHasItsTopLeftAtThePosition) {
    const Image square = WhiteSquare(8);
    Draw.DrawLimit[MainSprites] = 10;
    // At scale 2 the 8-pixel square covers 100 to 115 by 200 to 215; the checks probe one pixel
    // past each edge.
    ApplyScale(2);
    DrawBudgetedImage(square, 100, 200, 0, MainSprites);
    EXPECT_EQ(ScreenPixel(100, 200), White);
    EXPECT_EQ(ScreenPixel(115, 215), White);
    EXPECT_EQ(ScreenPixel(99, 200), Black);
    EXPECT_EQ(ScreenPixel(100, 199), Black);
    EXPECT_EQ(ScreenPixel(116, 215), Black);
    EXPECT_EQ(ScreenPixel(115, 216), Black);
}

TEST_F(DrawHelpers, BadKindDrawsNothing) {
    const Image square = WhiteSquare(8);
    Draw.DrawLimit.fill(100);
    // Every limit is 100, so only the out-of-range kind can stop these draws.
    for (int kind : {-1, 20, 1000}) DrawBudgetedImage(square, 0, 0, 0, kind);
    EXPECT_EQ(ScreenPixel(4, 4), Black);
}

TEST_F(DrawHelpers, SlowSystemSkipsOddCycles) {
    const Image square = WhiteSquare(8);
    struct Case {
        int slow, parity;
        bool drawn;
    };
    // Only a slow system on odd parity skips drawing. The glow call adds a second main sprite and
    // one glow sprite.
    const std::vector<Case> cases = {{0, 0, true}, {0, 1, true}, {1, 0, true}, {1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slow " << c.slow << " parity " << c.parity);
        Settings[SlowSystem] = c.slow;
        Frame.FrameParity = c.parity;
        Draw.DrawLimit.fill(100);
        BeginFrame(1);
        DrawBudgetedImage(square, 0, 0, 0, MainSprites);
        DrawGlowImage(square, 50, 0, 0, square, 1.1f, 1);
        EXPECT_EQ(Draw.DrawnCount[MainSprites], c.drawn ? 2 : 0);
        EXPECT_EQ(Draw.DrawnCount[GlowSprites], c.drawn ? 1 : 0);
        EXPECT_EQ(ScreenPixel(4, 4), c.drawn ? White : Black);
        EXPECT_EQ(ScreenPixel(54, 4), c.drawn ? White : Black);
    }
}

TEST_F(DrawHelpers, GlowCountsEvenWhenInvisibleAndRestoresState) {
    const Image square = WhiteSquare(8);
    Draw.DrawLimit[MainSprites] = 100;
    Draw.DrawLimit[GlowSprites] = 1;
    SetDrawScale(1.5f, 2);
    SetAlpha(0.75f);
    SetBlendKind(0);
    // The glow limit is 1, and this alpha-0 glow still uses it up. The next call's glow is
    // therefore refused, while both main images count.
    DrawGlowImage(square, 10, 10, 0, square, 1.1f, 0);
    DrawGlowImage(square, 10, 10, 0, square, 1.1f, 1);
    EXPECT_EQ(Draw.DrawnCount[MainSprites], 2);
    EXPECT_EQ(Draw.DrawnCount[GlowSprites], 1);
    // Scale, alpha and blend were set before the glow calls and must come back unchanged.
    EXPECT_FLOAT_EQ(GetDrawScale().x, 1.5f);
    EXPECT_FLOAT_EQ(GetDrawScale().y, 2);
    EXPECT_FLOAT_EQ(GetAlpha(), 0.75f);
    EXPECT_EQ(GetBlend(), SolidBlend);
}

// The glow is the glow image, centred where the main image is (by the main image's size), its
// scale times the glow scale, its alpha times the glow alpha, added on; the state comes back.
TEST_F(DrawHelpers, GlowCopyIsScaledAddedAndCentredOnTheImage) {
    const Image square = WhiteSquare(8);
    const Image glow = WhiteSquare(16);
    Draw.DrawLimit.fill(100);
    RigRecordDrawing(true);
    SetDrawScale(1.5f, 2);
    SetAlpha(0.75f);
    SetBlendKind(0);
    DrawGlowImage(square, 10, 10, 0, glow, 1.1f, 0.8f);
    const DrawnFrame& drawn = RigDrawnSoFar();
    ASSERT_EQ(drawn.images.size(), 2u);
    const DrawnImage& main = drawn.images[0];
    const DrawnImage& copy = drawn.images[1];
    EXPECT_EQ(main.image, square);
    EXPECT_EQ(copy.image, glow);
    for (const DrawnImage* image : {&main, &copy}) {
        // Both copies are centred by the main image's size: 10 + 8 * 1.5 / 2 = 16 across and 10 +
        // 8 * 2 / 2 = 18 down. The glow's own 16 pixels play no part.
        EXPECT_FLOAT_EQ(image->x, 10 + 8 * 1.5f / 2);
        EXPECT_FLOAT_EQ(image->y, 10 + 8 * 2.0f / 2);
        EXPECT_EQ(image->frame, 0);
    }
    EXPECT_FLOAT_EQ(main.paint.scale.x, 1.5f);
    EXPECT_FLOAT_EQ(main.paint.alpha, 0.75f);
    EXPECT_EQ(main.paint.blend, SolidBlend);
    // The glow scale 1.1 multiplies each axis. The glow alpha multiplies the alpha, 0.75 * 0.8 =
    // 0.6, and the copy is added with LightBlend.
    EXPECT_FLOAT_EQ(copy.paint.scale.x, 1.5f * 1.1f);
    EXPECT_FLOAT_EQ(copy.paint.scale.y, 2 * 1.1f);
    EXPECT_FLOAT_EQ(copy.paint.alpha, 0.75f * 0.8f);
    EXPECT_EQ(copy.paint.blend, LightBlend);
    EXPECT_FLOAT_EQ(GetDrawScale().y, 2);
    EXPECT_FLOAT_EQ(GetAlpha(), 0.75f);
    EXPECT_EQ(GetBlend(), SolidBlend);
}

TEST(TextFlow, LinesKeepTheirPlacesUntilOneWouldReachTheNext) {
    struct Line {
        int top, height;
        int placed;
    };
    // 20 apart holds 18-unit lines; a 30-unit line pushes the rest down by 10; a wide gap later
    // takes back nothing, the shift stays.
    const std::vector<Line> lines = {{4, 18, 4}, {24, 18, 24}, {44, 30, 44}, {64, 18, 74}, {120, 18, 130}};
    TextFlow flow;
    // Lines at 4 and 24 fit within their 20 gap. The 30-high line at 44 ends at 74, past 64, so
    // that line moves to 74. The +10 shift then holds, 120 becoming 130, and the bottom is 130 +
    // 18 = 148.
    for (const Line& line : lines) EXPECT_EQ(flow.Place(line.top, line.height), line.placed) << line.top;
    EXPECT_EQ(flow.bottom, 148);
}

TEST(TextCuts, EllipsisAtTheEndAndTheTailThatFits) {
    SetTextFont(nullptr);  // the built-in font: 12 units a character
    struct Case {
        std::string text;
        int width;
        std::string cut, tail;
    };
    // At 12 units a character, "..." takes 36. At 119, six letters plus it make 108, and a seventh
    // would make 120. At 20 the cut still gives "..." though it is wider.
    const std::vector<Case> cases = {
        {"abcdefghij", 120, "abcdefghij", "abcdefghij"},
        {"abcdefghij", 119, "abcdef...", "bcdefghij"},
        {"abcdefghij", 36, "...", "hij"},
        {"abcdefghij", 20, "...", "j"},
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(CutToWidth(c.text, c.width), c.cut);
        EXPECT_EQ(TailToWidth(c.text, c.width), c.tail);
    }
}

TEST_F(DrawHelpers, EmptyImagesDrawNothing) {
    Draw.DrawLimit.fill(100);
    // Null images and null glow images leave the screen untouched even with the budgets open.
    DrawBudgetedImage(nullptr, 0, 0, 0, MainSprites);
    DrawGlowImage(nullptr, 0, 0, 0, nullptr, 1.1f, 1);
    EXPECT_EQ(ScreenPixel(0, 0), Black);
}

// No display: the easing is the point here, and drawing 83 backdrops would only cost time.
TEST(DrawBackdropEasing, ReachesItsTargetOnThe83rdCall) {
    Draw = {};
    Display = {};
    // Only green differs from its target; it must stay short after 82 calls and land exactly on 1
    // at the 83rd.
    Draw.BackdropColour = {0.2f, 0.0f, 1.0f};
    Draw.BackdropTarget = {0.2f, 1.0f, 1.0f};
    for (int call = 1; call <= 82; ++call) DrawBackdrop();
    EXPECT_NE(Draw.BackdropColour.g, 1.0f);
    DrawBackdrop();
    EXPECT_EQ(Draw.BackdropColour.g, 1.0f);
    EXPECT_EQ(Draw.BackdropColour.r, 0.2f);
    EXPECT_EQ(Draw.BackdropColour.b, 1.0f);
}

// The bands as single long rectangles, the plain way to draw them.
void DrawBandsWhole() {
    // The reference drawing. Bands every 10 units of height sit at 3 * y, 30 high, turned -45
    // degrees and 1800 wider than the screen. Each band's level rises by one from 26. Resetting
    // before and after keeps the rotation out of later drawing.
    ResetDrawState();
    float level = 25;
    SetDrawRotation(-45);
    for (int y = 0; y <= Display.LogicalHeight; y += 10) {
        level += 1;
        ApplyColour(level * Draw.BackdropColour.r, level * Draw.BackdropColour.g,
                    level * Draw.BackdropColour.b);
        DrawRect(-100, 3.0f * y, static_cast<float>(Display.LogicalWidth + 1800), 30);
    }
    ResetDrawState();
}

TEST_F(DrawHelpers, BackdropCoversTheScreenWithTheBands) {
    for (auto [w, h] : {std::pair{800, 600}, {1280, 960}, {1600, 900}, {1440, 900}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        Display.LogicalWidth = w;
        Display.LogicalHeight = h;
        // Both the globals and the display's logical size change, though only an 800 by 600 region
        // is grabbed.
        SetLogicalResolution(w, h);
        SetDrawScale(3, 3);
        SetAlpha(0.2f);
        Cls();
        DrawBackdrop();
        // DrawBackdrop must leave alpha 1, AlphaBlend and scale 1, whatever was set before it.
        EXPECT_FLOAT_EQ(GetAlpha(), 1);
        EXPECT_EQ(GetBlend(), AlphaBlend);
        EXPECT_FLOAT_EQ(GetDrawScale().x, 1);
        const Pixmap drawn = GrabPixmap(0, 0, 800, 600);
        Cls();
        DrawBandsWhole();
        const Pixmap whole = GrabPixmap(0, 0, 800, 600);
        // Band edges may fall a pixel apart, which shows as the neighbouring band, one step away.
        int unlit = 0;
        int worst = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const uint32_t a = ReadPixel(drawn, x, y);
                const uint32_t b = ReadPixel(whole, x, y);
                // Any black pixel means the bands left a gap. The worst per-channel difference
                // stays within one band step.
                unlit += a == Black;
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::abs(Channel(a, shift) - Channel(b, shift)));
            }
        EXPECT_EQ(unlit, 0);
        EXPECT_LE(worst, 1);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

// The shipped face if the game tree is staged, else the Debian package it comes from.
std::string AFontFile() {
    for (std::string path : {GameFilesDir() + "Common/November.ttf",
                             std::string("/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf")}) {
        if (FileTypeOf(path) == 1) return path;
    }
    return "";
}

struct Extent {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

// The box of lit pixels in the top-left 400 x 300 of a black screen.
Extent LitExtent() {
    Pixmap shot = GrabPixmap(0, 0, 400, 300);
    Extent e;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            if ((ReadPixel(shot, x, y) & 0xFF) < 64) continue;
            e.left = std::min(e.left, x);
            e.top = std::min(e.top, y);
            e.right = std::max(e.right, x + 1);
            e.bottom = std::max(e.bottom, y + 1);
        }
    }
    return e;
}

void ClearWhite() {
    Cls();
    SetBlend(AlphaBlend);
    SetColor(255, 255, 255);
    SetAlpha(1);
    SetDrawScale(1, 1);
    SetDrawRotation(0);
}

class Text : public HeadlessTest {};

TEST_F(Text, TrueTypeMetricsAreWholeSumsOfAdvances) {
    std::string path = AFontFile();
    ASSERT_FALSE(path.empty()) << "no font file found";
    Font small = LoadFontFile(path, 12);
    Font large = LoadFontFile(path, 48);
    ASSERT_TRUE(small);
    ASSERT_TRUE(large);
    SetTextFont(small);
    int smallHeight = TextHeightOf();
    EXPECT_EQ(TextWidthOf(""), 0);
    EXPECT_EQ(TextWidthOf("Wi"), TextWidthOf("W") + TextWidthOf("i"));
    EXPECT_GT(TextWidthOf("W"), TextWidthOf("i"));
    EXPECT_GT(TextWidthOf("\xE9"), 0) << "Latin-1 e acute";
    SetTextFont(large);
    EXPECT_GT(TextHeightOf(), 3 * smallHeight);
    EXPECT_GE(TextHeightOf(), 48);
    EXPECT_LT(TextHeightOf(), 48 * 2);
}

// Text turns about the point it is aligned by: centred text about its own centre, so a half turn
// mirrors its ink about that point and a quarter turn keeps the point inside it; text aligned by
// its top-left still turns about its top-left.
TEST_F(Text, TurnedTextTurnsAboutThePointItIsAlignedBy) {
    Font font = LoadFontFile(AFontFile(), 40);
    ASSERT_TRUE(font);
    SetTextFont(font);
    ClearWhite();
    DrawTextAt("Hxy", 200, 150, AlignCentre, AlignCentre);
    const Extent upright = LitExtent();
    ASSERT_FALSE(upright.Empty());
    ClearWhite();
    SetDrawRotation(180);
    DrawTextAt("Hxy", 200, 150, AlignCentre, AlignCentre);
    const Extent half = LitExtent();
    ASSERT_FALSE(half.Empty());
    EXPECT_NEAR(half.left + half.right, 400 * 2 - (upright.left + upright.right), 3);
    EXPECT_NEAR(half.top + half.bottom, 300 * 2 - (upright.top + upright.bottom), 3);
    ClearWhite();
    SetDrawRotation(87);
    DrawTextAt("Hxy", 200, 150, AlignCentre, AlignCentre);
    const Extent leaning = LitExtent();
    EXPECT_LT(leaning.left, 200);
    EXPECT_GT(leaning.right, 200);
    EXPECT_LT(leaning.top, 150);
    EXPECT_GT(leaning.bottom, 150);
    ClearWhite();
    SetDrawRotation(180);
    DrawTextAt("Hxy", 200, 150);
    const Extent aboutCorner = LitExtent();
    EXPECT_LE(aboutCorner.right, 201);
    EXPECT_LE(aboutCorner.bottom, 151);
}

TEST_F(Text, TextIsDrawnFromItsTopLeftWithinItsMetrics) {
    Font font = LoadFontFile(AFontFile(), 32);
    ASSERT_TRUE(font);
    SetTextFont(font);
    ClearWhite();
    DrawTextAt("Hxy", 100, 50);
    Extent e = LitExtent();
    ASSERT_FALSE(e.Empty());
    EXPECT_GE(e.left, 100);
    EXPECT_LE(e.right, 100 + TextWidthOf("Hxy") + 2);
    EXPECT_GE(e.top, 50);
    EXPECT_LE(e.bottom, 50 + TextHeightOf());

    // Scale works about the top-left; the metrics stay unscaled.
    int width = TextWidthOf("Hxy");
    ClearWhite();
    SetDrawScale(2, 2);
    DrawTextAt("Hxy", 100, 50);
    Extent twice = LitExtent();
    EXPECT_EQ(TextWidthOf("Hxy"), width);
    EXPECT_NEAR(twice.right - twice.left, 2 * (e.right - e.left), 3);
    EXPECT_NEAR(twice.top - 50, 2 * (e.top - 50), 2);
}

// A size is a line height: whatever share of its ascender-to-descender span a face's em takes,
// the face is scaled so that the span is the size, and its letters stand inside that line.
TEST_F(Text, EveryShippedFaceFillsTheLineHeightAskedFor) {
    std::vector<std::string> faces;
    for (const char* face : {"SVBasicManual.ttf", "November.ttf", "Blue Highway.ttf", "Acknowledge TT BRK.ttf"})
        faces.push_back(GameFilesDir() + "Common/" + face);
    ASSERT_EQ(FileTypeOf(faces[0]), 1) << "the asset pack is not built";
    for (const std::string& face : faces) {
        for (int size : {10, 17, 40, 96}) {
            SCOPED_TRACE(face + " at " + std::to_string(size));
            Font font = LoadFontFile(face, size);
            ASSERT_TRUE(font);
            SetTextFont(font);
            EXPECT_EQ(TextHeightOf(), size);
            ClearWhite();
            DrawTextAt("Hxgjy", 100, 50);
            const Extent e = LitExtent();
            ASSERT_FALSE(e.Empty());
            EXPECT_GE(e.top, 50 - 1);
            EXPECT_LE(e.bottom, 50 + size + 1);
            // The letters fill most of the line: from the capitals' top to the descenders' foot.
            EXPECT_GE(e.bottom - e.top, size * 6 / 10);
        }
    }
}

// Ink is where a text's glyphs cover pixels, from its top-left: inside its box, above a capital's
// top and a descender's foot, and nothing for a text of spaces.
TEST_F(Text, InkLiesWhereTheGlyphsCoverPixels) {
    Font font = LoadFontFile(AFontFile(), 32);
    ASSERT_TRUE(font);
    SetTextFont(font);
    const TextInkBox capital = TextInkOf("H");
    const TextInkBox low = TextInkOf("a");
    const TextInkBox descender = TextInkOf("ag");
    EXPECT_GT(capital.top, 0);
    EXPECT_LT(capital.top, low.top);
    EXPECT_EQ(capital.bottom, low.bottom) << "both stand on the baseline";
    EXPECT_GT(descender.bottom, low.bottom);
    EXPECT_LE(descender.bottom, TextHeightOf());
    EXPECT_GT(descender.right, low.right);
    EXPECT_LE(descender.right, TextWidthOf("ag"));
    EXPECT_TRUE(TextInkOf("   ").Empty());
    EXPECT_TRUE(TextInkOf("").Empty());
    // Drawn, the ink is where it says, in the back buffer's pixels.
    ClearWhite();
    DrawTextAt("H", 100, 50);
    const Extent e = LitExtent();
    EXPECT_NEAR(e.top, 50 + capital.top, 1);
    EXPECT_NEAR(e.bottom, 50 + capital.bottom, 1);
}

// Glyphs are rasterised for the size text has on the screen, and a window dragged through many
// sizes keeps only a few of those at once; a new display lets them all go.
TEST_F(Text, GlyphsForScreenSizesAreFewAndGoWithTheDisplay) {
    Font font = LoadFontFile(AFontFile(), 40);
    ASSERT_TRUE(font);
    SetTextFont(font);
    const int64_t measuresOnly = MemoryInUse();
    auto drawnAt = [](int windowW) {
        RigResizeWindow(windowW, windowW * 3 / 4);
        ClearWhite();
        DrawTextAt("Glyphs", 10, 10);
        Flip(0);
        return MemoryInUse();
    };
    drawnAt(800);
    const int64_t twoSizes = drawnAt(760);
    EXPECT_GT(twoSizes, measuresOnly);
    int64_t kept = 0;
    for (int w = 720; w >= 400; w -= 20) kept = drawnAt(w);
    EXPECT_LE(kept, twoSizes) << "only the last two sizes, each smaller, are kept";
    CloseDisplay();
    EXPECT_EQ(MemoryInUse(), measuresOnly);
}

TEST_F(Text, DamagedOrMissingFontsGiveEmptyHandlesAndTheBuiltInFontDraws) {
    ScratchFolder scratch;
    std::ofstream("broken.ttf", std::ios::binary) << "\x00\x01\x00\x00 not really a font";
    EXPECT_FALSE(LoadFontFile("broken.ttf", 16));
    EXPECT_FALSE(LoadFontFile("missing.ttf", 16));
    EXPECT_FALSE(LoadFontFile(".", 16));
    EXPECT_FALSE(LoadFontFile(AFontFile(), 0));
    EXPECT_FALSE(LoadFontFile(AFontFile(), 100000));

    SetTextFont(nullptr);
    EXPECT_EQ(TextHeightOf(), 18);
    EXPECT_EQ(TextWidthOf("abc"), 36);
    EXPECT_EQ(TextWidthOf("\xE9\xFF"), 24);
    ClearWhite();
    DrawTextAt("Hi!", 10, 10);
    Extent e = LitExtent();
    ASSERT_FALSE(e.Empty());
    EXPECT_GE(e.left, 10);
    EXPECT_LE(e.right, 10 + 36);
    EXPECT_GE(e.top, 10);
    EXPECT_LE(e.bottom, 10 + 18);
}

// An author's own strings in UTF-8: Latin-1's characters measure as they do in the game's Latin-1
// texts, a character beyond Latin-1 gets the face's own glyph (and the game's texts keep their
// measures once it has), and a malformed byte or the built-in font gives "?".
TEST_F(Text, Utf8TextDrawsTheFacesOwnGlyphsBeyondLatin1) {
    Font font = LoadFontFile(AFontFile(), 40);
    ASSERT_TRUE(font);
    SetTextFont(font);
    const int latin1 = TextWidthOf("Caf\xE9 Wi");
    EXPECT_EQ(TextWidthOf(u8"Café Wi"), latin1);
    const TextInkBox question = TextInkOf("?");
    for (const char8_t* beyond : {u8"Ω", u8"Ж", u8"€", u8"Ł"}) {
        const std::u8string_view text = beyond;
        const TextInkBox ink = TextInkOf(text);
        EXPECT_GT(TextWidthOf(text), 0) << reinterpret_cast<const char*>(beyond);
        EXPECT_FALSE(ink.Empty()) << reinterpret_cast<const char*>(beyond);
        EXPECT_FALSE(ink.left == question.left && ink.right == question.right && ink.top == question.top)
            << reinterpret_cast<const char*>(beyond) << " drew as ?";
    }
    EXPECT_EQ(TextWidthOf("Caf\xE9 Wi"), latin1);
    EXPECT_EQ(TextWidthOf(u8"ΩΩ"), 2 * TextWidthOf(u8"Ω"));
    for (const char8_t* malformed : {u8"\xFF", u8"\xC0\xAF", u8"\xED\xA0\x80", u8"\xE2\x82"}) {
        const std::u8string_view text = malformed;
        EXPECT_EQ(TextWidthOf(text) % TextWidthOf("?"), 0);
        EXPECT_GT(TextWidthOf(text), 0);
    }

    ClearWhite();
    DrawTextAt(u8"ΩЖ", 10, 10);
    const Extent e = LitExtent();
    ASSERT_FALSE(e.Empty());
    EXPECT_GE(e.left, 10);
    EXPECT_LE(e.right, 10 + TextWidthOf(u8"ΩЖ") + 2);

    SetTextFont(nullptr);
    EXPECT_EQ(TextWidthOf(u8"Ω€"), TextWidthOf("??"));
    EXPECT_EQ(TextWidthOf(u8"é"), TextWidthOf("\xE9"));
}

// An image made from pixels in memory, or from a pixmap, draws those pixels: no file in between.
TEST_F(Text, ImagesFromPixelsInMemoryDrawThosePixels) {
    std::vector<uint32_t> pixels(8 * 4, 0xFF000000);
    for (int x = 0; x < 8; ++x) pixels[static_cast<size_t>(x)] = 0xFFFF0000;  // the top row red
    EXPECT_FALSE(ImageFromPixels(8, 4, std::span(pixels).first(31), 0)) << "fewer pixels than the size";
    EXPECT_FALSE(ImageFromPixels(0, 4, pixels, 0));
    EXPECT_FALSE(ImageFromPixmap(nullptr, 0));
    SetAutoCentreHandles(false);
    Image image = ImageFromPixels(8, 4, pixels, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(ImageWidthOf(image), 8);
    EXPECT_EQ(ImageHeightOf(image), 4);
    Pixmap pixmap = CreatePixmap(8, 4);
    for (int x = 0; x < 8; ++x) WritePixel(pixmap, x, 3, 0xFF00FF00);  // the bottom row green
    Image fromPixmap = ImageFromPixmap(pixmap, 0);
    ASSERT_TRUE(fromPixmap);

    ClearWhite();
    DrawImageAt(image, 20, 20, 0);
    DrawImageAt(fromPixmap, 40, 20, 0);
    Pixmap shot = GrabPixmap(0, 0, 64, 32);
    EXPECT_EQ(ReadPixel(shot, 23, 20) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(ReadPixel(shot, 23, 22) & 0xFFFFFF, 0u);
    EXPECT_EQ(ReadPixel(shot, 43, 23) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(ReadPixel(shot, 43, 20) & 0xFFFFFF, 0u);
}

}  // namespace

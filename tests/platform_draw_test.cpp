/*
 * Checks the platform layer's drawing, screen read-back and display opening against pixels read
 * off a headless display. The parameterised Drawing cases open a HeadlessDisplay on each renderer
 * in turn, paint the screen with FillScreen, then draw under a chosen blend, rotation, scale or
 * resolution and compare ScreenPixel or a grabbed Pixmap with expected colours, exactly or within
 * Near's tolerance. Test images are written as PNGs by MakePng and loaded back, so the loader is
 * exercised too. The Display cases cover mode lists, reopening, renderer fallback, ending the
 * program and a missing video driver. Blend, colour, rotation, scale and handle centring are
 * global state, so cases reset what they change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

struct Rgb {
    int r, g, b;
};

// Splits a pixel into its red, green and blue bytes and drops alpha; shift binds tighter than &,
// so 0xFFC80000 gives (200, 0, 0).
Rgb RgbOf(uint32_t argb) {
    return {static_cast<int>(argb >> 16 & 255), static_cast<int>(argb >> 8 & 255), static_cast<int>(argb & 255)};
}

::testing::AssertionResult Near(uint32_t argb, Rgb want, int tolerance = 2) {
    // Passes when every channel is within tolerance of want; the failure message carries both
    // triples, so a failing EXPECT_TRUE shows the colour actually read.
    Rgb got = RgbOf(argb);
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ")";
}

// Writes a PNG of the given ARGB rows into the current folder.
std::string MakePng(const std::string& name, int w, int h, const std::vector<uint32_t>& pixels) {
    // pixels is read row by row, index i landing at (i % w, i / w), so it must hold at least w * h
    // values; returning the name lets the call feed LoadImageFile directly.
    Pixmap pixmap = CreatePixmap(w, h);
    for (int i = 0; i < w * h; ++i) WritePixel(pixmap, i % w, i / w, pixels[static_cast<size_t>(i)]);
    // A failed save is recorded as a test failure without stopping, and the name is still
    // returned.
    EXPECT_EQ(SavePNG(pixmap, name, 1), 1);
    return name;
}

std::string SolidPng(const std::string& name, int w, int h, uint32_t argb) {
    // Every pixel gets argb; used where only the image's size and tint matter.
    return MakePng(name, w, h, std::vector<uint32_t>(static_cast<size_t>(w * h), argb));
}

void FillScreen(Rgb c) {
    // Blend, rotation, scale and alpha are reset before painting the 800 x 600 screen, so each
    // case starts from a known state whatever the previous one left; colour stays at c afterwards.
    SetBlend(SolidBlend);
    SetDrawRotation(0);
    SetDrawScale(1, 1);
    SetColor(c.r, c.g, c.b);
    SetAlpha(1);
    DrawRect(0, 0, 800, 600);
}

struct Renderer {
    // Handed to SelectBackend; which renderer actually opened is checked by name, not by this
    // value.
    Backend backend;
    bool stock;  // SDL's own OpenGL renderer rather than the layer's
    bool sse2;   // the software renderer's SSE2 loops even where the processor has AVX2
    // What ActiveRendererName must report once the display opens.
    const char* name;
    // Suffix of the generated test name, and the text of the failure when another renderer opened.
    const char* label;
};

// Every case runs on each renderer, the OpenGL ones through the offscreen driver and kept on
// OpenGL even where a software rasteriser runs it: a renderer that does not open fails the case.
class Drawing : public ::testing::TestWithParam<Renderer> {
protected:
    void SetUp() override {
        // The rig switches and the backend are set before the display is constructed, which is
        // when it opens; the name check turns a silent fallback to another renderer into a
        // failure.
        RigAllowHeadlessOpenGL(true);
        RigKeepSoftwareOpenGL(true);
        RigUseStockRenderer(GetParam().stock);
        RigForceSse2(GetParam().sse2);
        SelectBackend(GetParam().backend);
        display = std::make_unique<HeadlessDisplay>();
        ASSERT_TRUE(display->Opened());
        ASSERT_EQ(ActiveRendererName(), GetParam().name) << GetParam().label << " did not open";
    }
    // Owned by the fixture, so the display closes when the case ends.
    std::unique_ptr<HeadlessDisplay> display;
    ScratchFolder scratch;
};

// Both software entries pass Direct3D7 and expect the "software" renderer; they differ only in
// forcing the SSE2 loops.
const Renderer Software{Backend::Direct3D7, false, false, "software", "Software"};
const Renderer SoftwareSse2{Backend::Direct3D7, false, true, "software", "SoftwareSse2"};

// Mesa's OpenGL drivers leave allocations behind at exit that the leak checker of a sanitizer
// build would pin on the test, so such a build draws on the software renderer only.
#if defined(TTB_SANITIZED)
INSTANTIATE_TEST_SUITE_P(Renderers, Drawing, ::testing::Values(Software, SoftwareSse2),
                         [](const auto& info) { return std::string(info.param.label); });
#else
// The label names each instantiation, giving names such as
// Renderers/Drawing.LinesMarkTheirPixels/LayerOpenGL; Direct3D9 is expected to open as OpenGL ES
// 2.
INSTANTIATE_TEST_SUITE_P(Renderers, Drawing,
                         ::testing::Values(Software, SoftwareSse2,
                                           Renderer{Backend::OpenGL, false, false, "opengl", "LayerOpenGL"},
                                           Renderer{Backend::OpenGL, true, false, "opengl", "SdlOpenGL"},
                                           Renderer{Backend::Direct3D9, false, false, "opengles2", "SdlOpenGLES2"}),
                         [](const auto& info) { return std::string(info.param.label); });
#endif

TEST_P(Drawing, BlendModesMixAsSpecified) {
    struct Case {
        const char* name;
        BlendMode blend;
        Rgb background;
        Rgb colour;
        float alpha;
        Rgb want;
    };
    // Expected values follow from the blend: alpha mixes 200*0.5 + 100*0.5 = 150; light adds 100 +
    // 200*0.5 = 200 and 100 + 50*0.5 = 125; saturating light clamps 200 + 200 to 255; shade
    // multiplies, 100*128/255 ≈ 50 and 50*0 = 0.
    const std::vector<Case> cases = {
        {"solid ignores alpha", SolidBlend, {100, 100, 100}, {200, 50, 0}, 0.5f, {200, 50, 0}},
        {"alpha mixes", AlphaBlend, {100, 100, 100}, {200, 50, 0}, 0.5f, {150, 75, 50}},
        {"alpha 0 leaves the screen", AlphaBlend, {100, 100, 100}, {0, 0, 0}, 0.0f, {100, 100, 100}},
        {"light adds source times alpha", LightBlend, {100, 100, 100}, {200, 50, 0}, 0.5f, {200, 125, 100}},
        {"light saturates", LightBlend, {200, 100, 0}, {200, 200, 200}, 1.0f, {255, 255, 200}},
        {"shade multiplies", ShadeBlend, {100, 200, 50}, {128, 255, 0}, 1.0f, {50, 200, 0}},
    };
    // A white texture tinted by the colour must give the same result as a plain rect.
    Image white = LoadImageFile(SolidPng("white.png", 8, 8, 0xFFFFFFFF), 0);
    ASSERT_TRUE(white);
    for (const auto& c : cases) {
        // Each case is drawn once as a rectangle and once as the tinted white image; both must
        // agree with want.
        for (bool textured : {false, true}) {
            FillScreen(c.background);
            SetBlend(c.blend);
            SetColor(c.colour.r, c.colour.g, c.colour.b);
            SetAlpha(c.alpha);
            if (textured) {
                DrawImageAt(white, 100, 100, 0);
            } else {
                DrawRect(100, 100, 8, 8);
            }
            // (104, 104) lies inside the 8 x 8 square at 100..107 only if the image's handle is
            // its top-left corner, which holds while auto-centring is off when the image loads.
            EXPECT_TRUE(Near(ScreenPixel(104, 104), c.want)) << c.name << (textured ? " (image)" : " (rect)");
            // (120, 104) lies outside the square and must keep the background, so the blend cannot
            // spill.
            EXPECT_TRUE(Near(ScreenPixel(120, 104), c.background)) << c.name;
        }
    }
}

TEST_P(Drawing, RotationAndScaleTurnAboutTheHandle) {
    struct Case {
        const char* name;
        bool centred;
        float degrees;
        float sx, sy;
        int left, top, right, bottom;  // the covered display rectangle, exclusive right and bottom
    };
    // A 20 x 10 image drawn at (200, 200).
    const std::vector<Case> cases = {
        {"plain, centred handle", true, 0, 1, 1, 190, 195, 210, 205},
        {"quarter turn clockwise about the centre", true, 90, 1, 1, 195, 190, 205, 210},
        {"scaled about the centre", true, 0, 2, 3, 180, 185, 220, 215},
        {"turned and scaled", true, 90, 2, 1, 195, 180, 205, 220},
        {"top-left handle", false, 0, 1, 1, 200, 200, 220, 210},
        {"quarter turn about the top-left", false, 90, 1, 1, 190, 200, 200, 220},
        {"half turn about the top-left", false, 180, 1, 1, 180, 190, 200, 200},
        {"scaled from the top-left", false, 0, 0.5f, 2, 200, 200, 210, 220},
    };
    // A centred handle sits at (10, 5), so unturned the bar covers 190..210 by 195..205; a quarter
    // turn clockwise about the top-left sends (x, y) to (-y, x), turning 0..20 by 0..10 into
    // -10..0 by 0..20, i.e. 190..200 by 200..220.
    SolidPng("bar.png", 20, 10, 0xFFFFFFFF);
    for (const auto& c : cases) {
        SetAutoCentreHandles(c.centred);
        // Reloaded each case because the handle is fixed when an image loads, from the
        // auto-centring switch at that moment.
        Image bar = LoadImageFile("bar.png", 0);
        ASSERT_TRUE(bar);
        FillScreen({0, 0, 0});
        SetBlend(AlphaBlend);
        SetColor(255, 255, 255);
        SetDrawRotation(c.degrees);
        SetDrawScale(c.sx, c.sy);
        DrawImageAt(bar, 200, 200, 0);
        Pixmap shot = GrabPixmap(0, 0, 400, 400);
        // Every pixel in a two-pixel margin around the expected rectangle is checked; ASSERT stops
        // the case at the first wrong one, and lit means red above half.
        for (int y = c.top - 2; y < c.bottom + 2; ++y) {
            for (int x = c.left - 2; x < c.right + 2; ++x) {
                bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                bool lit = RgbOf(ReadPixel(shot, x, y)).r > 128;
                ASSERT_EQ(lit, inside) << c.name << " at (" << x << ", " << y << ")";
            }
        }
    }
    SetAutoCentreHandles(false);
}

// Small sprites may take another way through a renderer; they must still cover exactly the
// pixels whose centres lie inside them, with the right texel on each.
TEST_P(Drawing, SmallSpritesCoverThePixelsInsideThem) {
    struct Case {
        float x, y, degrees, sx, sy;
    };
    const std::vector<Case> cases = {
        {20.5f, 20.5f, 0, 1, 1},  {40, 40, 30, 1, 1},    {60.3f, 20.7f, 45, 1, 1}, {80, 40, 90, 0.5f, 1},
        {100, 20, 200, 1, 0.75f}, {120, 40, 0, 1.5f, 1}, {2, 2, 15, 1, 1},         {798, 598, 0, 1, 1},
    };
    // Four texels, each a colour of its own: red, green / blue, white.
    MakePng("quarters.png", 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    // The handle is the 2 x 2 image's centre, which the inverse mapping below assumes.
    SetAutoCentreHandles(true);
    Image quarters = LoadImageFile("quarters.png", 0);
    ASSERT_TRUE(quarters);
    for (const auto& c : cases) {
        FillScreen({0, 0, 0});
        SetBlend(AlphaBlend);
        SetColor(255, 255, 255);
        SetDrawRotation(c.degrees);
        SetDrawScale(2 * c.sx, 2 * c.sy);  // 4 x 4 pixels unturned
        DrawImageAt(quarters, c.x, c.y, 0);
        SetDrawRotation(0);
        SetDrawScale(1, 1);
        float cosine = std::cos(c.degrees * 3.14159265f / 180);
        float sine = std::sin(c.degrees * 3.14159265f / 180);
        // The 13 x 13 grab reaches six pixels around the sprite's position, room for its largest
        // case, and is clamped at the screen's left and top for the sprite at (2, 2).
        int left = std::max(0, static_cast<int>(c.x) - 6);
        int top = std::max(0, static_cast<int>(c.y) - 6);
        Pixmap shot = GrabPixmap(left, top, 13, 13);
        for (int py = 0; py < 13; ++py) {
            for (int px = 0; px < 13; ++px) {
                // The pixel centre in the sprite's own units, -1..1 across the two texels.
                float dx = left + px + 0.5f - c.x;
                float dy = top + py + 0.5f - c.y;
                // The offset is turned back by the angle and divided by twice the scale; for the
                // first case, pixel 19's centre 19.5 gives dx = -1, so u = -0.5, in the left
                // texel's column.
                float u = (dx * cosine + dy * sine) / (2 * c.sx);
                float v = (-dx * sine + dy * cosine) / (2 * c.sy);
                float edge = std::max(std::fabs(u), std::fabs(v));
                // Pixels whose centres lie within a fifth of a pixel of an edge may fall either way.
                float slack = 0.2f / (2 * std::min(c.sx, c.sy));
                // Pixels past the 800 x 600 screen are skipped too, as for the sprite at (798,
                // 598); in the first case pixel 18's centre 18.5 gives u = -1, on the outline, so
                // it is skipped.
                if (std::fabs(edge - 1) < slack || left + px >= 800 || top + py >= 600) continue;
                if (std::fabs(u) < slack || std::fabs(v) < slack) continue;  // between texels
                uint32_t want = 0xFF000000;
                // Outside the outline the background is black; inside, the signs pick the texel: u
                // and v negative red, u positive with v negative green, u negative with v positive
                // blue, both positive white.
                if (edge < 1) want = u < 0 ? (v < 0 ? 0xFFFF0000 : 0xFF0000FF) : (v < 0 ? 0xFF00FF00 : 0xFFFFFFFF);
                uint32_t got = ReadPixel(shot, px, py);
                ASSERT_EQ(got, want)
                    << "sprite at (" << c.x << ", " << c.y << ") turned " << c.degrees << ", pixel ("
                    << left + px << ", " << top + py << ")";
            }
        }
    }
    SetAutoCentreHandles(false);
}

TEST_P(Drawing, SmallAndLargeSpritesKeepTheirOrder) {
    SetAutoCentreHandles(true);
    // The handle is taken at load, so this image keeps a centred handle after auto-centring is
    // switched off: drawn at (50, 50) it covers 49..50 both ways.
    Image white = LoadImageFile(SolidPng("white.png", 2, 2, 0xFFFFFFFF), 0);
    SetAutoCentreHandles(false);
    FillScreen({0, 0, 0});
    SetBlend(AlphaBlend);
    SetColor(255, 0, 0);
    DrawImageAt(white, 50, 50, 0);
    SetColor(0, 255, 0);
    DrawRect(48, 48, 2, 4);
    SetColor(0, 0, 255);
    DrawImageAt(white, 49, 51, 0);
    // Green covers x 48..49 and y 48..51, the second image x 48..49 and y 50..51; each probe must
    // show exactly the latest draw over it.
    EXPECT_TRUE(Near(ScreenPixel(50, 49), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(ScreenPixel(49, 49), {0, 255, 0}, 0));
    EXPECT_TRUE(Near(ScreenPixel(48, 50), {0, 0, 255}, 0));
    EXPECT_TRUE(Near(ScreenPixel(49, 51), {0, 0, 255}, 0));
}

TEST_P(Drawing, RectanglesTurnAboutTheirTopLeftCorner) {
    FillScreen({0, 0, 0});
    SetBlend(AlphaBlend);
    SetColor(255, 255, 255);
    SetDrawRotation(90);
    DrawRect(300, 300, 40, 10);
    SetDrawRotation(0);
    // Turned 90 degrees about (300, 300), the 40 x 10 rect covers x 290..299 and y 300..339; (320,
    // 305), where it lay unturned, and (305, 330) must stay black.
    EXPECT_TRUE(Near(ScreenPixel(295, 330), {255, 255, 255}));
    EXPECT_TRUE(Near(ScreenPixel(320, 305), {0, 0, 0}));
    EXPECT_TRUE(Near(ScreenPixel(305, 330), {0, 0, 0}));
}

TEST_P(Drawing, LinesMarkTheirPixels) {
    FillScreen({0, 0, 0});
    SetBlend(AlphaBlend);
    SetColor(255, 0, 0);
    DrawLine(10, 20, 60, 20);
    // A zero-length line still marks its one pixel.
    DrawLine(100, 100, 100, 100);
    // The start point is included, and two rows below the line stays black, so the line is not
    // drawn thick.
    EXPECT_TRUE(Near(ScreenPixel(10, 20), {255, 0, 0}));
    EXPECT_TRUE(Near(ScreenPixel(35, 20), {255, 0, 0}));
    EXPECT_TRUE(Near(ScreenPixel(35, 22), {0, 0, 0}));
    EXPECT_TRUE(Near(ScreenPixel(100, 100), {255, 0, 0}));
}

TEST_P(Drawing, MaskingTurnsPureBlackTransparent) {
    // Pure black beside the next value up, 1,1,1: only the first may turn transparent.
    MakePng("mask.png", 2, 1, {0xFF000000, 0xFF010101});
    for (int flags : {0, static_cast<int>(MaskBlack)}) {
        Image image = LoadImageFile("mask.png", flags);
        ASSERT_TRUE(image);
        FillScreen({90, 90, 90});
        SetBlend(AlphaBlend);
        SetColor(255, 255, 255);
        DrawImageAt(image, 10, 10, 0);
        // With MaskBlack the grey background shows through the black pixel; without it the black
        // is drawn.
        Rgb first = flags ? Rgb{90, 90, 90} : Rgb{0, 0, 0};
        EXPECT_TRUE(Near(ScreenPixel(10, 10), first, 0)) << "flags " << flags;
        EXPECT_TRUE(Near(ScreenPixel(11, 10), {1, 1, 1}, 0)) << "near-black stays, flags " << flags;
    }
}

TEST_P(Drawing, SmoothScalingBlendsNeighbouringPixels) {
    MakePng("edge.png", 2, 1, {0xFF000000, 0xFFFFFFFF});
    for (int flags : {0, static_cast<int>(SmoothScaling)}) {
        Image image = LoadImageFile("edge.png", flags);
        FillScreen({0, 0, 0});
        SetBlend(SolidBlend);
        SetColor(255, 255, 255);
        // Scaled 16 times, the two-pixel image spans x 0..31 with its black-white edge at 16; row
        // 8 is sampled across it.
        SetDrawScale(16, 16);
        DrawImageAt(image, 0, 0, 0);
        SetDrawScale(1, 1);
        int between = 0;
        for (int x = 0; x < 32; ++x) {
            int r = RgbOf(ScreenPixel(x, 8)).r;
            if (r > 10 && r < 245) ++between;
        }
        // Smoothed, more than four pixels lie between 10 and 245 across the gradient; crisp, the
        // edge is a hard step with none.
        if (flags) {
            EXPECT_GT(between, 4);
        } else {
            EXPECT_EQ(between, 0);
        }
    }
}

// Scaled down by a share that is no whole number (a display smaller than the logical screen), a
// smoothed image is filtered: each pixel mixes the columns it covers, none dropped. A crisp one,
// the design's pixel art, keeps whole texels.
TEST_P(Drawing, ImagesScaledDownAreFilteredUnlessCrisp) {
    std::vector<uint32_t> stripes;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) stripes.push_back(x % 2 ? 0xFFFFFFFF : 0xFF000000);
    MakePng("stripes.png", 32, 8, stripes);
    for (int flags : {0, static_cast<int>(SmoothScaling)}) {
        Image image = LoadImageFile("stripes.png", flags);
        FillScreen({0, 0, 0});
        SetBlend(SolidBlend);
        SetColor(255, 255, 255);
        // At 0.75 the 32 x 8 stripes become 24 x 6 pixels from x 100; each display pixel spans 4/3
        // texel columns, so filtering mixes black and white in nearly all, while crisp sampling
        // shows whole texels.
        SetDrawScale(0.75f, 0.75f);
        DrawImageAt(image, 100, 100, 0);
        SetDrawScale(1, 1);
        int mixed = 0;
        // x 101..122 keeps off the image's edge pixels; 20 of these 22 must be mixed when
        // smoothed.
        for (int x = 101; x < 123; ++x) {
            const int r = RgbOf(ScreenPixel(x, 102)).r;
            if (r > 10 && r < 245) ++mixed;
        }
        if (flags) {
            EXPECT_GE(mixed, 20) << "of 22";
        } else {
            EXPECT_EQ(mixed, 0);
        }
    }
}

TEST_P(Drawing, StripFramesAreCellsLeftToRightThenDown) {
    // Four cells across, two down, each a colour of its own.
    std::vector<uint32_t> pixels(32 * 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The cell number is row * 4 + column and its red is cell * 30 + 10; cell 3, the
            // top-right, is red 100.
            int cell = y / 8 * 4 + x / 8;
            pixels[static_cast<size_t>(y * 32 + x)] = 0xFF000000u | static_cast<uint32_t>(cell * 30 + 10) << 16;
        }
    }
    MakePng("strip.png", 32, 16, pixels);
    // The strip starts at cell 3 and holds four cells, so frame 1 is cell 4, the first of the
    // second row (red 130): cells run left to right, then down.
    Image strip = LoadImageStrip("strip.png", 8, 8, 3, 4, 0);
    ASSERT_TRUE(strip);
    EXPECT_EQ(ImageWidthOf(strip), 8);
    EXPECT_EQ(ImageHeightOf(strip), 8);
    FillScreen({0, 0, 0});
    SetBlend(AlphaBlend);
    SetColor(255, 255, 255);
    for (int frame = 0; frame < 4; ++frame) DrawImageAt(strip, 20 * frame, 0, frame);
    // Frames 4 and -1 lie outside the strip and draw nothing, leaving (104, 4) black.
    DrawImageAt(strip, 100, 0, 4);
    DrawImageAt(strip, 100, 0, -1);
    for (int frame = 0; frame < 4; ++frame) {
        EXPECT_EQ(RgbOf(ScreenPixel(20 * frame + 4, 4)).r, (3 + frame) * 30 + 10) << "frame " << frame;
    }
    EXPECT_TRUE(Near(ScreenPixel(104, 4), {0, 0, 0}, 0));

    // Refused: cells 5 to 8 when only 0 to 7 exist, a cell wider than the image, a zero width and
    // a zero count.
    EXPECT_FALSE(LoadImageStrip("strip.png", 8, 8, 5, 4, 0));
    EXPECT_FALSE(LoadImageStrip("strip.png", 64, 8, 0, 1, 0));
    EXPECT_FALSE(LoadImageStrip("strip.png", 0, 8, 0, 1, 0));
    EXPECT_FALSE(LoadImageStrip("strip.png", 8, 8, 0, 0, 0));
}

TEST_P(Drawing, ColourAndAlphaTintImages) {
    Image white = LoadImageFile(SolidPng("white.png", 4, 4, 0xFFFFFFFF), 0);
    FillScreen({0, 0, 0});
    SetBlend(AlphaBlend);
    SetColor(255, 128, 0);
    SetAlpha(0.5f);
    DrawImageAt(white, 10, 10, 0);
    // Tinted white over black at alpha 0.5: 255 * 0.5 ≈ 128, 128 * 0.5 = 64, blue 0.
    EXPECT_TRUE(Near(ScreenPixel(11, 11), {128, 64, 0}));
    // Out-of-range values must not fail: alpha 7 reads back as 1, and blend value 9 leaves
    // GetBlend at AlphaBlend.
    SetColor(999, -5, 0);
    SetAlpha(7);
    EXPECT_EQ(GetAlpha(), 1.0f);
    SetBlend(static_cast<BlendMode>(9));
    EXPECT_EQ(GetBlend(), AlphaBlend);
}

// A blend is named, never numbered: a bare number is no blend an author can pass.
static_assert(std::is_invocable_v<decltype(SetBlend), BlendMode>);
// An int argument to SetBlend does not compile; a number reaches it only through an explicit cast,
// as the case above does.
static_assert(!std::is_invocable_v<decltype(SetBlend), int>);
static_assert(std::is_same_v<decltype(GetBlend()), BlendMode>);

TEST_P(Drawing, AnImageLetGoWhileItsDrawingWaitsStillArrives) {
    Image red = LoadImageFile(SolidPng("red.png", 4, 4, 0xFFFF0000), 0);
    FillScreen({0, 0, 0});
    SetBlend(AlphaBlend);
    SetColor(255, 255, 255);
    DrawImageAt(red, 10, 10, 0);
    // The handle is released after the draw call but before Flip presents it; the red must still
    // appear.
    red.reset();
    Flip(0);
    EXPECT_TRUE(Near(ScreenPixel(11, 11), {255, 0, 0}, 0));
}

TEST_P(Drawing, EmptyHandlesDrawNothing) {
    FillScreen({10, 20, 30});
    SetBlend(AlphaBlend);
    // Null images are accepted: drawing and copying do nothing, and sizes read 0.
    DrawImageAt(nullptr, 10, 10, 0);
    CopyScreenToImage(nullptr, 0, 0);
    EXPECT_EQ(ImageWidthOf(nullptr), 0);
    EXPECT_EQ(ImageHeightOf(nullptr), 0);
    EXPECT_TRUE(Near(ScreenPixel(10, 10), {10, 20, 30}, 0));
}

TEST_P(Drawing, LogicalResolutionStretchesOverTheWholeDisplay) {
    // 400 x 200 over 800 x 600 scales x by 2 and y by 3; the display's shape is not kept here.
    SetLogicalResolution(400, 200);
    FillScreen({0, 0, 0});
    SetBlend(AlphaBlend);
    SetColor(255, 255, 255);
    DrawRect(10, 10, 10, 10);  // display x 20..40, y 30..60
    EXPECT_TRUE(Near(ScreenPixel(21, 31), {255, 255, 255}));
    EXPECT_TRUE(Near(ScreenPixel(38, 58), {255, 255, 255}));
    EXPECT_TRUE(Near(ScreenPixel(41, 31), {0, 0, 0}));
    EXPECT_TRUE(Near(ScreenPixel(21, 61), {0, 0, 0}));
    // The full logical screen reaches the last display pixel.
    DrawRect(0, 0, 400, 200);
    EXPECT_TRUE(Near(ScreenPixel(799, 599), {255, 255, 255}));

    // The pointer reads in display pixels, and divided by the scale in logical units: (100, 60) is
    // (50, 20); MoveMouse takes logical units, so (200, 100) is display (400, 300).
    RigMovePointer(100, 60);
    PollInput();
    EXPECT_EQ(PointerX(), 100);
    EXPECT_EQ(PointerY(), 60);
    EXPECT_FLOAT_EQ(LogicalPointerX(), 50);
    EXPECT_FLOAT_EQ(LogicalPointerY(), 20);
    MoveMouse(200, 100);
    EXPECT_EQ(PointerX(), 400);
    EXPECT_EQ(PointerY(), 300);
}

// The back buffer takes the size the picture shows at, at the Cls after the window changed (a
// player's resize, a HiDPI screen's pixels): the logical screen then fills it, and nothing is
// scaled again on the way to the screen. The pointer keeps to display pixels.
TEST_P(Drawing, TheBackBufferFollowsTheWindowAtTheNextCls) {
    const struct {
        int windowW, windowH;
        float pixelScale;
        int w, h;
    } cases[] = {
        {1000, 480, 0, 640, 480}, {800, 600, 2, 1600, 1200}, {1200, 900, 0, 1200, 900}, {800, 600, 0, 800, 600},
    };
    // For the 4:3 logical screen, a 1000 x 480 window gives the widest 4:3 area in it, 640 x 480;
    // pixel scale 2 doubles an 800 x 600 window to 1600 x 1200; with scale 0 the window's size is
    // taken as it is.
    SetLogicalResolution(400, 300);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.windowW << "x" << c.windowH << " at " << c.pixelScale);
        // Cases run in order, each starting from the back buffer the previous one left.
        const PictureSize before = BackBufferSize();
        RigSetPixelScale(c.pixelScale);
        RigResizeWindow(c.windowW, c.windowH);
        EXPECT_EQ(BackBufferSize().width, before.width) << "not before the next Cls";
        Cls();
        EXPECT_EQ(BackBufferSize().width, c.w);
        EXPECT_EQ(BackBufferSize().height, c.h);
        SetBlend(AlphaBlend);
        SetColor(255, 255, 255);
        DrawRect(100, 100, 100, 100);
        // The square's edges in pixels: the display's shape is kept, so one scale serves both ways.
        const int left = 100 * c.w / 400;
        const int right = 200 * c.w / 400;
        EXPECT_TRUE(Near(ScreenPixel(left, left), {255, 255, 255}, 0));
        EXPECT_TRUE(Near(ScreenPixel(right - 1, right - 1), {255, 255, 255}, 0));
        EXPECT_TRUE(Near(ScreenPixel(left - 1, left), {0, 0, 0}, 0));
        EXPECT_TRUE(Near(ScreenPixel(right, right - 1), {0, 0, 0}, 0));
        Flip(0);
        // The window's centre reads as display (400, 300) whatever the window or back buffer size.
        RigMovePointerInWindow(c.windowW / 2, c.windowH / 2);
        PollInput();
        EXPECT_EQ(PointerX(), 400);
        EXPECT_EQ(PointerY(), 300);
    }
    // Set back to 0 for the cases that follow.
    RigSetPixelScale(0);
}

TEST_P(Drawing, LaterDrawsLieOverEarlierOnesAcrossBatches) {
    Image red = LoadImageFile(SolidPng("red.png", 4, 4, 0xFFFF0000), 0);
    Image green = LoadImageFile(SolidPng("green.png", 4, 4, 0xFF00FF00), 0);
    FillScreen({0, 0, 0});
    SetBlend(AlphaBlend);
    SetColor(255, 255, 255);
    // Red covers 10..13, green 12..15, red again 14..17, then a blue rect 17..20; textures
    // alternate and a rect follows, and each probe must show the later draw.
    DrawImageAt(red, 10, 10, 0);
    DrawImageAt(green, 12, 10, 0);
    DrawImageAt(red, 14, 10, 0);
    SetColor(0, 0, 255);
    DrawRect(17, 10, 4, 4);
    EXPECT_TRUE(Near(ScreenPixel(10, 11), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(ScreenPixel(13, 11), {0, 255, 0}, 0));
    EXPECT_TRUE(Near(ScreenPixel(16, 11), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(ScreenPixel(18, 11), {0, 0, 255}, 0));
}

TEST_P(Drawing, EverySpriteOfALongRunArrives) {
    FillScreen({0, 0, 0});
    SetBlend(AlphaBlend);
    SetColor(255, 255, 255);
    // 30000 one-pixel rects fill rows of 800: 37 full rows plus 400 pixels of row 37, hence the
    // 38-row grab.
    for (int i = 0; i < 30000; ++i) DrawRect(static_cast<float>(i % 800), static_cast<float>(i / 800), 1, 1);
    Pixmap shot = GrabPixmap(0, 0, 800, 38);
    int lit = 0;
    for (int i = 0; i < 30000; ++i) lit += RgbOf(ReadPixel(shot, i % 800, i / 800)).r == 255;
    EXPECT_EQ(lit, 30000);
}

TEST_P(Drawing, TheBackBufferKeepsItsContentAcrossFlips) {
    FillScreen({0, 0, 0});
    SetBlend(AlphaBlend);
    SetColor(0, 200, 0);
    DrawRect(50, 50, 10, 10);
    Flip(0);
    EXPECT_TRUE(Near(ScreenPixel(55, 55), {0, 200, 0}, 0));
    SetColor(200, 0, 0);
    DrawRect(60, 50, 10, 10);
    // Neither Flip(0) nor Flip(-1) clears the back buffer; both squares survive, and only Cls
    // returns it to black.
    Flip(-1);
    EXPECT_TRUE(Near(ScreenPixel(55, 55), {0, 200, 0}, 0));
    EXPECT_TRUE(Near(ScreenPixel(65, 55), {200, 0, 0}, 0));
    Cls();
    EXPECT_TRUE(Near(ScreenPixel(55, 55), {0, 0, 0}, 0));
}

TEST_P(Drawing, ScreenCapturesCopyDisplayPixels) {
    FillScreen({0, 0, 0});
    SetBlend(AlphaBlend);
    SetColor(255, 0, 0);
    DrawRect(10, 10, 5, 5);
    SetColor(0, 0, 255);
    DrawRect(15, 10, 5, 5);

    Pixmap grab = GrabPixmap(10, 10, 10, 5);
    EXPECT_EQ(ReadPixel(grab, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(ReadPixel(grab, 9, 4), 0xFF0000FFu);
    // Pixel (9, 9) of this grab is display (804, 604), off the screen, and reads opaque black.
    Pixmap edge = GrabPixmap(795, 595, 10, 10);
    EXPECT_EQ(ReadPixel(edge, 9, 9), 0xFF000000u);
    // A zero width gives no pixmap.
    EXPECT_FALSE(GrabPixmap(0, 0, 0, 10));

    Image picture = CreateBlankImage(10, 5);
    ASSERT_TRUE(picture);
    // Copies the 10 x 5 area at (10, 10) into the image; after Cls it draws back with red at
    // 100..104 and blue at 105..109.
    CopyScreenToImage(picture, 10, 10);
    Cls();
    SetAutoCentreHandles(false);
    SetColor(255, 255, 255);
    SetAlpha(1);
    DrawImageAt(picture, 100, 100, 0);
    EXPECT_TRUE(Near(ScreenPixel(100, 100), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(ScreenPixel(109, 104), {0, 0, 255}, 0));
}

// Read-back far off the screen reads black, wherever the area's end would overflow an int.
TEST_P(Drawing, ScreenCapturesAnywhereOffTheScreenReadBlack) {
    FillScreen({200, 0, 0});
    constexpr int Far = std::numeric_limits<int>::max();
    constexpr int Near0 = std::numeric_limits<int>::min();
    // From these places x + 10 or y + 10 overflows int, save the cases at the most negative int;
    // every grab must still come back whole.
    const struct {
        int x, y;
    } places[] = {{Far, 0}, {0, Far}, {Far, Far}, {Far - 5, Far - 5}, {Near0, Near0}, {Near0, 0}, {-5, Far - 3}};
    Image picture = CreateBlankImage(10, 10);
    ASSERT_TRUE(picture);
    for (const auto& at : places) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        const Pixmap grab = GrabPixmap(at.x, at.y, 10, 10);
        ASSERT_TRUE(grab);
        EXPECT_EQ(ReadPixel(grab, 0, 0), 0xFF000000u);
        EXPECT_EQ(ReadPixel(grab, 9, 9), 0xFF000000u);
        // Copying from the same places must not fail either; its result is not read.
        CopyScreenToImage(picture, at.x, at.y);
    }
    // Straddling the screen's corner from far above and to the left still reads what is on it.
    const Pixmap corner = GrabPixmap(-5, -5, 10, 10);
    EXPECT_EQ(ReadPixel(corner, 0, 0), 0xFF000000u);
    // Screen (0, 0) is pixel (5, 5) of the grab, the red 200 painted first.
    EXPECT_EQ(ReadPixel(corner, 5, 5), 0xFFC80000u);
}

TEST_P(Drawing, Flip60HoldsSixtyFramesASecond) {
    RigSetVsync(true);
    int flips = 0;
    RigSetFlipHook([&] { ++flips; });
    uint32_t start = Millis();
    for (int i = 0; i < 60; ++i) Flip(-1);
    EXPECT_EQ(flips, 60);
    // With vsync on, 60 flips span 59 frame intervals, 59 * 1000 / 60 ≈ 983 ms, within 1 ms; the
    // first flip adds no wait.
    EXPECT_NEAR(static_cast<double>(Millis() - start), 59 * 1000.0 / 60, 1.0);
    start = Millis();
    // Flip(0) does not wait at all: the clock stays where it was.
    for (int i = 0; i < 10; ++i) Flip(0);
    EXPECT_EQ(Millis(), start);
    RigSetFlipHook(nullptr);
}

TEST(Display, ModesComeFromTheScriptAndMatchWithWildcards) {
    HeadlessDisplay display;
    ASSERT_TRUE(display.Opened());
    RigSetModes({{1920, 1080, 32, 60}, {1920, 1080, 32, 75}, {1024, 768, 16, 60}});
    EXPECT_EQ(GraphicsModes().size(), 3u);
    struct Case {
        int w, h, depth, hertz;
        bool exists;
    };
    // 0 in depth or hertz matches any value; every other field must match exactly, so 16-bit 1920
    // x 1080 and 50 Hz are absent.
    for (Case c : {Case{1920, 1080, 32, 0, true}, {1920, 1080, 0, 75, true}, {1920, 1080, 16, 0, false},
                   {1024, 768, 16, 60, true}, {1024, 768, 32, 0, false}, {800, 600, 0, 0, false},
                   {1920, 1080, 32, 50, false}}) {
        EXPECT_EQ(DisplayModeExists(c.w, c.h, c.depth, c.hertz), c.exists) << c.w << "x" << c.h << "," << c.depth;
    }
    // An empty script does not leave the list empty.
    RigSetModes({});
    EXPECT_FALSE(GraphicsModes().empty());
}

TEST(Display, OpensOnTheSoftwareRendererAndReopensWithImagesIntact) {
    HeadlessDisplay display;
    ASSERT_TRUE(display.Opened());
    // A plain HeadlessDisplay opens on the software renderer.
    EXPECT_EQ(ActiveRendererName(), "software");
    ScratchFolder scratch;
    // An image loaded on the software renderer must still draw after the display reopens on OpenGL
    // at 640 x 480.
    Image red = LoadImageFile(SolidPng("red.png", 4, 4, 0xFFFF0000), 0);
    SelectBackend(Backend::OpenGL);
    ASSERT_TRUE(OpenDisplay(640, 480, 32, 60));
    EXPECT_EQ(PixmapWidthOf(GrabPixmap(0, 0, 640, 480)), 640);
    SetColor(255, 255, 255);
    DrawImageAt(red, 0, 0, 0);
    EXPECT_TRUE(Near(ScreenPixel(1, 1), {255, 0, 0}, 0));
    // A zero width is refused.
    EXPECT_FALSE(OpenDisplay(0, 480, 0, 60));
    CloseDisplay();
    // After CloseDisplay, drawing, flipping and clearing must be harmless, and read-back gives
    // nothing.
    DrawImageAt(red, 0, 0, 0);
    Flip(0);
    Cls();
    EXPECT_FALSE(GrabPixmap(0, 0, 0, 0));
}

#if !defined(TTB_SANITIZED)
// True when the renderer string names one of Mesa's software rasterisers, matched as a substring.
bool NamesSoftwareRasteriser(const std::string& glRenderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
        if (glRenderer.find(name) != std::string::npos) return true;
    }
    return false;
}

// Opens the kind headless with OpenGL allowed, kept on OpenGL or not, with an environment variable
// set for the opening only.
struct KindCase {
    const char* name;
    Backend backend;
    bool keepOpenGL;
    const char* variable;
    const char* value;
};

class OpenedKind {
public:
    explicit OpenedKind(const KindCase& c) {
        // The variable exists only while the display is constructed, so it reaches this opening
        // and no later case.
        if (c.variable) setenv(c.variable, c.value, 1);
        RigAllowHeadlessOpenGL(true);
        RigKeepSoftwareOpenGL(c.keepOpenGL);
        SelectBackend(c.backend);
        display = std::make_unique<HeadlessDisplay>();
        if (c.variable) unsetenv(c.variable);
    }
    // The display lives as long as this object; a scope around it closes the display.
    std::unique_ptr<HeadlessDisplay> display;
};

// The OpenGL kind gives way to the software renderer where a software rasteriser runs OpenGL, in
// the window it opened, and says why; the DirectX 9 kind is the player's own choice and stays; the
// rig's switch keeps the OpenGL kind on OpenGL.
TEST(Display, TheOpenGLKindOnASoftwareRasteriserDrawsWithTheSoftwareRenderer) {
    std::string glRenderer;
    {
        // Opened kept on OpenGL only to learn which OpenGL renderer string this machine offers.
        OpenedKind kept({"kept", Backend::OpenGL, true, nullptr, nullptr});
        ASSERT_EQ(ActiveRendererName(), "opengl");
        EXPECT_EQ(RendererFallbackReason(), "");
        glRenderer = RigOpenGLRenderer();
    }
    ASSERT_FALSE(glRenderer.empty());
    const bool software = NamesSoftwareRasteriser(glRenderer);
    {
        // Not kept: on a software rasteriser it must fall back to the software renderer, name the
        // driver in the reason, report no OpenGL renderer, and use the one window it made.
        OpenedKind chosen({"chosen", Backend::OpenGL, false, nullptr, nullptr});
        EXPECT_EQ(ActiveRendererName(), software ? "software" : "opengl") << glRenderer;
        EXPECT_EQ(RendererFallbackReason(), software ? "OpenGL here is " + glRenderer + ", a software rasteriser" : "");
        EXPECT_EQ(RigOpenGLRenderer(), software ? "" : glRenderer);
        EXPECT_EQ(RigWindowsMade(), 1);
    }
    // DirectX 9 opens OpenGL ES 2 with no reason whatever rasteriser is underneath; this display
    // stays open to the end of the test.
    OpenedKind direct3D9({"DirectX 9", Backend::Direct3D9, false, nullptr, nullptr});
    EXPECT_EQ(ActiveRendererName(), "opengles2");
    EXPECT_EQ(RendererFallbackReason(), "");
}

// Mesa told to offer nothing newer than OpenGL 2.1 cannot give the layer's own OpenGL path its
// context; with no EGL at all there is no OpenGL of any kind. Either way the display opens, on the
// renderer that is left, and says why. The OpenGL kind's fallback is judged on its own: it draws
// where it opens, on a software rasteriser too.
TEST(Display, AnOpenGLThatCannotBeCreatedFallsBackToTheNextRenderer) {
    struct Case {
        KindCase kind;
        const char* renderer;
        const char* reason;  // its start
    };
    const std::vector<Case> cases = {
        {{"OpenGL 2.1, kept on OpenGL", Backend::OpenGL, true, "MESA_GL_VERSION_OVERRIDE", "2.1"},
         "opengles2", "no OpenGL 3.3 context could be made"},
        {{"OpenGL 2.1", Backend::OpenGL, false, "MESA_GL_VERSION_OVERRIDE", "2.1"},
         "opengles2", "no OpenGL 3.3 context could be made"},
        {{"no EGL", Backend::OpenGL, true, "SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so"},
         "software", "no OpenGL 3.3 context could be made"},
        {{"no EGL, DirectX 9", Backend::Direct3D9, false, "SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so"},
         "software", "no OpenGL ES 2 context could be made"},
    };
    // The 2.1 override denies a 3.3 context with or without the keep switch, leaving OpenGL ES 2;
    // an EGL library that does not exist leaves only the software renderer.
    for (const Case& c : cases) {
        OpenedKind opened(c.kind);
        ASSERT_TRUE(opened.display->Opened()) << c.kind.name;
        EXPECT_EQ(ActiveRendererName(), c.renderer) << c.kind.name;
        // rfind at 0 checks that the reason starts with the expected text; what follows is not
        // fixed.
        EXPECT_EQ(RendererFallbackReason().rfind(c.reason, 0), 0u) << c.kind.name << ": " << RendererFallbackReason();
        // A green square proves that the renderer left over draws.
        SetColor(0, 255, 0);
        DrawRect(0, 0, 10, 10);
        EXPECT_TRUE(Near(ScreenPixel(5, 5), {0, 255, 0}, 0)) << c.kind.name;
    }
}
#endif

TEST(Display, EndProgramClosesTheDisplayAndUnwinds) {
    HeadlessDisplay display;
    ASSERT_TRUE(display.Opened());
    // EndProgram unwinds by throwing ProgramEnd, and by the time it is caught the display is
    // closed: no renderer name, no read-back.
    EXPECT_THROW(EndProgram(), ProgramEnd);
    EXPECT_EQ(ActiveRendererName(), "");
    EXPECT_FALSE(GrabPixmap(0, 0, 1, 1));
}

TEST(Display, NoVideoAtAllIsReportedNotCrashed) {
    // A driver name SDL cannot find, with the headless rig off, makes the real initialisation
    // fail.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    RigUseHeadless(false);
    // stderr is captured to check that the failure is reported on exactly one line containing "No
    // video".
    testing::internal::CaptureStderr();
    bool started = InitPlatform();
    std::string said = testing::internal::GetCapturedStderr();
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_FALSE(started);
    EXPECT_NE(said.find("No video"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    // With no platform, opening a display fails rather than crashing, and shutdown still runs.
    EXPECT_FALSE(OpenDisplay(800, 600, 0, 60));
    ShutdownPlatform();
}

}  // namespace

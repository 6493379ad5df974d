// The software renderer's coverage, and what no input can break. Meshes of quads sharing their
// corners, at any angle and reaching any distance, cover every pixel once; leaving out clear
// texels changes no pixel; the picture is the same however the frame is split into bands and
// whichever loops draw it; far geometry draws its part on the display; bad numbers draw nothing
// or stay inside the texture; a child forked while the frame is drawn ahead gets the whole frame;
// a window whose surface SDL made anew shows the whole frame; a band drawn as last time keeps its
// pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

std::vector<uint32_t> Screen(int w, int h) {
    const Pixmap shot = GrabPixmap(0, 0, w, h);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) pixels.push_back(ReadPixel(shot, x, y) & 0xFFFFFF);
    }
    return pixels;
}

// Where two pictures first differ, or "" when they are equal.
std::string FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int w) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return "(" + std::to_string(i % w) + ", " + std::to_string(i / w) + "): " + std::to_string(a[i]) +
                   " against " + std::to_string(b[i]);
        }
    }
    return "";
}

// Images in a scratch folder, kept across displays: 16 x 16, white where it shows, with clear
// columns 10-15 and clear rows 0-2 (and one clear texel inside); crisp and smoothed.
struct MarginImages {
    Image crisp;
    Image smooth;
    Image opaque;   // the same size, every texel opaque white
    Image columns;  // white, columns 10-15 clear
};

MarginImages MakeMarginImages() {
    ScratchFolder folder;
    Pixmap margined = CreatePixmap(16, 16);
    Pixmap opaque = CreatePixmap(16, 16);
    Pixmap columns = CreatePixmap(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool clear = x >= 10 || y <= 2 || (x == 5 && y == 7);
            WritePixel(margined, x, y, clear ? 0x00FFFFFFu : 0xFFFFFFFFu - static_cast<uint32_t>(x * 9 + y * 5));
            WritePixel(opaque, x, y, 0xFFFFFFFFu);
            WritePixel(columns, x, y, x >= 10 ? 0x00FFFFFFu : 0xFFFFFFFFu);
        }
    }
    SavePNG(margined, "margined.png", 1);
    SavePNG(opaque, "opaque.png", 1);
    SavePNG(columns, "columns.png", 1);
    SetAutoCentreHandles(false);
    return MarginImages{LoadImageFile("margined.png", 0), LoadImageFile("margined.png", SmoothScaling),
                        LoadImageFile("opaque.png", 0), LoadImageFile("columns.png", 0)};
}

MarginImages& Images() {
    static MarginImages images = MakeMarginImages();
    return images;
}

// ---- Meshes ---------------------------------------------------------------------------------------
// Where the corners of a mesh lie before it is turned: on pixel centres, on half pixels, on the
// 1/256 grid the renderer snaps to, or anywhere a float can say.
enum class Grid { Centres, Halves, Sub256, Anywhere };

double OnGrid(double at, Grid grid) {
    switch (grid) {
        case Grid::Centres: return std::floor(at) + 0.5;
        case Grid::Halves: return std::round(at * 2) / 2;
        case Grid::Sub256: return std::round(at * 256) / 256;
        case Grid::Anywhere: return at;
    }
    return at;
}

// A grid of convex quads sharing their corners, turned about the display's centre: inner corners
// 12 pixels apart over the middle of the display, jittered by up to 4 pixels and put on the grid,
// and a ring round them `far` pixels out (at least as far as the display's corners), whose quads
// cover the rest of the display with edges from the inner corners to the far ones. Four corners a
// quad, in order round it.
std::vector<RigCorner> Mesh(std::mt19937& random, int w, int h, double degrees, Grid grid, double far) {
    constexpr double Cell = 12;
    const int n = std::max(1, static_cast<int>(std::min(w, h) / 2 / Cell) - 1);
    far = std::max(far, std::hypot(w, h));
    std::uniform_real_distribution<double> jitter(-4, 4);
    const double c = std::cos(degrees * M_PI / 180);
    const double s = std::sin(degrees * M_PI / 180);
    const int side = 2 * n + 3;
    std::vector<RigCorner> corners(static_cast<size_t>(side * side));
    auto coordinate = [&](int i) { return std::abs(i) > n ? (i < 0 ? -far : far) : i * Cell; };
    for (int j = -n - 1; j <= n + 1; ++j) {
        for (int i = -n - 1; i <= n + 1; ++i) {
            const bool inner = std::abs(i) <= n && std::abs(j) <= n;
            const double x = coordinate(i) + (inner ? jitter(random) : 0);
            const double y = coordinate(j) + (inner ? jitter(random) : 0);
            double tx = w / 2.0 + x * c - y * s;
            double ty = h / 2.0 + x * s + y * c;
            if (inner) {
                tx = OnGrid(tx, grid);
                ty = OnGrid(ty, grid);
            }
            corners[static_cast<size_t>((j + n + 1) * side + (i + n + 1))] =
                RigCorner{static_cast<float>(tx), static_cast<float>(ty), (i + n + 1.0f) / (side - 1),
                          (j + n + 1.0f) / (side - 1)};
        }
    }
    std::vector<RigCorner> quads;
    for (int j = 0; j + 1 < side; ++j) {
        for (int i = 0; i + 1 < side; ++i) {
            for (const int k : {j * side + i, j * side + i + 1, (j + 1) * side + i + 1, (j + 1) * side + i}) {
                RigCorner corner = corners[static_cast<size_t>(k)];
                // Each quad takes the whole image, so that its clear margins fall inside every quad.
                corner.u = k % side == i ? 0.0f : 1.0f;
                corner.v = k / side == j ? 0.0f : 1.0f;
                quads.push_back(corner);
            }
        }
    }
    return quads;
}

constexpr int MeshW = 128;
constexpr int MeshH = 96;

// Every pixel of the display under a mesh added once at one level.
TEST(SoftwareCoverage, MeshesAtAnyAngleAndReachDrawEveryPixelOnce) {
    HeadlessDisplay display(MeshW, MeshH);
    ASSERT_TRUE(display.Opened());
    std::mt19937 random(28);
    std::uniform_real_distribution<double> anyAngle(0, 360);
    for (const Grid grid : {Grid::Centres, Grid::Halves, Grid::Sub256, Grid::Anywhere}) {
        for (const double far : {0.0, 5e5, 2e6, 1e20, 1e30, 2e38}) {
            for (const double degrees : {0.0, 90.0, 45.0, anyAngle(random), anyAngle(random), anyAngle(random)}) {
                Cls();
                SetBlend(LightBlend);
                SetColor(1, 1, 1);
                SetAlpha(1);
                RigDrawQuads(nullptr, Mesh(random, MeshW, MeshH, degrees, grid, far));
                const std::vector<uint32_t> pixels = Screen(MeshW, MeshH);
                const std::vector<uint32_t> once(pixels.size(), 0x010101);
                ASSERT_EQ(FirstDifference(pixels, once, MeshW), "")
                    << "grid " << static_cast<int>(grid) << ", far " << far << ", turned " << degrees;
            }
        }
    }
}

// Meshes of an image with clear margins, drawn with clear texels left out and with every pixel
// drawn: the same picture, and still every pixel at most once.
TEST(SoftwareCoverage, LeavingOutClearTexelsChangesNoPixel) {
    Images();
    HeadlessDisplay display(MeshW, MeshH);
    ASSERT_TRUE(display.Opened());
    std::mt19937 random(193);
    std::uniform_real_distribution<double> anyAngle(0, 360);
    for (const Image* image : {&Images().crisp, &Images().smooth}) {
        for (const BlendMode blend : {LightBlend, AlphaBlend}) {
            for (int mesh = 0; mesh < 40; ++mesh) {
                const std::vector<RigCorner> quads =
                    Mesh(random, MeshW, MeshH, anyAngle(random), mesh % 2 ? Grid::Anywhere : Grid::Sub256,
                         mesh % 3 ? 0.0 : 1e30);
                std::vector<uint32_t> drawn[2];
                for (const bool skip : {true, false}) {
                    RigSkipClearTexels(skip);
                    Cls();
                    SetBlend(SolidBlend);
                    SetColor(40, 80, 120);
                    DrawRect(0, 0, MeshW, MeshH);
                    SetBlend(blend);
                    SetColor(1, 1, 1);
                    SetAlpha(blend == AlphaBlend ? 0.5f : 1);
                    RigDrawQuads(*image, quads);
                    drawn[skip] = Screen(MeshW, MeshH);
                }
                ASSERT_EQ(FirstDifference(drawn[true], drawn[false], MeshW), "")
                    << (image == &Images().smooth ? "smoothed" : "crisp") << ", blend " << blend << ", mesh " << mesh;
                if (blend != LightBlend) continue;
                for (const uint32_t pixel : drawn[true]) ASSERT_LE(pixel & 255, 121u) << "mesh " << mesh;
            }
        }
    }
}

// ---- Splits and loops -----------------------------------------------------------------------------
// Quads of every kind at random: convex, concave and crossed, tiny and huge, reaching far off,
// turned and not, every image and blend, texel coordinates beyond the image.
void RandomScene(uint32_t seed, int w, int h) {
    std::mt19937 random(seed);
    auto real = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto chance = [&](double p) { return real(0, 1) < p; };
    const Image images[] = {nullptr, Images().crisp, Images().smooth, Images().opaque};
    Cls();
    for (int q = 0; q < 150; ++q) {
        SetBlend(static_cast<BlendMode>(SolidBlend + static_cast<int>(random() % 4)));
        SetColor(static_cast<int>(random() % 256), static_cast<int>(random() % 256), static_cast<int>(random() % 256));
        SetAlpha(static_cast<float>(real(0, 1)));
        const double size = chance(0.1) ? real(1e3, 1e30) : real(0.2, 60);
        const double cx = real(-10, w + 10);
        const double cy = real(-10, h + 10);
        const double turn = chance(0.3) ? 0 : real(0, 2 * M_PI);
        std::vector<RigCorner> quad;
        for (int k = 0; k < 4; ++k) {
            // Corners round a centre, or anywhere near it (concave and crossed quads too).
            const double angle = chance(0.2) ? real(0, 2 * M_PI) : turn + k * M_PI / 2 + M_PI / 4;
            const double reach = size * (chance(0.2) ? real(0.1, 1.5) : 1);
            const float u = chance(0.1) ? static_cast<float>(real(-2, 3)) : (k == 1 || k == 2 ? 1.0f : 0.0f);
            const float v = chance(0.1) ? static_cast<float>(real(-2, 3)) : (k >= 2 ? 1.0f : 0.0f);
            quad.push_back(RigCorner{static_cast<float>(cx + reach * std::cos(angle)),
                                     static_cast<float>(cy + reach * std::sin(angle)), u, v});
        }
        RigDrawQuads(images[random() % 4], quad);
    }
}

struct Split {
    bool sse2;
    int bandRows;  // 0: the usual
    int helpers;
};

// For the next display.
void UseSplit(const Split& split) {
    RigForceSse2(split.sse2);
    RigSplitSoftwareFrame(split.bandRows, split.helpers);
}

TEST(SoftwareCoverage, ThePictureIsTheSameHoweverTheFrameIsSplitAndWhicheverLoopsDrawIt) {
    constexpr int W = 160;
    constexpr int H = 120;
    Images();
    const Split splits[] = {{false, 0, 0}, {true, 0, 0}, {false, 1, 1}, {false, H, 3}, {true, 7, 2}};
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::vector<uint32_t> first;
        for (const Split& split : splits) {
            UseSplit(split);
            HeadlessDisplay display(W, H);
            ASSERT_TRUE(display.Opened());
            RandomScene(seed, W, H);
            const std::vector<uint32_t> pixels = Screen(W, H);
            if (first.empty()) first = pixels;
            ASSERT_EQ(FirstDifference(pixels, first, W), "")
                << "seed " << seed << ": SSE2 " << split.sse2 << ", bands of " << split.bandRows << " rows, "
                << split.helpers << " helpers";
        }
    }
}

// Copies of one image magnified, past eightfold and below it, stacked in one band, some at one scale over
// other texels, some at other scales: the runs (or the texels and weights of a smoothed row's
// columns) a row of one copy steps through are never another's. Each copy's rows show what the
// copy alone draws, the copies alone drawn in the other order.
TEST(SoftwareCoverage, CopiesOfOneMagnifiedImageInABandDrawAsEachDrawsAlone) {
    constexpr int W = 160;
    constexpr int H = 200;
    struct Copy {
        float x, width, u0, u1;
    };
    // Past eightfold, then below it: in each group the first two start over the same texel
    // coordinate at two scales, the next over others at the second's scale and within its columns.
    const Copy copies[] = {{0.5f, 128, 0, 0.25f},    {0.5f, 64, 0, 0.25f},   {16.5f, 32, 0, 0.125f},
                           {1.7f, 80, 0.125f, 0.5f}, {5.8f, 61, 0.3f, 0.6f},  {3.3f, 80, 0.0625f, 0.5f},
                           {0.5f, 20, 0, 1},         {0.5f, 40, 0, 1},       {8.5f, 20, 0.25f, 0.75f},
                           {2.2f, 37, 0.1f, 1.2f}};
    constexpr float Apart = 19;
    constexpr float Rows = 14;
    Images();
    UseSplit({false, H, 0});
    HeadlessDisplay display(W, H);
    ASSERT_TRUE(display.Opened());
    auto draw = [&](const Image& image, size_t k) {
        const Copy& c = copies[k];
        const float top = 2.5f + Apart * static_cast<float>(k);
        RigDrawQuads(image, {{c.x, top, c.u0, 0}, {c.x + c.width, top, c.u1, 0},
                             {c.x + c.width, top + Rows, c.u1, 1}, {c.x, top + Rows, c.u0, 1}});
    };
    auto rowsOf = [&](const std::vector<uint32_t>& pixels, size_t k) {
        const auto first = pixels.begin() + static_cast<std::ptrdiff_t>(Apart * static_cast<float>(k)) * W;
        return std::vector<uint32_t>(first, first + static_cast<std::ptrdiff_t>(Apart) * W);
    };
    for (const Image* image : {&Images().crisp, &Images().smooth}) {
        SetBlend(AlphaBlend);
        SetColor(255, 255, 255);
        SetAlpha(0.7f);
        Cls();
        for (size_t k = 0; k < std::size(copies); ++k) draw(*image, k);
        const std::vector<uint32_t> together = Screen(W, H);
        for (size_t k = std::size(copies); k-- > 0;) {
            Cls();
            draw(*image, k);
            EXPECT_EQ(FirstDifference(rowsOf(Screen(W, H), k), rowsOf(together, k), W), "")
                << (image == &Images().smooth ? "smoothed" : "crisp") << " copy " << k;
        }
    }
}

// ---- Covers ----------------------------------------------------------------------------------------
// Layers as a title screen draws them, mostly at full alpha: crisp images (opaque, with clear
// margins, with clear columns) magnified and flipped at any place and size, flat rectangles, solid
// quads, some turned, with translucent, additive and smoothed ones between them.
void LayeredScene(uint32_t seed, int w, int h) {
    std::mt19937 random(seed);
    auto real = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    auto chance = [&](double p) { return real(0, 1) < p; };
    const Image images[] = {nullptr, Images().crisp, Images().opaque, Images().columns, Images().smooth};
    Cls();
    for (int q = 0; q < 60; ++q) {
        const int kind = static_cast<int>(random() % 10);
        SetBlend(kind == 0 ? SolidBlend : kind == 1 ? LightBlend : AlphaBlend);
        SetColor(static_cast<int>(random() % 256), static_cast<int>(random() % 256), static_cast<int>(random() % 256));
        SetAlpha(kind < 7 ? 1.0f : static_cast<float>(real(0.2, 0.9)));
        const double left = real(-0.3 * w, w);
        const double top = real(-0.3 * h, h);
        const double width = chance(0.3) ? real(0.5, 8) : real(8, 1.5 * w);
        const double height = chance(0.3) ? real(0.5, 8) : real(8, 1.5 * h);
        const double turn = chance(0.15) ? real(0, 2 * M_PI) : 0;
        const float u0 = chance(0.5) ? 0 : static_cast<float>(real(-0.5, 0.9));
        const float u1 = chance(0.5) ? 1 : static_cast<float>(real(0.1, 1.5));
        const float v0 = chance(0.5) ? 0 : static_cast<float>(real(-0.5, 0.9));
        const float v1 = chance(0.5) ? 1 : static_cast<float>(real(0.1, 1.5));
        const double cx = left + width / 2;
        const double cy = top + height / 2;
        std::vector<RigCorner> quad;
        for (const auto& [dx, dy, u, v] : {std::tuple{-1, -1, u0, v0}, std::tuple{1, -1, u1, v0},
                                            std::tuple{1, 1, u1, v1}, std::tuple{-1, 1, u0, v1}}) {
            const double x = dx * width / 2;
            const double y = dy * height / 2;
            quad.push_back(RigCorner{static_cast<float>(cx + x * std::cos(turn) - y * std::sin(turn)),
                                     static_cast<float>(cy + x * std::sin(turn) + y * std::cos(turn)), u, v});
        }
        RigDrawQuads(images[random() % 5], quad);
    }
}

// Pixels a quad drawn later covers are left out, and so is their clear: the same picture as with
// every quad drawn whole over a frame cleared whole, however the frame is split and whichever loops
// draw it, for fewer pixels. A scene drawn before leaves what a clear left out would show.
TEST(SoftwareCoverage, DrawingNothingBeneathACoverChangesNoPixel) {
    constexpr int W = 160;
    constexpr int H = 120;
    Images();
    struct CoverSplit {
        bool covers;
        Split split;
    };
    const CoverSplit splits[] = {{false, {false, 0, 0}}, {true, {false, 0, 0}}, {true, {true, 7, 2}},
                                 {true, {false, 1, 1}}, {true, {false, H, 3}}};
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::vector<uint32_t> whole;
        int64_t wholePixels = 0;
        for (const CoverSplit& s : splits) {
            RigSkipCoveredPixels(s.covers);
            UseSplit(s.split);
            HeadlessDisplay display(W, H);
            ASSERT_TRUE(display.Opened());
            LayeredScene(seed + 100, W, H);
            Screen(W, H);
            LayeredScene(seed, W, H);
            const std::vector<uint32_t> pixels = Screen(W, H);
            const int64_t drawn = RigSoftwarePixels();
            if (!s.covers) {
                whole = pixels;
                wholePixels = drawn;
                continue;
            }
            ASSERT_EQ(FirstDifference(pixels, whole, W), "")
                << "seed " << seed << ": SSE2 " << s.split.sse2 << ", bands of " << s.split.bandRows << " rows, "
                << s.split.helpers << " helpers";
            EXPECT_LT(drawn, wholePixels) << "seed " << seed;
        }
    }
}

// Under an opaque rectangle, and under an opaque crisp image reaching past the display, nothing
// of what was drawn before is drawn: each frame costs the display's pixels once.
TEST(SoftwareCoverage, NothingIsDrawnBeneathACover) {
    constexpr int W = 160;
    constexpr int H = 120;
    Images();
    HeadlessDisplay display(W, H);
    ASSERT_TRUE(display.Opened());
    auto beneath = [] {
        std::mt19937 random(5);
        for (int q = 0; q < 40; ++q) {
            SetBlend(q % 2 ? AlphaBlend : SolidBlend);
            SetColor(static_cast<int>(random() % 256), 90, 40);
            SetAlpha(q % 3 ? 1.0f : 0.5f);
            const float x = static_cast<float>(random() % W);
            const float y = static_cast<float>(random() % H);
            RigDrawQuads(q % 4 ? Images().crisp : Images().opaque,
                         {{x, y, 0, 0}, {x + 40.5f, y, 1, 0}, {x + 40.5f, y + 30.25f, 1, 1}, {x, y + 30.25f, 0, 1}});
        }
    };
    const std::vector<RigCorner> over = {{-3.3f, -2.7f, 0, 0}, {W + 5.1f, -2.7f, 1, 0}, {W + 5.1f, H + 1.9f, 1, 1},
                                         {-3.3f, H + 1.9f, 0, 1}};
    const Image* const tops[] = {nullptr, &Images().opaque};
    for (const Image* top : tops) {
        const int64_t before = RigSoftwarePixels();
        Cls();
        beneath();
        SetBlend(AlphaBlend);
        SetColor(200, 100, 50);
        SetAlpha(1);
        RigDrawQuads(top ? *top : Image{}, over);
        EXPECT_EQ(RigSoftwarePixels() - before, int64_t{W} * H) << (top ? "opaque image" : "rectangle");
    }
}

// ---- Bands kept from the last frame ------------------------------------------------------------------
void FlatQuad(double x, double y, double w, double h, int red, float alpha) {
    SetBlend(AlphaBlend);
    SetColor(red, 120, 60);
    SetAlpha(alpha);
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y), fw = static_cast<float>(w),
               fh = static_cast<float>(h);
    RigDrawQuads(Image{}, {{fx, fy, 0, 0}, {fx + fw, fy, 1, 0}, {fx + fw, fy + fh, 1, 1}, {fx, fy + fh, 0, 1}});
}

// An image drawn from the screen of the frame before: the same quad each frame, other texels.
Image& Copied() {
    static Image image;
    return image;
}

void DrawCopied(int w, int h) {
    SetBlend(AlphaBlend);
    SetColor(255, 255, 255);
    SetAlpha(1);
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    RigDrawQuads(Copied(), {{0, fh / 2, 0, 0}, {fw / 3, fh / 2, 1, 0}, {fw / 3, fh, 1, 1}, {0, fh, 0, 1}});
}

struct KeptCase {
    const char* name;
    void (*frame)(int n, int w, int h);
};

// A band drawn with the quads it was last drawn with over a clear keeps its pixels: the pictures
// of frame after frame are those of every band drawn anew, however the frame is split, and a frame
// that changes nothing hands no pixel to the loops.
TEST(SoftwareCoverage, BandsKeptFromTheLastFrameShowWhatDrawingThemAnewShows) {
    constexpr int W = 160;
    constexpr int H = 120;
    Images();
    const KeptCase cases[] = {
        {"nothing changes", [](int, int w, int h) { LayeredScene(3, w, h); }},
        {"a quad moves down a row a frame, then one in forty",
         [](int n, int w, int h) {
             LayeredScene(4, w, h);
             FlatQuad(20, 10 + n + (n == 3 ? 40 : 0), 30, 6.5, 250, 0.6f);
         }},
        {"a quad changes colour, then alpha",
         [](int n, int w, int h) {
             LayeredScene(5, w, h);
             FlatQuad(50, 50, 20, 20, n == 1 ? 10 : 250, n == 2 ? 0.3f : 0.6f);
         }},
        {"a frame is drawn over the last without a clear",
         [](int n, int w, int h) {
             if (n != 1) Cls();
             for (int q = 0; q < 12; ++q) FlatQuad(q * 13.0, q * 9.0, 20, 15, 40 + q * 10, 0.5f);
             if (n != 1) FlatQuad(0, 0, w, 1, 0, 1);
             FlatQuad(0, h - 3, w, 3, n * 60, 1);
         }},
        {"an image's texels change under the same quad",
         [](int, int w, int h) {
             LayeredScene(6, w, h);
             DrawCopied(w, h);
         }},
        {"the frame is drawn ahead by the other threads",
         [](int n, int w, int h) {
             Cls();
             std::mt19937 random(9);
             for (int q = 0; q < 2600; ++q) {
                 FlatQuad(random() % w, random() % h, 3.5, 2.5, static_cast<int>(random() % 256), 0.7f);
             }
             FlatQuad(n * 11.0, 60, 9, 30, 255, 1);
         }},
    };
    struct Way {
        bool keep;
        Split split;
    };
    const Way ways[] = {{false, {false, 0, 1}}, {true, {false, 0, 1}}, {true, {true, 7, 2}}, {true, {false, H, 0}}};
    for (const KeptCase& c : cases) {
        std::vector<std::vector<uint32_t>> drawnAnew;
        for (const Way& way : ways) {
            RigReuseBands(way.keep);
            UseSplit(way.split);
            HeadlessDisplay display(W, H);
            ASSERT_TRUE(display.Opened());
            Copied() = CreateBlankImage(W / 2, H / 2);
            for (int n = 0; n < 4; ++n) {
                const int64_t before = RigSoftwarePixels();
                c.frame(n, W, H);
                const std::vector<uint32_t> pixels = Screen(W, H);
                CopyScreenToImage(Copied(), W / 4 + n * 7, n * 5);
                if (!way.keep) {
                    drawnAnew.push_back(pixels);
                    continue;
                }
                ASSERT_EQ(FirstDifference(pixels, drawnAnew[static_cast<size_t>(n)], W), "")
                    << c.name << ", frame " << n << ": SSE2 " << way.split.sse2 << ", bands of "
                    << way.split.bandRows << " rows, " << way.split.helpers << " helpers";
                if (n > 0 && &c == &cases[0]) {
                    EXPECT_EQ(RigSoftwarePixels() - before, 0) << "frame " << n;
                }
            }
            Copied() = {};
        }
    }
}

// ---- Far geometry and bad numbers -------------------------------------------------------------------
// Rectangles reaching to 1e23 pixels and beyond, upright and turned, draw exactly the pixels of
// their part on the display.
TEST(SoftwareCoverage, FarRectanglesDrawTheirPartOnTheDisplay) {
    struct Case {
        float x, y, w, h, degrees;
        int left, top, right, bottom;  // the pixels that must be drawn, [left, right) x [top, bottom)
    };
    constexpr float Huge = std::numeric_limits<float>::max();
    const Case cases[] = {
        {10, -1e23f, 20, 2e23f, 0, 10, 0, 30, 200},
        {10, -1e22f, 20, 2e22f, 0, 10, 0, 30, 200},
        {10, -3e38f, 20, Huge, 0, 10, 0, 30, 200},
        {-1e30f, 50, 2e30f, 7.5f, 0, 0, 50, 320, 57},
        {-Huge, -Huge, Huge, Huge, 0, 0, 0, 0, 0},
        {1e25f, -1e9f, 1e25f, 1e25f, 130, 0, 0, 320, 200},
        {160, 100, 1e30f, 1e30f, 180, 0, 0, 160, 100},
    };
    SelectBackend(Backend::Direct3D7);
    HeadlessDisplay display(320, 200);
    for (const Case& c : cases) {
        Cls();
        SetBlend(LightBlend);
        SetColor(1, 1, 1);
        SetDrawRotation(c.degrees);
        DrawRect(c.x, c.y, c.w, c.h);
        SetDrawRotation(0);
        const std::vector<uint32_t> pixels = Screen(320, 200);
        std::vector<uint32_t> wanted(pixels.size(), 0);
        for (int y = c.top; y < c.bottom; ++y) {
            for (int x = c.left; x < c.right; ++x) wanted[static_cast<size_t>(y * 320 + x)] = 0x010101;
        }
        EXPECT_EQ(FirstDifference(pixels, wanted, 320), "") << "DrawRect(" << c.x << ", " << c.y << ", " << c.w
                                                            << ", " << c.h << ") turned " << c.degrees;
    }
}

// Images scaled a billion billion times and turned, and rectangles far off and turned, leave the
// process standing (they once divided by zero).
TEST(SoftwareCoverage, FarScalesAndPlacesDrawWithoutFault) {
    HeadlessDisplay display(320, 200);
    SetBlend(AlphaBlend);
    for (const float degrees : {90.0f, 130.0f, 33.3f}) {
        SetDrawRotation(degrees);
        for (const auto& [sx, sy] : {std::pair{-1e30f, 1.6e7f}, {1e38f, -1e38f}, {3e-38f, 1e30f}}) {
            SetDrawScale(sx, sy);
            DrawImageAt(Images().crisp, 160, 100, 0);
            DrawImageAt(Images().smooth, -1e20f, 3e30f, 0);
        }
        SetDrawScale(1, 1);
        DrawRect(1e25f, -1e9f, 1e25f, 1e25f);
        DrawRect(-3e38f, 3e38f, 3e38f, -3e38f);
        Flip(0);
    }
    SUCCEED();
}

// Numbers no drawing operation makes, handed to the renderer as they stand: corners and texel
// coordinates that are not finite draw nothing; texel coordinates far beyond the image read its
// edge; corners three on a line still draw the triangle they make.
TEST(SoftwareCoverage, AnyNumbersHandedToTheRendererDrawSafely) {
    constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float Inf = std::numeric_limits<float>::infinity();
    constexpr float Huge = std::numeric_limits<float>::max();
    HeadlessDisplay display(64, 64);
    SetBlend(LightBlend);
    SetColor(255, 255, 255);
    struct Case {
        const char* name;
        std::vector<RigCorner> corners;
        bool draws;
    };
    const Case cases[] = {
        {"a corner at NaN", {{10, 10, 0, 0}, {Nan, 10, 1, 0}, {40, 40, 1, 1}, {10, 40, 0, 1}}, false},
        {"a corner at infinity", {{10, 10, 0, 0}, {40, 10, 1, 0}, {40, Inf, 1, 1}, {10, 40, 0, 1}}, false},
        {"texel coordinates of NaN", {{10, 10, Nan, 0}, {40, 10, 1, 0}, {40, 40, 1, 1}, {10, 40, 0, 1}}, false},
        {"texel coordinates of -infinity", {{10, 10, 0, -Inf}, {40, 10, 1, 0}, {40, 40, 1, 1}, {10, 40, 0, 1}}, false},
        {"texel coordinates of -3.4e38", {{10, 10, -Huge, 0}, {40, 10, 1, -Huge}, {40, 40, 1, 1}, {10, 40, 0, 1}},
         true},
        {"texel coordinates of +-3.4e38", {{10, 10, -Huge, Huge}, {40, 10, Huge, -Huge}, {40, 40, 1, 1}, {10, 40, 0, 1}},
         true},
        {"texel steps of 1e30 a pixel", {{10, 10, -1e30f, 0}, {40, 10, 1e30f, 0}, {40, 40, 1e30f, 1}, {10, 40, -1e30f, 1}},
         true},
    };
    for (const Case& c : cases) {
        for (const Image* image : {&Images().crisp, &Images().smooth, &Images().opaque}) {
            Cls();
            RigDrawQuads(*image, c.corners);
            const std::vector<uint32_t> pixels = Screen(64, 64);
            const bool drew = std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; });
            // The margined images may read only clear texels there.
            if (image == &Images().opaque || !c.draws) {
                EXPECT_EQ(drew, c.draws) << c.name;
            }
        }
    }
    // Corners 0, 1 and 3 on one line: the triangle of 1, 2 and 3, whose edges miss every centre.
    Cls();
    RigDrawQuads(nullptr, {{20, 10, 0, 0}, {40, 10, 1, 0}, {40, 40, 1, 1}, {0, 10, 0, 1}});
    const std::vector<uint32_t> pixels = Screen(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double cx = x + 0.5;
            const double cy = y + 0.5;
            const bool inside = cy > 10 && cx < 40 && cy < 10 + 0.75 * cx;
            ASSERT_EQ(pixels[static_cast<size_t>(y * 64 + x)], inside ? 0xFFFFFFu : 0u) << "(" << x << ", " << y << ")";
        }
    }
}

// Two images meeting along an edge, turned and scaled: one with clear columns on its right, drawn
// first, and an opaque one flipped onto its top edge. Each pixel along the edge belongs to one of
// them.
TEST(SoftwareCoverage, ImagesWithClearMarginsKeepTheirEdges) {
    HeadlessDisplay display(200, 200);
    Cls();
    SetBlend(LightBlend);
    SetColor(1, 1, 1);
    SetDrawRotation(193.600006f);
    SetDrawScale(2, 2);
    DrawImageAt(Images().columns, 105.103096f, 101.370789f, 0);
    SetDrawScale(2, -2);
    DrawImageAt(Images().opaque, 105.103096f, 101.370789f, 0);
    const std::vector<uint32_t> pixels = Screen(200, 200);
    for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_LE(pixels[i], 0x010101u) << "(" << i % 200 << ", " << i / 200 << ") drawn twice";
    }
}

// A child forked while the other threads draw the frame ahead finds the whole frame drawn, and
// draws on alone.
TEST(SoftwareCoverage, AChildForkedWhileTheFrameIsDrawnAheadGetsTheWholeFrame) {
    RigSplitSoftwareFrame(0, 1);
    HeadlessDisplay display(800, 600);
    ASSERT_TRUE(display.Opened());
    Cls();
    SetBlend(SolidBlend);
    for (int i = 0; i < 2048; ++i) {
        if (i == 2047) SetColor(255, 0, 0);
        else SetColor(i % 256, 255, 0);
        DrawRect(0, 300, 800, 300);
    }
    SetBlend(LightBlend);
    DrawRect(0, 0, 1, 1);
    const ChildRun run = InChildReporting([](std::string& report) {
        const Pixmap shot = GrabPixmap(0, 300, 800, 300);
        int wrong = 0;
        for (int y = 0; y < 300; ++y) {
            if ((ReadPixel(shot, 0, y) & 0xFFFFFF) != 0xFF0000 || (ReadPixel(shot, 799, y) & 0xFFFFFF) != 0xFF0000) {
                ++wrong;
            }
        }
        SetBlend(SolidBlend);
        SetColor(0, 0, 255);
        DrawRect(0, 0, 800, 600);
        if ((ScreenPixel(400, 500) & 0xFFFFFF) != 0x0000FF) report += "the child could not draw on; ";
        report += std::to_string(wrong) + " of 300 rows not red";
        return 0;
    });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.report, "0 of 300 rows not red");
}

// A window resized away and back with no frame shown between: SDL makes its surface anew, zeroed,
// mostly at the address the old one had, and the next frame shows whole there, not only the
// stretch drawn since.
TEST(SoftwareCoverage, AWindowWhoseSurfaceWasMadeAnewShowsTheWholeFrame) {
    HeadlessDisplay display(256, 256);
    ASSERT_TRUE(display.Opened());
    for (const int away : {128, 255}) {
        Cls();
        SetBlend(SolidBlend);
        SetColor(200, 100, 50);
        DrawRect(0, 0, 256, 256);
        Flip(0);
        ASSERT_EQ(RigWindowPixel(200, 200), 0xC86432);
        RigResizeWindow(away, away);
        RigResizeWindow(256, 256);
        DrawRect(0, 0, 4, 4);
        Flip(0);
        EXPECT_EQ(RigWindowPixel(200, 200), 0xC86432) << "resized to " << away << " and back";
    }
}

}  // namespace

// The software renderer against the layer's OpenGL path: the same scenes drawn on both come out
// the same within a small tolerance, and its SSE2 loops draw exactly what its AVX2 loops draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/game_identity.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "game/title.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

constexpr int Width = 800;
constexpr int Height = 600;

struct Kind {
    Backend backend;
    bool sse2;
    const char* renderer;
};
const Kind Software{Backend::Direct3D7, false, "software"};
const Kind SoftwareSse2{Backend::Direct3D7, true, "software"};

// The images and fonts of the scenes, made once into a scratch folder and kept across displays.
struct SceneAssets {
    Image crisp;   // 16 x 16, colours, a clear rim and a half-clear corner
    Image smooth;  // the same, smoothed
    Image strip;   // four 8 x 8 cells
    Font small;
    Font large;
};

uint32_t TestTexel(int x, int y) {
    if (x == 0 || y == 0 || x == 15 || y == 15) return 0;  // a fully clear rim
    const uint32_t alpha = x > 10 && y > 10 ? 0x80u : 0xFFu;
    return alpha << 24 | static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 16) << 8 |
           static_cast<uint32_t>((x + y) * 8);
}

SceneAssets MakeAssets() {
    ScratchFolder folder;
    Pixmap picture = CreatePixmap(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) WritePixel(picture, x, y, TestTexel(x, y));
    }
    SavePNG(picture, "test.png", 1);
    Pixmap cells = CreatePixmap(32, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 32; ++x) WritePixel(cells, x, y, 0xFF000000u | static_cast<uint32_t>(x / 8 * 60 + y * 8) << 8 | 200);
    }
    SavePNG(cells, "cells.png", 1);
    SetAutoCentreHandles(true);
    SceneAssets assets{LoadImageFile("test.png", 0), LoadImageFile("test.png", SmoothScaling),
                       LoadImageStrip("cells.png", 8, 8, 0, 4, 0),
                       LoadFontFile(GameFilesDir() + "Common/November.ttf", 17),
                       LoadFontFile(GameFilesDir() + "Common/Blue Highway.ttf", 44)};
    return assets;
}

SceneAssets& Images() {
    static SceneAssets assets = MakeAssets();
    return assets;
}

void Background() {
    SetBlend(SolidBlend);
    SetDrawRotation(0);
    SetDrawScale(1, 1);
    SetAlpha(1);
    for (int band = 0; band < 16; ++band) {
        SetColor(band * 16, 255 - band * 12, (band * 70) % 256);
        DrawRect(static_cast<float>(band * 50), 0, 50, Height);
    }
}

// Sprites turned and scaled every way, crisp and smoothed, tinted, half clear, under the alpha
// blend: texel choice, edges and the mix all show.
void TurnedSprites() {
    Background();
    SeedRandom(7);
    SetBlend(AlphaBlend);
    for (int i = 0; i < 300; ++i) {
        SetDrawRotation(static_cast<float>(RandInt(0, 359)));
        const float scale = static_cast<float>(RandInt(5, 60)) / 10;
        SetDrawScale(scale, scale * static_cast<float>(RandInt(5, 15)) / 10);
        SetColor(RandInt(100, 255), RandInt(100, 255), RandInt(100, 255));
        SetAlpha(static_cast<float>(RandInt(3, 10)) / 10);
        const Image& image = i % 3 == 0 ? Images().smooth : Images().crisp;
        DrawImageAt(image, static_cast<float>(RandInt(0, Width)), static_cast<float>(RandInt(0, Height)), 0);
    }
}

// Every blend kind over the coloured background: rectangles, images and strip cells, unturned and
// turned, at several alphas.
void BlendKinds() {
    Background();
    const BlendMode blends[] = {SolidBlend, AlphaBlend, LightBlend, ShadeBlend};
    for (int row = 0; row < 4; ++row) {
        SetBlend(blends[row]);
        for (int column = 0; column < 8; ++column) {
            const float x = 40.0f + column * 95;
            const float y = 40.0f + row * 140;
            SetDrawRotation(column % 2 ? 20.0f * column : 0.0f);
            SetDrawScale(1, 1);
            SetColor(255 - column * 30, 128 + column * 15, column * 36);
            SetAlpha(0.25f + column * 0.1f);
            DrawRect(x, y, 60, 30);
            SetDrawScale(3, 3);
            DrawImageAt(Images().crisp, x + 30, y + 80, 0);
            SetDrawScale(2, 2);
            DrawImageAt(Images().strip, x + 70, y + 60, column % 4);
        }
    }
}

// Smoothed images magnified a great deal (run by run), a little, turned (a half turn too, which
// reads each row backwards), and shrunk.
void Smoothing() {
    Background();
    SetBlend(AlphaBlend);
    SetColor(255, 255, 255);
    struct Placement {
        float x, y, degrees, scale, alpha;
    };
    for (const Placement& p : {Placement{200, 200, 0, 20, 1}, Placement{560, 180, 0, 13.7f, 0.6f},
                               Placement{100, 480, 0, 1.3f, 1}, Placement{300, 480, 0, 2.6f, 0.8f},
                               Placement{520, 450, 33, 7.5f, 1}, Placement{720, 520, 0, 0.6f, 1},
                               Placement{720, 420, 250, 3.1f, 0.5f}, Placement{420.3f, 560.6f, 180, 1.7f, 1},
                               Placement{640.3f, 300.7f, 180, 9.5f, 0.7f}}) {
        SetDrawRotation(p.degrees);
        SetDrawScale(p.scale, p.scale);
        SetAlpha(p.alpha);
        DrawImageAt(Images().smooth, p.x, p.y, 0);
        SetDrawScale(p.scale / 2, p.scale / 2);
        DrawImageAt(Images().crisp, p.x + 40, p.y + 40, 0);
    }
}

// Text from the glyph atlases in two sizes, scaled, turned (upside down too, which reads each row
// of a glyph backwards), tinted and half clear; lines.
void Text() {
    Background();
    SetBlend(AlphaBlend);
    const std::string line = "Tippy Toppy Blasty 0123456789 !?";
    struct Placement {
        float x, y, degrees, scale, alpha;
        bool large;
    };
    int n = 0;
    for (const Placement& p : {Placement{10, 10, 0, 1, 1, false}, Placement{10, 40.5f, 0, 1.5f, 1, false},
                               Placement{13.3f, 90.7f, 0, 0.625f, 0.7f, false}, Placement{10, 130, 0, 1, 1, true},
                               Placement{30, 220, 0, 1.2f, 0.5f, true}, Placement{300, 330, 25, 1, 1, false},
                               Placement{700, 420, 180, 1.3f, 1, false},
                               Placement{100, 560, -10, 0.8f, 1, true}}) {
        SetTextFont(p.large ? Images().large : Images().small);
        SetDrawRotation(p.degrees);
        SetDrawScale(p.scale, p.scale);
        SetColor(255, 255 - n * 30, 120 + n * 20);
        SetAlpha(p.alpha);
        DrawTextAt(line, p.x, p.y);
        ++n;
    }
    SetDrawRotation(0);
    SetDrawScale(1, 1);
    SetAlpha(1);
    SetColor(255, 255, 255);
    for (int i = 0; i < 12; ++i) DrawLine(400, 450, 400 + 180 * std::cos(i * 0.52f), 450 + 120 * std::sin(i * 0.52f));
}

struct Scene {
    const char* name;
    void (*draw)();
    bool game;  // one of the game's screens, drawn from its asset pack
};

// Opens the kind's display headless, the OpenGL kind kept on OpenGL.
std::unique_ptr<HeadlessDisplay> OpenKind(const Kind& kind, int width, int height) {
    RigAllowHeadlessOpenGL(true);
    RigKeepSoftwareOpenGL(true);
    RigForceSse2(kind.sse2);
    SelectBackend(kind.backend);
    auto display = std::make_unique<HeadlessDisplay>(width, height);
    EXPECT_EQ(ActiveRendererName(), kind.renderer);
    return display;
}

Pixmap DrawOn(const Kind& kind, const Scene& scene) {
    Images();
    auto display = OpenKind(kind, Width, Height);
    scene.draw();
    return GrabPixmap(0, 0, Width, Height);
}

int Difference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
    return most;
}

struct Comparison {
    int beyondTolerance = 0;  // pixels whose channels differ by more than the tolerance
    int worst = 0;
    std::string where;
};

// A pixel of a matches when its channels lie within the tolerance of b's pixel at the same place,
// or, with a reach of 1, of one of the pixels next to it.
Comparison Compare(const Pixmap& a, const Pixmap& b, int tolerance, int reach = 0) {
    Comparison result;
    std::ostringstream where;
    const int w = PixmapWidthOf(a);
    const int h = PixmapHeightOf(a);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int nearest = 255;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    if (x + dx < 0 || y + dy < 0 || x + dx >= w || y + dy >= h) continue;
                    nearest = std::min(nearest, Difference(ReadPixel(a, x, y), ReadPixel(b, x + dx, y + dy)));
                }
            }
            result.worst = std::max(result.worst, nearest);
            if (nearest <= tolerance) continue;
            if (++result.beyondTolerance <= 5) where << " (" << x << ", " << y << ")";
        }
    }
    result.where = where.str();
    return result;
}

// The game's own screens, from the game's asset pack, on a 640 x 480 display under the 1280 x 960
// logical screen.
constexpr int GameWidth = 640;
constexpr int GameHeight = 480;

// The backdrop needs no asset, only the logical screen it is laid out on.
void Backdrop() {
    ResetFramework();
    SetLogicalResolution(Display.LogicalWidth, Display.LogicalHeight);
    for (int frame = 0; frame < 3; ++frame) {
        BeginFrame(1);
        DrawBackdrop();
    }
}

// The title screen once everything has slid in: backdrop, scenery crisp and smoothed, the side
// panel, text in every size, the logo and the pointer.
void TitleScreen() {
    for (int frame = 0; frame < 40; ++frame) TitleFrame();
}


// A copy of the game tree in a scratch folder, the game folder current, the assets loaded for the
// display, as display setup leaves things.
Pixmap DrawGameOn(const Kind& kind, const Scene& scene) {
    namespace fs = std::filesystem;
    ScratchFolder folder;
    std::error_code ignored;
    fs::copy(GameFilesDir(), fs::path(folder.Path()) / "Files", fs::copy_options::recursive, ignored);
    auto display = OpenKind(kind, GameWidth, GameHeight);
    ResetFramework();
    Display.DisplayWidth = GameWidth;
    Display.DisplayHeight = GameHeight;
    Display.DisplayShown = 1;
    SetLogicalResolution(Display.LogicalWidth, Display.LogicalHeight);
    ChangeDir("Files/" + GameFolder());
    LoadCommonObjects();
    LoadGameImages();
    Draw.DrawLimit[MainSprites] = 50000;
    scene.draw();
    Pixmap picture = GrabPixmap(0, 0, GameWidth, GameHeight);
    ::Assets = {};
    return picture;
}

const Scene Scenes[] = {
    {"turned sprites", TurnedSprites, false}, {"blend kinds", BlendKinds, false}, {"smoothing", Smoothing, false},
    {"text", Text, false},  {"backdrop", Backdrop, false}, {"title screen", TitleScreen, true}};

Pixmap DrawSceneOn(const Kind& kind, const Scene& scene) {
    return scene.game ? DrawGameOn(kind, scene) : DrawOn(kind, scene);
}

// The SSE2 loops are the same source as the AVX2 ones compiled for the older instruction set;
// their pictures are equal to the bit.
TEST(SoftwareRenderer, Sse2LoopsDrawWhatAvx2LoopsDraw) {
    for (const Scene& scene : Scenes) {
        const Comparison c = Compare(DrawSceneOn(Software, scene), DrawSceneOn(SoftwareSse2, scene), 0);
        EXPECT_EQ(c.beyondTolerance, 0) << scene.name << ": differs at" << c.where;
    }
}

#if !defined(TTB_SANITIZED)
const Kind OpenGL{Backend::OpenGL, false, "opengl"};

// Against the layer's own OpenGL path on Mesa: almost every pixel within two levels. The rest, a
// few hundred at most, are pixels whose centres lie on an edge (Mesa's llvmpipe draws those for
// the quads on both sides of it) or so near a texel boundary that the two round them apart.
// The game's screens are compared within a pixel as well: the game places its magnified pixel art
// and its text at half pixels, so texel boundaries and the edges of glyphs fall exactly on pixel
// centres, where an edge of the art may stand a pixel over and llvmpipe adds a faint row or
// column to a glyph. (The SSE2 loops draw the same, to the bit.)
TEST(SoftwareRenderer, DrawsWhatOpenGLDraws) {
    constexpr int Tolerance = 2;
    for (const Scene& scene : Scenes) {
        const Pixmap mine = DrawSceneOn(Software, scene);
        const int allowed = PixmapWidthOf(mine) * PixmapHeightOf(mine) / (scene.game ? 200 : 1000);
        const Comparison c = Compare(mine, DrawSceneOn(OpenGL, scene), Tolerance, scene.game ? 1 : 0);
        EXPECT_LE(c.beyondTolerance, allowed) << scene.name << ": worst " << c.worst << ", first at" << c.where;
    }
}
#endif

// An invisible sprite (alpha 0, as the self-test draws its sprites) goes through every step a
// visible one does, turned or not, crisp or smoothed, under the alpha and the light blend: the
// self-test lets invisible sprites stand for visible ones.
TEST(SoftwareRenderer, InvisibleSpritesCostWhatVisibleOnesCost) {
    Images();
    // Visible sprites hide those beneath them, and so would cost less.
    RigSkipCoveredPixels(false);
    auto display = OpenKind(Software, Width, Height);
    struct Look {
        BlendMode blend;
        int r, g, b;
        float alpha;
    };
    auto pixelsFor = [](const Look& look, const Image& image, bool turned) {
        const int64_t before = RigSoftwarePixels();
        SeedRandom(3);
        SetBlend(look.blend);
        SetColor(look.r, look.g, look.b);
        SetAlpha(look.alpha);
        for (int i = 0; i < 200; ++i) {
            SetDrawRotation(turned ? static_cast<float>(RandInt(0, 359)) : 0);
            SetDrawScale(static_cast<float>(RandInt(1, 12)), 2);
            DrawImageAt(image, static_cast<float>(RandInt(0, Width)), static_cast<float>(RandInt(0, Height)), 0);
        }
        return RigSoftwarePixels() - before;
    };
    for (const Image* image : {&Images().crisp, &Images().smooth}) {
        for (bool turned : {false, true}) {
            const int64_t visible = pixelsFor({AlphaBlend, 255, 255, 255, 1}, *image, turned);
            EXPECT_GT(visible, 200 * 50);
            EXPECT_EQ(pixelsFor({AlphaBlend, 0, 0, 0, 0}, *image, turned), visible) << "turned " << turned;
            EXPECT_EQ(pixelsFor({LightBlend, 0, 0, 0, 0}, *image, turned), visible) << "turned " << turned;
        }
    }
}

// A pixel whose centre lies exactly on an edge shared by two quads is drawn by one of them only:
// the quad to its right or below. Additive quads meeting along pixel centres show it.
TEST(SoftwareRenderer, QuadsSharingAnEdgeDrawItsPixelsOnce) {
    SelectBackend(Backend::Direct3D7);
    HeadlessDisplay display(64, 64);
    SetBlend(LightBlend);
    SetColor(100, 100, 100);
    DrawRect(10.5f, 10.5f, 5, 5);
    DrawRect(15.5f, 10.5f, 5, 5);
    DrawRect(10.5f, 15.5f, 5, 5);
    // Diamonds with their corners on pixel centres, touching corner to corner.
    SetDrawRotation(45);
    DrawRect(40.5f, 20.5f, 3 * std::sqrt(2.0f), 3 * std::sqrt(2.0f));
    DrawRect(46.5f, 20.5f, 3 * std::sqrt(2.0f), 3 * std::sqrt(2.0f));
    auto inDiamond = [](int x, int y, int centreX) {
        const int distance = std::abs(x - centreX) + std::abs(y - 23);
        return distance < 3 || (distance == 3 && x < centreX);  // its left edges only
    };
    Pixmap shot = GrabPixmap(0, 0, 64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool square = (x >= 10 && x < 20 && y >= 10 && y < 15) || (x >= 10 && x < 15 && y >= 15 && y < 20);
            const bool diamond = inDiamond(x, y, 40) || inDiamond(x, y, 46);
            ASSERT_EQ(ReadPixel(shot, x, y) & 255, square || diamond ? 100u : 0u) << "pixel (" << x << ", " << y << ")";
        }
    }
}

}  // namespace

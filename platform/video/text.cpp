// Text: TrueType fonts rasterised by FreeType into glyph atlases, and the layer's own bitmap font
// for when no font is set, so text never disappears. A font is measured at its own size, in
// logical units, and drawn from glyphs rasterised at the size it has on the screen: its size times
// the back buffer's pixels per logical unit, so every stem the face has at that size is there.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/system/system.h"
#include "platform/video/video.h"
#include "platform/video/watcher.h"

namespace fw {

namespace {
struct Glyph {
    int x = 0;  // place in the atlas
    int y = 0;
    int w = 0;
    int h = 0;
    int left = 0;  // from the pen to the bitmap's left edge
    int top = 0;   // from the line's top to the bitmap's top edge
    int advance = 0;
    // How far hinting moved the glyph's left and right edges, in 1/64 pixel: neighbours that moved
    // apart or together by half a pixel or more are set a pixel closer or further (across a space,
    // the glyphs on either side of it).
    int lsbDelta = 0;
    int rsbDelta = 0;
    // The box of the bitmap's ink (coverage of an eighth or more), in the bitmap; empty when
    // inkRight is 0.
    int inkLeft = 0;
    int inkTop = 0;
    int inkRight = 0;
    int inkBottom = 0;
};

struct GlyphBitmap {
    Glyph glyph;
    std::vector<uint8_t> coverage;
};

// A face rasterised at one size: its glyphs and the atlas they are packed into. scaleX, scaleY are
// its pixels per logical unit. A font's own set gives its measures; a screen set, its stems snapped
// to whole pixels, is what is drawn.
struct GlyphSet {
    std::vector<Glyph> glyphs = std::vector<Glyph>(256);
    Atlas atlas;
    float scaleX = 1;
    float scaleY = 1;
    uint64_t lastUse = 0;
};

// Printable ASCII, 5 x 7 dots, one byte a row with the leftmost dot in bit 4.
constexpr std::array<std::array<uint8_t, 7>, 95> BuiltInDots = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // space
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},  // !
    {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00},  // "
    {0x0A, 0x1F, 0x0A, 0x0A, 0x0A, 0x1F, 0x0A},  // #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04},  // $
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // %
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D},  // &
    {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},  // '
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02},  // (
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},  // )
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00},  // *
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // +
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08},  // ,
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // .
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},  // /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},  // :
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},  // ;
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02},  // <
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},  // =
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08},  // >
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // ?
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E},  // @
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},  // [
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00},  // backslash
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},  // ]
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00},  // ^
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},  // _
    {0x08, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},  // `
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},  // a
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E},  // b
    {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},  // c
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F},  // d
    {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},  // e
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08},  // f
    {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // g
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11},  // h
    {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},  // i
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C},  // j
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},  // k
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // l
    {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},  // m
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11},  // n
    {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},  // o
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10},  // p
    {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},  // q
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10},  // r
    {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},  // s
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06},  // t
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},  // u
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04},  // v
    {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},  // w
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11},  // x
    {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // y
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F},  // z
    {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},  // {
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // |
    {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},  // }
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},  // ~
}};
constexpr int BuiltInDot = 2;  // pixels a dot
constexpr int BuiltInAdvance = 6 * BuiltInDot;
constexpr int BuiltInHeight = 9 * BuiltInDot;
constexpr uint8_t InkCoverage = 32;
// Sizes kept a font besides its own: the display's, and the one before while a window is dragged
// through sizes.
constexpr size_t ScreenSizesKept = 2;
// Lines taller than this on the screen are drawn with the font's own glyphs, scaled: the whole face
// rasterised that large takes seconds and hundreds of megabytes, and past a size its glyphs no
// longer fit the atlas, which then falls back to the font's own glyphs all the same.
constexpr double TallestScreenLine = 512;
constexpr long LargestFontFile = 64L << 20;

struct TextState {
    Font builtIn;
    uint64_t uses = 0;
    std::vector<FontData*> live;  // every font in memory, so a display change reaches them all
    std::map<std::string, std::weak_ptr<const std::vector<uint8_t>>> files;  // face files by path
};
// Never destroyed: fonts held by other statics go after it at exit.
TextState& Text = *new TextState();
}  // namespace

struct FontData {
    int lineHeight = 0;  // ascender to descender
    std::string face;    // the file name it was loaded from; empty for the built-in font
    GlyphSet own;        // at the font's own size: its measures, and its glyphs where they fit the screen
    std::shared_ptr<const std::vector<uint8_t>> file;  // the face, for other sizes; null for the built-in font
    std::vector<std::unique_ptr<GlyphSet>> screenSizes;
    // Characters beyond Latin-1 that UTF-8 text has asked for, in the order asked: glyph 256 + i.
    std::u32string beyondLatin1;
    FontData() { Text.live.push_back(this); }
    ~FontData() { std::erase(Text.live, this); }
    FontData(const FontData&) = delete;
    FontData& operator=(const FontData&) = delete;
};

namespace {

void FindInk(GlyphBitmap& b) {
    Glyph& g = b.glyph;
    g.inkLeft = g.w;
    g.inkTop = g.h;
    g.inkRight = g.inkBottom = 0;
    for (int row = 0; row < g.h; ++row) {
        for (int col = 0; col < g.w; ++col) {
            if (b.coverage[static_cast<size_t>(row) * g.w + col] < InkCoverage) continue;
            g.inkLeft = std::min(g.inkLeft, col);
            g.inkTop = std::min(g.inkTop, row);
            g.inkRight = std::max(g.inkRight, col + 1);
            g.inkBottom = std::max(g.inkBottom, row + 1);
        }
    }
    if (g.inkRight == 0) g.inkLeft = g.inkTop = 0;
}

// Shelf packing, row by row, with a clear pixel between glyphs.
bool PackGlyphs(std::vector<GlyphBitmap>& bitmaps, bool smooth, GlyphSet& set) {
    int64_t area = 0;
    int widest = 1;
    for (const auto& b : bitmaps) {
        area += int64_t{b.glyph.w + 1} * (b.glyph.h + 1);
        widest = std::max(widest, b.glyph.w + 2);
    }
    int width = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(area) * 1.2)) + 1, widest, MaxPictureSide);
    int x = 1;
    int y = 1;
    int shelf = 0;
    for (auto& b : bitmaps) {
        if (x + b.glyph.w + 1 > width) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        b.glyph.x = x;
        b.glyph.y = y;
        x += b.glyph.w + 1;
        shelf = std::max(shelf, b.glyph.h);
    }
    int height = y + shelf + 1;
    if (!PictureSizeAllowed(width, height)) return false;

    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    for (auto& b : bitmaps) {
        for (int row = 0; row < b.glyph.h; ++row) {
            for (int col = 0; col < b.glyph.w; ++col) {
                uint32_t alpha = b.coverage[static_cast<size_t>(row) * b.glyph.w + col];
                pixels[static_cast<size_t>(b.glyph.y + row) * width + b.glyph.x + col] = alpha << 24 | 0x00FFFFFF;
            }
        }
        FindInk(b);
    }
    set.glyphs.resize(bitmaps.size());
    for (size_t c = 0; c < bitmaps.size(); ++c) set.glyphs[c] = bitmaps[c].glyph;
    SetAtlasPixels(set.atlas, width, height, std::move(pixels), smooth);
    return true;
}

Font MakeBuiltInFont() {
    std::vector<GlyphBitmap> bitmaps(256);
    for (int c = 32; c < 256; ++c) {
        GlyphBitmap& b = bitmaps[static_cast<size_t>(c)];
        b.glyph.advance = BuiltInAdvance;
        b.glyph.top = BuiltInDot;
        b.glyph.w = 5 * BuiltInDot;
        b.glyph.h = 7 * BuiltInDot;
        b.coverage.assign(static_cast<size_t>(b.glyph.w) * b.glyph.h, 0);
        int shown = c < 127 ? c : '?';
        const auto& dots = BuiltInDots[static_cast<size_t>(shown - 32)];
        for (int row = 0; row < b.glyph.h; ++row) {
            for (int col = 0; col < b.glyph.w; ++col) {
                bool on = dots[static_cast<size_t>(row / BuiltInDot)] >> (4 - col / BuiltInDot) & 1;
                b.coverage[static_cast<size_t>(row) * b.glyph.w + col] = on ? 255 : 0;
            }
        }
    }
    auto font = std::make_shared<FontData>();
    font->lineHeight = BuiltInHeight;
    if (!PackGlyphs(bitmaps, false, font->own)) return nullptr;
    return font;
}

FontData& CurrentFont() {
    if (Drawing.font) return *Drawing.font;
    if (!Text.builtIn) Text.builtIn = MakeBuiltInFont();
    return *Text.builtIn;
}

// The measures come from the face's own hinting, as they always have; the glyphs drawn on the
// screen from the auto-hinter, which puts every stem on whole pixels, so none fades into its
// neighbours at a small size.
enum class Hinting { Measures, Screen };

bool RenderGlyph(FT_Face face, int c, int ascent, Hinting hinting, GlyphBitmap& out) {
    const FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL | (hinting == Hinting::Screen ? FT_LOAD_FORCE_AUTOHINT : 0);
    if (FT_Load_Char(face, static_cast<FT_ULong>(c), flags) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out.glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    out.glyph.lsbDelta = static_cast<int>(slot->lsb_delta);
    out.glyph.rsbDelta = static_cast<int>(slot->rsb_delta);
    out.glyph.left = slot->bitmap_left;
    out.glyph.top = ascent - slot->bitmap_top;
    out.glyph.w = static_cast<int>(bitmap.width);
    out.glyph.h = static_cast<int>(bitmap.rows);
    if (out.glyph.w > MaxPictureSide / 4 || out.glyph.h > MaxPictureSide / 4) return false;
    out.coverage.assign(static_cast<size_t>(out.glyph.w) * out.glyph.h, 0);
    for (int row = 0; row < out.glyph.h; ++row) {
        const uint8_t* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (int col = 0; col < out.glyph.w; ++col) {
            uint8_t value = 0;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) value = line[col];
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) value = (line[col / 8] >> (7 - col % 8) & 1) ? 255 : 0;
            out.coverage[static_cast<size_t>(row) * out.glyph.w + col] = value;
        }
    }
    return true;
}

// Scales a scalable face so that its ascender-to-descender span is exactly `size` pixels high
// (and `width` pixels of the same measure wide, where the screen stretches one way more than the
// other): faces differ widely in how much of that span their em takes, and the layout gives each
// line a height, not an em. Returns the ascent, or -1 when the face cannot be sized.
int SizeFaceToLine(FT_Face face, double width, double size) {
    const long span = static_cast<long>(face->ascender) - face->descender;
    if (!FT_IS_SCALABLE(face) || span <= 0 || face->ascender < 0) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::lround(size))) != 0) return -1;
        return static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    }
    // The em in 26.6 pixels; a face whose span is a sliver of its em would make giant glyphs.
    auto em = [&](double pixels) {
        return std::min<long>(std::lround(64.0 * pixels * face->units_per_EM / span), std::lround(64.0 * 4 * pixels));
    };
    const long emW = em(width);
    const long emH = em(size);
    if (emW <= 0 || emH <= 0 || FT_Set_Char_Size(face, emW, emH, 72, 72) != 0) return -1;
    return static_cast<int>(std::lround(size * face->ascender / span));
}

bool RasteriseFace(FT_Face face, double width, double size, Hinting hinting, const std::u32string& beyond, GlyphSet& set) {
    const int ascent = SizeFaceToLine(face, width, size);
    if (ascent < 0) return false;
    std::vector<GlyphBitmap> bitmaps(256 + beyond.size());
    for (size_t i = 32; i < bitmaps.size(); ++i) {
        const int c = i < 256 ? static_cast<int>(i) : static_cast<int>(beyond[i - 256]);
        if (!RenderGlyph(face, c, ascent, hinting, bitmaps[i])) bitmaps[i] = {};
    }
    return PackGlyphs(bitmaps, true, set);
}

// The face file's bytes, shared by every font loaded from it; null when it cannot be read.
std::shared_ptr<const std::vector<uint8_t>> FaceFile(const std::string& path) {
    const std::string readable = ReadablePath(path);
    if (auto known = Text.files[readable].lock()) return known;
    FILE* file = std::fopen(readable.c_str(), "rb");
    if (!file) return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (length > 0 && length <= LargestFontFile) {
        bytes->resize(static_cast<size_t>(length));
        if (std::fread(bytes->data(), 1, bytes->size(), file) != bytes->size()) bytes->clear();
    }
    std::fclose(file);
    if (bytes->empty()) return nullptr;
    Text.files[readable] = bytes;
    return bytes;
}

// Rasterises the font's face at `width` by `size` pixels; false when FreeType will not.
bool RasteriseFile(const std::vector<uint8_t>& file, double width, double size, Hinting hinting, const std::u32string& beyond,
                   GlyphSet& set) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    bool done = false;
    if (FT_New_Memory_Face(library, file.data(), static_cast<FT_Long>(file.size()), 0, &face) == 0) {
        done = RasteriseFace(face, width, size, hinting, beyond, set);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return done;
}

// The glyphs to draw the font with, rasterised at sx by sy pixels a logical unit (the size it has
// on the screen) and made on first use; the font's own where no other can be had (a size that
// failed is not tried again). The least recently used goes when more sizes would be kept.
GlyphSet& GlyphsAt(FontData& font, float sx, float sy) {
    if (!font.file || !(sx > 0) || !(sy > 0) || font.lineHeight * std::max<double>(sx, sy) > TallestScreenLine) {
        return font.own;
    }
    auto known = std::find_if(font.screenSizes.begin(), font.screenSizes.end(),
                              [&](const auto& set) { return set->scaleX == sx && set->scaleY == sy; });
    if (known == font.screenSizes.end()) {
        if (font.screenSizes.size() >= ScreenSizesKept) {
            font.screenSizes.erase(std::min_element(font.screenSizes.begin(), font.screenSizes.end(),
                                                    [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; }));
        }
        auto set = std::make_unique<GlyphSet>();
        const double line = font.lineHeight;
        // A failure leaves the atlas empty, which marks the size as one not to try again.
        RasteriseFile(*font.file, line * sx, line * sy, Hinting::Screen, font.beyondLatin1, *set);
        set->scaleX = sx;
        set->scaleY = sy;
        font.screenSizes.push_back(std::move(set));
        known = font.screenSizes.end() - 1;
    }
    (*known)->lastUse = ++Text.uses;
    return (*known)->atlas.width > 0 ? **known : font.own;
}

// Any other alignment value moves nothing.
int AlignOffset(int size, int align) {
    if (align == AlignCentre) return size / 2;
    if (align == AlignEnd) return size;
    return 0;
}

// A text as the font's glyph numbers: Latin-1 characters are their own numbers.
using GlyphRun = std::vector<uint32_t>;

GlyphRun Latin1Run(const std::string& text) {
    GlyphRun run;
    run.reserve(text.size());
    for (unsigned char c : text) run.push_back(c);
    return run;
}

// The next character of UTF-8 text from `at`, which it moves past it; '?' for a malformed byte.
char32_t NextUtf8(std::u8string_view text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at++);
    if (lead < 0x80) return lead;
    const int more = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (more < 0 || at + static_cast<size_t>(more) > text.size()) return U'?';
    char32_t c = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return U'?';
        c = c << 6 | (byte(at + i) & 0x3F);
    }
    at += static_cast<size_t>(more);
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return U'?';
    return c;
}

// A character beyond Latin-1 is given a glyph the first time a text asks for it: the font's own
// glyphs are made again with it, and its screen sizes on their next use.
uint32_t GlyphFor(FontData& font, char32_t c) {
    if (c < 256) return c;
    if (!font.file) return '?';
    const size_t known = font.beyondLatin1.find(c);
    if (known != std::u32string::npos) return static_cast<uint32_t>(256 + known);
    font.beyondLatin1.push_back(c);
    const double line = font.lineHeight;
    // A failure leaves the glyphs as they were.
    if (!RasteriseFile(*font.file, line, line, Hinting::Measures, font.beyondLatin1, font.own)) {
        font.beyondLatin1.pop_back();
        return '?';
    }
    font.screenSizes.clear();
    return static_cast<uint32_t>(256 + font.beyondLatin1.size() - 1);
}

GlyphRun Utf8Run(FontData& font, std::u8string_view text) {
    GlyphRun run;
    for (size_t at = 0; at < text.size();) run.push_back(GlyphFor(font, NextUtf8(text, at)));
    return run;
}

int TextWidthOfFont(const FontData& font, const GlyphRun& text) {
    int width = 0;
    for (uint32_t c : text) width += font.own.glyphs[c].advance;
    return width;
}

TextInkBox InkOf(const FontData& font, const GlyphRun& text) {
    TextInkBox ink;
    bool any = false;
    int pen = 0;
    for (uint32_t c : text) {
        const Glyph& g = font.own.glyphs[c];
        if (g.inkRight > 0) {
            const TextInkBox glyph{pen + g.left + g.inkLeft, g.top + g.inkTop, pen + g.left + g.inkRight, g.top + g.inkBottom};
            ink = any ? TextInkBox{std::min(ink.left, glyph.left), std::min(ink.top, glyph.top),
                                   std::max(ink.right, glyph.right), std::max(ink.bottom, glyph.bottom)}
                      : glyph;
            any = true;
        }
        pen += g.advance;
    }
    return ink;
}

}  // namespace

void ShutdownFonts() {
    Text.builtIn.reset();
}

void ForgetScreenGlyphs() {
    for (FontData* font : Text.live) font->screenSizes.clear();
}

Font LoadFontFile(const std::string& path, int size) {
    if (size < 1 || size > 256 || FileTypeOf(path) != 1) return nullptr;
    auto file = FaceFile(path);
    if (!file) return nullptr;
    auto font = std::make_shared<FontData>();
    if (!RasteriseFile(*file, size, size, Hinting::Measures, {}, font->own)) return nullptr;
    font->lineHeight = size;
    font->face = path.substr(path.find_last_of('/') + 1);
    font->file = std::move(file);
    return font;
}

void SetTextFont(const Font& font) {
    Drawing.font = font;
}

// Unturned: the glyphs rasterised for the size the text has on the screen, one texel a pixel, each
// on whole pixels, spaced by their own hinted advances as the face sets them at that size. The
// line stands where its measured box, `left` and `top` on in back-buffer pixels and `measured`
// wide, does, by the edge (or centre) it is aligned by.
template <typename UV>
static void DrawOnPixels(const GlyphSet& set, TextureRef texture, const GlyphRun& text, float left, float top,
                         float measured, TextAlign halign, const UV& uv) {
    std::vector<int> pens;
    pens.reserve(text.size());
    int pen = 0;
    const Glyph* previous = nullptr;
    for (uint32_t c : text) {
        const Glyph& g = set.glyphs[c];
        if (previous && g.w > 0) {
            const int moved = previous->rsbDelta - g.lsbDelta;
            if (moved > 32) pen -= 1;
            if (moved < -31) pen += 1;
        }
        pens.push_back(pen);
        pen += g.advance;
        if (g.w > 0) previous = &g;
    }
    const float share = halign == AlignCentre ? 0.5f : halign == AlignEnd ? 1.0f : 0.0f;
    const float start = std::round(left + share * (measured - static_cast<float>(pen)));
    const float lineTop = std::round(top);
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& g = set.glyphs[text[i]];
        if (g.w <= 0 || g.h <= 0) continue;
        const auto [u0, v0, u1, v1] = uv(g);
        const float gx = start + static_cast<float>(pens[i] + g.left);
        const float gy = lineTop + static_cast<float>(g.top);
        QueuePixelQuad(texture, gx, gy, gx + static_cast<float>(g.w), gy + static_cast<float>(g.h), u0, v0, u1, v1);
    }
}

// `shown` is the text as given, for the draw recorder; `text` its glyphs.
static void DrawRun(const std::string& shown, const GlyphRun& text, float x, float y, TextAlign halign, TextAlign valign) {
    FontData& font = CurrentFont();
    const int width = TextWidthOfFont(font, text);
    const float alignX = static_cast<float>(AlignOffset(width, halign));
    const float alignY = static_cast<float>(AlignOffset(font.lineHeight, valign));
    const float left = x - alignX;
    const float top = y - alignY;
    // The text turns about the point of its own box that it is aligned by (centred text about its
    // centre), so a turned text stays on its point; the box is placed by its unscaled size.
    const float pivotX = left + alignX * Drawing.scale.x;
    const float pivotY = top + alignY * Drawing.scale.y;
    if (DrawTap.watcher) {
        DrawTap.watcher->Text(TextRecord{shown, Drawing.font, font.face, font.lineHeight, x, y, halign, valign, pivotX, pivotY,
                              alignX, alignY, width, InkOf(font, text)});
    }
    if (DrawTap.drawNothing) return;
    // Unturned text has glyphs of its own size on the screen, its scale included; turned text
    // takes the screen's size of the font and turns and scales those.
    const bool unturned = Drawing.cosine == 1 && Drawing.sine == 0 && Drawing.scale.x > 0 && Drawing.scale.y > 0;
    const float onScreenX = Video.toDrawX * (unturned ? Drawing.scale.x : 1);
    const float onScreenY = Video.toDrawY * (unturned ? Drawing.scale.y : 1);
    GlyphSet& set = GlyphsAt(font, onScreenX, onScreenY);
    TextureRef texture = AtlasTexture(set.atlas);
    if (!texture) return;
    const float aw = static_cast<float>(set.atlas.width);
    const float ah = static_cast<float>(set.atlas.height);
    auto uv = [&](const Glyph& g) {
        return std::array<float, 4>{g.x / aw, g.y / ah, (g.x + g.w) / aw, (g.y + g.h) / ah};
    };
    if (unturned && set.scaleX == onScreenX && set.scaleY == onScreenY) {
        DrawOnPixels(set, texture, text, (pivotX - alignX * Drawing.scale.x) * Video.toDrawX,
                     (pivotY - alignY * Drawing.scale.y) * Video.toDrawY, static_cast<float>(width) * onScreenX, halign, uv);
        return;
    }
    // Logical units a glyph pixel, before the drawing scale.
    const float perPixelX = 1 / set.scaleX;
    const float perPixelY = 1 / set.scaleY;
    // Turned, scaled or stretched: each glyph by its place in the measures, through the transform.
    int pen = 0;
    for (uint32_t c : text) {
        const Glyph& g = set.glyphs[c];
        if (g.w > 0 && g.h > 0) {
            const auto [u0, v0, u1, v1] = uv(g);
            const float glyphLeft = static_cast<float>(pen) + static_cast<float>(g.left) * perPixelX - alignX;
            const float glyphTop = static_cast<float>(g.top) * perPixelY - alignY;
            QueueQuad(texture, pivotX, pivotY,
                      QuadSource{glyphLeft, glyphTop, glyphLeft + static_cast<float>(g.w) * perPixelX,
                                 glyphTop + static_cast<float>(g.h) * perPixelY, u0, v0, u1, v1});
        }
        pen += font.own.glyphs[c].advance;
    }
}

void DrawTextAt(const std::string& text, float x, float y, TextAlign halign, TextAlign valign) {
    DrawRun(text, Latin1Run(text), x, y, halign, valign);
}

void DrawTextAt(std::u8string_view text, float x, float y, TextAlign halign, TextAlign valign) {
    DrawRun(std::string(text.begin(), text.end()), Utf8Run(CurrentFont(), text), x, y, halign, valign);
}

int TextWidthOf(const std::string& text) {
    return TextWidthOfFont(CurrentFont(), Latin1Run(text));
}

int TextWidthOf(std::u8string_view text) {
    FontData& font = CurrentFont();
    return TextWidthOfFont(font, Utf8Run(font, text));
}

int TextHeightOf() {
    return CurrentFont().lineHeight;
}

TextInkBox TextInkOf(const std::string& text) {
    return InkOf(CurrentFont(), Latin1Run(text));
}

TextInkBox TextInkOf(std::u8string_view text) {
    FontData& font = CurrentFont();
    return InkOf(font, Utf8Run(font, text));
}

}  // namespace fw

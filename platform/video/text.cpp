// Text: TrueType fonts rasterised by FreeType into a glyph atlas, and the layer's own bitmap
// font for when no font is set, so text never disappears.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "platform/layer.h"

namespace {
struct Glyph {
    int x = 0;  // place in the atlas
    int y = 0;
    int w = 0;
    int h = 0;
    int left = 0;  // from the pen to the bitmap's left edge
    int top = 0;   // from the line's top to the bitmap's top edge
    int advance = 0;
};

struct GlyphBitmap {
    Glyph glyph;
    std::vector<uint8_t> coverage;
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

struct TextState {
    Font builtIn;
};
TextState Text;
}  // namespace

struct FontData {
    int lineHeight = 0;  // ascender to descender
    std::string face;    // the file name it was loaded from; empty for the built-in font
    std::array<Glyph, 256> glyphs {};
    Atlas atlas;
};

// Shelf packing, row by row, with a clear pixel between glyphs.
static Font FontFromBitmaps(std::vector<GlyphBitmap>& bitmaps, int lineHeight, bool smooth) {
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
    if (!PictureSizeAllowed(width, height)) return nullptr;

    auto font = std::make_shared<FontData>();
    font->lineHeight = lineHeight;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    for (const auto& b : bitmaps) {
        for (int row = 0; row < b.glyph.h; ++row) {
            for (int col = 0; col < b.glyph.w; ++col) {
                uint32_t alpha = b.coverage[static_cast<size_t>(row) * b.glyph.w + col];
                pixels[static_cast<size_t>(b.glyph.y + row) * width + b.glyph.x + col] = alpha << 24 | 0x00FFFFFF;
            }
        }
    }
    for (size_t c = 0; c < bitmaps.size(); ++c) font->glyphs[c] = bitmaps[c].glyph;
    SetAtlasPixels(font->atlas, width, height, std::move(pixels), smooth);
    return font;
}

static Font MakeBuiltInFont() {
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
    return FontFromBitmaps(bitmaps, BuiltInHeight, false);
}

static FontData& CurrentFont() {
    if (Drawing.font) return *Drawing.font;
    if (!Text.builtIn) Text.builtIn = MakeBuiltInFont();
    return *Text.builtIn;
}

void ShutdownFonts() {
    Text = {};
}

static bool RenderGlyph(FT_Face face, int c, int ascent, GlyphBitmap& out) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out.glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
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

// Scales a scalable face so that its ascender-to-descender span is exactly `size` pixels: faces
// differ widely in how much of that span their em takes, and the layout gives each line a height,
// not an em. Returns the ascent, or -1 when the face cannot be sized.
static int SizeFaceToLine(FT_Face face, int size) {
    const long span = static_cast<long>(face->ascender) - face->descender;
    if (!FT_IS_SCALABLE(face) || span <= 0 || face->ascender < 0) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) return -1;
        return static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    }
    // The em in 26.6 pixels; a face whose span is a sliver of its em would make giant glyphs.
    const long em = std::min<long>(std::lround(64.0 * size * face->units_per_EM / span), 64L * 4 * size);
    if (em <= 0 || FT_Set_Char_Size(face, 0, em, 72, 72) != 0) return -1;
    return static_cast<int>(std::lround(static_cast<double>(size) * face->ascender / span));
}

static Font RasteriseFace(FT_Face face, int size) {
    const int ascent = SizeFaceToLine(face, size);
    if (ascent < 0) return nullptr;
    std::vector<GlyphBitmap> bitmaps(256);
    for (int c = 32; c < 256; ++c) {
        if (!RenderGlyph(face, c, ascent, bitmaps[static_cast<size_t>(c)])) bitmaps[static_cast<size_t>(c)] = {};
    }
    return FontFromBitmaps(bitmaps, size, true);
}

Font LoadFontFile(const std::string& path, int size) {
    if (size < 1 || size > 256 || FileTypeOf(path) != 1) return nullptr;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return nullptr;
    FT_Face face = nullptr;
    Font font;
    if (FT_New_Face(library, ReadablePath(path).c_str(), 0, &face) == 0) {
        font = RasteriseFace(face, size);
        FT_Done_Face(face);
    }
    if (font) font->face = path.substr(path.find_last_of('/') + 1);
    FT_Done_FreeType(library);
    return font;
}

void SetTextFont(const Font& font) {
    Drawing.font = font;
}

// Any other alignment value moves nothing.
static int AlignOffset(int size, int align) {
    if (align == AlignCentre) return size / 2;
    if (align == AlignEnd) return size;
    return 0;
}

void DrawTextAt(const std::string& text, float x, float y, TextAlign halign, TextAlign valign) {
    FontData& font = CurrentFont();
    const int width = TextWidthOf(text);
    const float alignX = static_cast<float>(AlignOffset(width, halign));
    const float alignY = static_cast<float>(AlignOffset(font.lineHeight, valign));
    const float left = x - alignX;
    const float top = y - alignY;
    // The text turns about the point of its own box that it is aligned by (centred text about its
    // centre), so a turned text stays on its point; the box is placed by its unscaled size.
    const float pivotX = left + alignX * Drawing.scale.x;
    const float pivotY = top + alignY * Drawing.scale.y;
    if (DrawTap.watcher) {
        DrawTap.watcher->Text(TextRecord{text, Drawing.font, font.face, font.lineHeight, x, y, halign, valign, pivotX, pivotY,
                              alignX, alignY, width});
    }
    TextureRef texture = AtlasTexture(font.atlas);
    if (!texture) return;
    float aw = static_cast<float>(font.atlas.width);
    float ah = static_cast<float>(font.atlas.height);
    int pen = 0;
    for (unsigned char c : text) {
        const Glyph& g = font.glyphs[c];
        if (g.w > 0 && g.h > 0) {
            const float glyphLeft = static_cast<float>(pen + g.left) - alignX;
            const float glyphTop = static_cast<float>(g.top) - alignY;
            QuadSource quad{glyphLeft, glyphTop, glyphLeft + static_cast<float>(g.w), glyphTop + static_cast<float>(g.h),
                            g.x / aw, g.y / ah, (g.x + g.w) / aw, (g.y + g.h) / ah};
            QueueQuad(texture, pivotX, pivotY, quad);
        }
        pen += g.advance;
    }
}

int TextWidthOf(const std::string& text) {
    const FontData& font = CurrentFont();
    int width = 0;
    for (unsigned char c : text) width += font.glyphs[c].advance;
    return width;
}

int TextHeightOf() {
    return CurrentFont().lineHeight;
}

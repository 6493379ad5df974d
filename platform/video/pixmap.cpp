// Pixmaps and PNG files through libpng.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/system/memory.h"
#include "platform/system/system.h"
#include "platform/video/video.h"

namespace fw {

// Each uint32_t is written byte-wise by libpng; on little-endian hosts 0xAARRGGBB sits in memory
// as B, G, R, A, matching png_set_bgr with the filler after.
static_assert(std::endian::native == std::endian::little, "pixels are stored as BGRA bytes");

struct PixmapData {
    Picture picture;
    // Subtracts the same 4 bytes per pixel that PixmapFrom added; nothing resizes the pixel vector
    // in between.
    ~PixmapData() { TrackMemory(-static_cast<int64_t>(picture.pixels.size() * 4)); }
};

bool PictureSizeAllowed(int w, int h) {
    if (w <= 0 || h <= 0 || w > MaxPictureSide || h > MaxPictureSide) return false;
    // The product is formed in 64 bits, so two sides at the limit cannot overflow int.
    return int64_t{w} * h <= MaxPicturePixels;
}

// Every pixmap is built through here, so every one is counted in TrackMemory.
static Pixmap PixmapFrom(Picture picture) {
    auto pixmap = std::make_shared<PixmapData>();
    pixmap->picture = std::move(picture);
    TrackMemory(static_cast<int64_t>(pixmap->picture.pixels.size() * 4));
    return pixmap;
}

Pixmap CreatePixmap(int w, int h) {
    if (!PictureSizeAllowed(w, h)) return nullptr;
    Picture picture;
    picture.width = w;
    picture.height = h;
    picture.pixels.assign(static_cast<size_t>(w) * h, 0);
    return PixmapFrom(std::move(picture));
}

Pixmap PixmapFromPicture(Picture picture) {
    if (!PictureSizeAllowed(picture.width, picture.height)) return nullptr;
    return PixmapFrom(std::move(picture));
}

int PixmapWidthOf(const Pixmap& pixmap) {
    return pixmap ? pixmap->picture.width : 0;
}

int PixmapHeightOf(const Pixmap& pixmap) {
    return pixmap ? pixmap->picture.height : 0;
}

Image ImageFromPixmap(const Pixmap& pixmap, int flags) {
    if (!pixmap) return nullptr;
    const Picture& picture = pixmap->picture;
    // ImageFromPixels copies the pixels, so the pixmap is unchanged by MaskBlack.
    return ImageFromPixels(picture.width, picture.height, picture.pixels, flags);
}

uint32_t ReadPixel(const Pixmap& pixmap, int x, int y) {
    if (!pixmap) return 0;
    const Picture& p = pixmap->picture;
    // An out-of-range read returns 0, the same as a null pixmap and as a fully transparent black
    // pixel.
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0;
    return p.pixels[static_cast<size_t>(y) * p.width + x];
}

void WritePixel(const Pixmap& pixmap, int x, int y, uint32_t argb) {
    if (!pixmap) return;
    Picture& p = pixmap->picture;
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    p.pixels[static_cast<size_t>(y) * p.width + x] = argb;
}

// libpng reports errors by longjmp; these keep it quiet and let the caller see the failure.
static void PngError(png_structp png, png_const_charp) {
    // Jumps back to the setjmp in DecodePng or EncodePng; the message is dropped.
    png_longjmp(png, 1);
}

static void PngWarning(png_structp, png_const_charp) {}

// Kept free of objects with destructors between setjmp and any longjmp.
static bool DecodePng(FILE* file, Picture& out, std::vector<png_bytep>& rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Makes libpng reject oversized dimensions while it reads the header.
    png_set_user_limits(png, MaxPictureSide, MaxPictureSide);
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    // Also enforces the total pixel limit, which the per-side limit alone does not.
    if (!PictureSizeAllowed(static_cast<int>(width), static_cast<int>(height))) png_longjmp(png, 1);

    // These transforms together yield 8-bit BGRA: palette, low-bit grey and transparency chunks
    // expand, 16-bit samples shrink, grey becomes RGB, and opaque alpha 0xFF fills images without
    // alpha.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Fails unless the transforms produced exactly 4 bytes per pixel, since the rows below are
    // sized that way.
    if (png_get_rowbytes(png, info) != width * 4) png_longjmp(png, 1);

    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.resize(static_cast<size_t>(width) * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        // Row pointers aim straight into out.pixels, so libpng decodes in place with no extra
        // copy.
        rows[y] = reinterpret_cast<png_bytep>(out.pixels.data() + static_cast<size_t>(y) * width);
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool ReadPngFile(const std::string& path, Picture& out) {
    if (FileTypeOf(path) != 1) return false;
    FILE* file = fopen(ReadablePath(path).c_str(), "rb");
    if (!file) return false;
    std::vector<png_bytep> rows;
    // Decodes into a local picture, so out is untouched when reading fails.
    Picture picture;
    bool ok = DecodePng(file, picture, rows);
    // Closed on both success and failure.
    fclose(file);
    if (!ok) return false;
    out = std::move(picture);
    return true;
}

Pixmap LoadPixmap(const std::string& path) {
    Picture picture;
    if (!ReadPngFile(path, picture)) return nullptr;
    return PixmapFrom(std::move(picture));
}

static void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    // The I/O pointer is the string EncodePng registered, so the encoded bytes accumulate in
    // memory.
    auto* bytes = static_cast<std::string*>(png_get_io_ptr(png));
    bytes->append(reinterpret_cast<const char*>(data), length);
}

static void NoFlush(png_structp) {}

static bool EncodePng(const Picture& picture, int level, std::string& bytes, std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &bytes, AppendBytes, NoFlush);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Set after the header: the BGRA bytes in memory are written to the file as RGBA.
    png_set_bgr(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

int SavePNG(const Pixmap& pixmap, const std::string& path, int level) {
    if (!pixmap || path.empty()) return 0;
    const Picture& picture = pixmap->picture;
    // Clamped to zlib's range: 12 becomes 9 and -1 becomes 0.
    if (level < 0) level = 0;
    if (level > 9) level = 9;
    std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        auto* row = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
        // Rows point into the pixmap's own pixels rather than a copy.
        rows[static_cast<size_t>(y)] = reinterpret_cast<png_bytep>(const_cast<uint32_t*>(row));
    }
    std::string bytes;
    if (!EncodePng(picture, level, bytes, rows)) return 0;
    // Encoding finishes in memory first, so the file is replaced only with a complete PNG; every
    // failure returns 0.
    if (!ReplaceFileWith(path, bytes)) return 0;
    PictureSaved(path);
    return 1;
}

}  // namespace fw

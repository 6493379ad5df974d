// Images: PNG strips laid out in a padded atlas, drawn about their handle; screen captures.
#include <algorithm>
#include <cmath>

#include "platform/video/video.h"
#include "platform/video/watcher.h"

namespace fw {

// Each cell sits in the atlas with a one-pixel rim copied from its edge, so smooth scaling never
// bleeds a neighbouring cell in.
static void CopyCellPadded(const Picture& source, int sx, int sy, int w, int h, std::vector<uint32_t>& atlas,
                           int atlasW, int dx, int dy) {
    // Runs y and x from -1 to h and w inclusive, so h+2 rows of w+2 pixels are written, and clamp
    // maps the -1 and h/w steps onto the edge row or column. For example, with h = 16, y = -1
    // reads source row sy and y = 16 reads row sy + 15. dx and dy must be at least 1 so the rim
    // stays inside the atlas.
    for (int y = -1; y <= h; ++y) {
        int from = std::clamp(y, 0, h - 1) + sy;
        for (int x = -1; x <= w; ++x) {
            int fromX = std::clamp(x, 0, w - 1) + sx;
            atlas[static_cast<size_t>(dy + y) * atlasW + (dx + x)] =
                source.pixels[static_cast<size_t>(from) * source.width + fromX];
        }
    }
}

static Image ImageFromCells(const Picture& source, int cellW, int cellH, int first, int count, bool smooth) {
    int columnsInSource = source.width / cellW;
    // Packs cells into a near-square grid: count = 10 gives ceil(sqrt(10)) = 4 columns and 3 rows.
    // Each slot is cellW + 2 wide, and columns are dropped while a row would exceed
    // MaxPictureSide.
    int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count)))));
    while (columns > 1 && static_cast<int64_t>(columns) * (cellW + 2) > MaxPictureSide) --columns;
    int rows = (count + columns - 1) / columns;
    int atlasW = columns * (cellW + 2);
    int atlasH = rows * (cellH + 2);
    // The atlas includes every rim, so it can fail the size limits even when the source picture
    // passed them.
    if (!PictureSizeAllowed(atlasW, atlasH)) return nullptr;

    auto image = std::make_shared<ImageData>();
    image->width = cellW;
    image->height = cellH;
    // Read once at creation, so SetAutoCentreHandles leaves the handles of existing images
    // unchanged.
    if (Drawing.autoCentre) {
        image->handleX = cellW / 2.0f;
        image->handleY = cellH / 2.0f;
    }
    // Zero-filled, so unused slots in the last row stay all-zero pixels.
    std::vector<uint32_t> pixels(static_cast<size_t>(atlasW) * atlasH, 0);
    for (int k = 0; k < count; ++k) {
        int cell = first + k;
        // The source is read row-major in whole cells: with 3 cells per source row, cell 7 starts
        // at sx = 1*cellW, sy = 2*cellH.
        int sx = cell % columnsInSource * cellW;
        int sy = cell / columnsInSource * cellH;
        // The +1 skips the rim: k = 5 with 4 columns lands at x = (cellW+2)+1, y = (cellH+2)+1.
        Cell place{k % columns * (cellW + 2) + 1, k / columns * (cellH + 2) + 1};
        CopyCellPadded(source, sx, sy, cellW, cellH, pixels, atlasW, place.x, place.y);
        image->cells.push_back(place);
    }
    SetAtlasPixels(image->atlas, atlasW, atlasH, std::move(pixels), smooth);
    return image;
}

// Black made transparent when asked; the image keeps the flags it was loaded with.
static Image ImageFromPicture(Picture& picture, int cellW, int cellH, int first, int count, int flags) {
    // Any pixel whose RGB is zero becomes fully transparent whatever its alpha, which is why the
    // picture is taken by non-const reference.
    if (flags & MaskBlack) {
        for (auto& p : picture.pixels) {
            if ((p & 0x00FFFFFF) == 0) p = 0;
        }
    }
    Image image = ImageFromCells(picture, cellW, cellH, first, count, (flags & SmoothScaling) != 0);
    if (image) image->flags = flags;
    return image;
}

Image LoadImageStrip(const std::string& path, int cellW, int cellH, int first, int count, int flags) {
    // Checked before any division by the cell size.
    if (cellW <= 0 || cellH <= 0 || first < 0 || count <= 0) return nullptr;
    Picture picture;
    if (!ReadPngFile(path, picture)) return nullptr;
    if (cellW > picture.width || cellH > picture.height) return nullptr;
    // Only whole cells count: a 100x40 picture with 32x32 cells holds 3*1 = 3 cells. Testing count
    // against cells - first avoids computing first + count.
    int cells = (picture.width / cellW) * (picture.height / cellH);
    if (first >= cells || count > cells - first) return nullptr;
    return ImageFromPicture(picture, cellW, cellH, first, count, flags);
}

Image LoadImageFile(const std::string& path, int flags) {
    Picture picture;
    if (!ReadPngFile(path, picture)) return nullptr;
    return ImageFromPicture(picture, picture.width, picture.height, 0, 1, flags);
}

Image ImageFromPixels(int width, int height, std::span<const uint32_t> argb, int flags) {
    if (!PictureSizeAllowed(width, height) || argb.size() < static_cast<size_t>(width) * height) return nullptr;
    // Copies the pixels, so masking black never alters the caller's buffer; any entries past
    // width*height are ignored.
    Picture picture{width, height, {argb.begin(), argb.begin() + static_cast<std::ptrdiff_t>(width) * height}};
    return ImageFromPicture(picture, width, height, 0, 1, flags);
}

void SetAutoCentreHandles(bool on) {
    Drawing.autoCentre = on;
}

int ImageWidthOf(const Image& image) {
    return image ? image->width : 0;
}

int ImageHeightOf(const Image& image) {
    return image ? image->height : 0;
}

void DrawImageAt(const Image& image, float x, float y, int frame) {
    // An invalid frame returns before the watcher is told.
    if (!image || frame < 0 || frame >= static_cast<int>(image->cells.size())) return;
    // The watcher hears of the draw even when no texture is available.
    if (DrawTap.watcher) DrawTap.watcher->Picture(image, frame, x, y);
    TextureRef texture = AtlasTexture(image->atlas);
    if (!texture) return;
    const Cell& cell = image->cells[static_cast<size_t>(frame)];
    float aw = static_cast<float>(image->atlas.width);
    float ah = static_cast<float>(image->atlas.height);
    // Corners are offsets from the handle, so (x, y) is where the handle lands: width 32 with
    // handleX 16 spans -16..16. Texture coordinates cover only the inner cell, leaving the rim
    // out.
    QuadSource quad{-image->handleX, -image->handleY, image->width - image->handleX, image->height - image->handleY,
                    cell.x / aw, cell.y / ah, (cell.x + image->width) / aw, (cell.y + image->height) / ah};
    QueueQuad(texture, x, y, quad);
}

Image CreateBlankImage(int w, int h) {
    Picture blank;
    if (!PictureSizeAllowed(w, h)) return nullptr;
    blank.width = w;
    blank.height = h;
    blank.pixels.assign(static_cast<size_t>(w) * h, 0);
    // Smooth filtering is always used; no flags are stored on the result.
    return ImageFromCells(blank, w, h, 0, 1, true);
}

// Reads pixels of the back buffer, clipped to it; pixels outside read as opaque black.
static Picture CaptureBackBuffer(int x, int y, int w, int h) {
    Picture picture;
    picture.width = w;
    picture.height = h;
    // Pre-filled with opaque black, so any part outside the back buffer or left by a failed read
    // stays black.
    picture.pixels.assign(static_cast<size_t>(w) * h, 0xFF000000);
    // Draws queued quads first so the capture includes them.
    FlushBatch();
    // In 64 bits: SDL's own intersection adds x + w in int and overflows near INT_MAX.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + w, Video.drawW);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + h, Video.drawH);
    if (right <= left || bottom <= top) return picture;
    const SDL_Rect inside{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                          static_cast<int>(bottom - top)};
    std::vector<uint32_t> rows(static_cast<size_t>(inside.w) * inside.h);
    if (!ReadBackBuffer(inside, rows.data())) return picture;
    for (int row = 0; row < inside.h; ++row) {
        for (int col = 0; col < inside.w; ++col) {
            uint32_t p = rows[static_cast<size_t>(row) * inside.w + col] | 0xFF000000;
            // Maps back-buffer coordinates into capture coordinates: with x = -10, back-buffer
            // column 0 lands in picture column 10.
            size_t at = static_cast<size_t>(int64_t{inside.y} - y + row) * w + static_cast<size_t>(int64_t{inside.x} - x + col);
            picture.pixels[at] = p;
        }
    }
    return picture;
}

void CopyScreenToImage(const Image& image, int x, int y) {
    // Only cell 0 is refreshed.
    if (!image || image->cells.empty() || !Video.window) return;
    // The capture is exactly the cell's size, so its indices line up with the cell.
    Picture shot = CaptureBackBuffer(x, y, image->width, image->height);
    Atlas& atlas = image->atlas;
    const Cell& cell = image->cells[0];
    // Fill the cell and its rim, as the loader does.
    for (int row = -1; row <= image->height; ++row) {
        int from = std::clamp(row, 0, image->height - 1);
        for (int col = -1; col <= image->width; ++col) {
            int fromX = std::clamp(col, 0, image->width - 1);
            atlas.pixels[static_cast<size_t>(cell.y + row) * atlas.width + (cell.x + col)] =
                shot.pixels[static_cast<size_t>(from) * shot.width + fromX];
        }
    }
    // The edited atlas pixels reach the texture only through this upload.
    UpdateAtlasTexture(atlas);
}

Pixmap GrabPixmap(int x, int y, int w, int h) {
    if (!Video.window || !PictureSizeAllowed(w, h)) return nullptr;
    return PixmapFromPicture(CaptureBackBuffer(x, y, w, h));
}

}  // namespace fw

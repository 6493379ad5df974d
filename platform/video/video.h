// Platform-internal: the state the drawing layer's files share, above the renderer seam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/video/renderer.h"

namespace fw {

// ---- Pixels (video/pixmap.cpp) ------------------------------------------------------------------
// The largest picture the layer accepts, checked before anything is allocated.
constexpr int MaxPictureSide = 16384;
constexpr int64_t MaxPicturePixels = int64_t{64} << 20;
bool PictureSizeAllowed(int w, int h);

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top to bottom
};
Pixmap PixmapFromPicture(Picture picture);
// Decodes a PNG file; false for a missing, damaged or oversized file.
bool ReadPngFile(const std::string& path, Picture& out);

// ---- Textures (video/texture.cpp) ---------------------------------------------------------------
// Pixels kept beside their texture, so a texture lost with its renderer is made again on use.
struct Atlas {
    int width = 0;
    int height = 0;
    bool smooth = false;
    std::vector<uint32_t> pixels;
    TextureRef texture;
    uint32_t generation = 0;
    int64_t trackedBytes = 0;
    Atlas() = default;
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;
    ~Atlas();
};
void SetAtlasPixels(Atlas& atlas, int w, int h, std::vector<uint32_t> pixels, bool smooth);
// The atlas's texture on the current renderer, made or refreshed as needed; empty without one.
TextureRef AtlasTexture(Atlas& atlas);
void UpdateAtlasTexture(Atlas& atlas);

// A cell inside an atlas, in texture pixels.
struct Cell {
    int x = 0;
    int y = 0;
};

struct ImageData {
    int width = 0;   // one cell
    int height = 0;
    float handleX = 0;
    float handleY = 0;
    std::vector<Cell> cells;  // one per frame
    Atlas atlas;
    int flags = 0;  // as loaded: MaskBlack, SmoothScaling
};

// ---- Display (video/display.cpp) ----------------------------------------------------------------
struct VideoState {
    bool started = false;
    std::string title;
    Backend backend = Backend::OpenGL;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // null while the layer's own OpenGL path or software renderer runs
    SDL_Texture* backBuffer = nullptr;
    // The renderer open (video/render.cpp calls through it), null for none.
    const Renderer* drawer = nullptr;
    // Shapes are drawn with it: not every renderer blends untextured geometry.
    TextureRef white;
    std::string rendererName;
    std::string fallbackReason;  // why the kind's own renderer is not the one drawing
    std::vector<std::string> displaySteps;  // what the last OpenDisplay met on the way
    bool cursorShown = true;
    int displayW = 0;
    int displayH = 0;
    int logicalW = 0;
    int logicalH = 0;
    float toDisplayX = 1;  // display pixels per logical unit: the pointer's measure
    float toDisplayY = 1;
    // The back buffer holds the picture at the screen's own pixels, the size it shows at: the
    // display's size in a window of that size, more on a HiDPI screen or in a larger window, less
    // in a smaller one. Everything is drawn at that size, so nothing is resampled on the way out.
    int drawW = 0;
    int drawH = 0;
    float toDrawX = 1;  // back-buffer pixels per logical unit
    float toDrawY = 1;
    int minimumWindowW = 0;  // window points, for every window made
    int minimumWindowH = 0;
    // Counts renderers made, so a texture knows whether it still belongs to the live one.
    uint32_t generation = 1;
    double flipDue = 0;  // when Flip(-1) may next present, in Millis
    // Windows hidden rather than destroyed (video/render.cpp), destroyed with the layer.
    std::vector<SDL_Window*> retiredWindows;
    Picture icon;  // put on every window made
};
extern VideoState Video;

// Where the back buffer shows in the window's drawable pixels: as large as fits with its shape
// kept, centred, black bars beside it.
SDL_Rect ShownArea();
// The window's size in points and its drawable's in pixels (0 without a window).
void WindowSizes(int& pointsW, int& pointsH, int& pixelsW, int& pixelsH);
// Makes the back buffer the shown area's size when the window or its pixels changed; at a Cls,
// where its content goes anyway.
void FollowShownArea();
// Puts the icon set with SetWindowIconFile on the window.
void ApplyWindowIcon(SDL_Window* window);
// Window points to display pixels through the bars and back (video/display.cpp).
void WindowToDisplay(int& x, int& y);
void DisplayToWindow(int& x, int& y);
// Adds a line to what DisplaySteps reports.
void NoteDisplayStep(const std::string& step);

// ---- Batch (video/draw.cpp) ---------------------------------------------------------------------
struct DrawingState {
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
    float alpha = 1;
    BlendMode blend = AlphaBlend;
    float rotation = 0;
    float cosine = 1;
    float sine = 0;
    DrawScale scale;
    bool autoCentre = false;
    Font font;
};
extern DrawingState Drawing;

// One quad in logical units before the transform: corners relative to the handle.
struct QuadSource {
    float left, top, right, bottom;  // relative to the handle, unscaled
    float u0, v0, u1, v1;
};
// Adds a quad placed at (x, y) with the drawing state's colour, alpha, scale and rotation.
void QueueQuad(TextureRef texture, float x, float y, const QuadSource& quad);
// Adds an unturned quad given in back-buffer pixels, with the drawing state's colour and alpha.
void QueuePixelQuad(TextureRef texture, float left, float top, float right, float bottom, float u0, float v0, float u1,
                    float v1);
void FlushBatch();
// Hands everything drawn so far to the renderer, so it draws while the program sleeps.
void FlushDrawing();
void ResetBatch();
// Draws what waits on the texture before it goes.
void ForgetTexture(TextureRef texture);

// ---- Text (video/text.cpp) ----------------------------------------------------------------------
void ShutdownFonts();
// Drops every font's glyphs rasterised for a screen size: the display they were made for is gone.
void ForgetScreenGlyphs();

}  // namespace fw

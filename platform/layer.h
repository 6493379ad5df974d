// Platform-internal: the state the layer's files share. Nothing outside platform/ includes this.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fw {

// ---- Clock (system/clock.cpp) -------------------------------------------------------------------
struct ClockState {
    bool virtualOn = false;
    uint32_t virtualNow = 0;
    // The virtual clock stands still, as a system clock frozen from outside does.
    bool virtualFrozen = false;
    // Sleeps the clock did not show, added to it.
    uint32_t sleptAhead = 0;
    uint64_t randomState = 0x853C49E6748FEA9Bull;
    bool pinnedDate = false;
    std::tm pinned {};
    std::function<void()> sleepHook;
};
extern ClockState Clock;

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
// Replaces path with bytes through a temporary file beside it (system/files.cpp).
bool ReplaceFileWith(const std::string& path, const std::string& bytes);
// The file a read of path opens: path itself, or its place in the asset tree (system/files.cpp).
std::string ReadablePath(const std::string& path);

// ---- Renderer seam ------------------------------------------------------------------------------
// video/render.cpp drives SDL's renderers and hands over to gl/gl.cpp, the layer's own batched OpenGL
// path, or to the layer's own software renderer (soft/display.cpp), while one of those is open.
struct SoftTexture;
struct TextureRef {
    SDL_Texture* sdl = nullptr;
    uint32_t gl = 0;
    SoftTexture* soft = nullptr;
    explicit operator bool() const { return sdl != nullptr || gl != 0 || soft != nullptr; }
    bool operator==(const TextureRef&) const = default;
};
TextureRef MakeTexture(int w, int h, const uint32_t* pixels, bool smooth);
void UploadTexture(TextureRef texture, int w, int h, const uint32_t* pixels);
void FreeTexture(TextureRef texture);
// Quads of four vertices each, corners clockwise, in one submission.
void SubmitQuads(TextureRef texture, int blend, const SDL_Vertex* vertices, int quads);
// A sprite a few pixels across drawn as one point on the layer's own OpenGL path: the square of
// `size` pixels about the centre, keeping the pixels whose place maps into the cell.
struct SpritePoint {
    float x, y;            // centre, display pixels
    SDL_Color colour;
    float toCell[4];       // display offset from the centre to cell units: s = [0]dx + [1]dy, t = [2]dx + [3]dy
    float size;
    float u0, v0, u1, v1;  // the cell in the texture
};
void SubmitPoints(TextureRef texture, int blend, const SpritePoint* points, int count);
void ClearBackBuffer();
// A new back buffer of w x h pixels, cleared; what waits to be drawn is dropped.
bool ResizeBackBuffer(int w, int h);
// Pixels of the back buffer, rows top to bottom; the area lies inside it.
bool ReadBackBuffer(const SDL_Rect& area, uint32_t* out);
void PresentBackBuffer();
// Opens the window on one renderer by name; false leaves nothing open.
bool OpenRenderer(const std::string& name, int w, int h, bool fullscreen, int hertz);
// Lets go of the open renderer and draws with the software renderer in the same window; false
// leaves nothing open.
bool SwitchToSoftware(int w, int h, int hertz);
// The GL_RENDERER string of the OpenGL context just opened ("" without one).
std::string OpenGLRendererString();
void CloseRenderer();
SDL_Window* MakeWindow(int w, int h, bool fullscreen, int hertz, uint32_t flags);
// Destroys the windows CloseRenderer hid instead.
void DestroyRetiredWindows();

bool OpenGlDisplay(int w, int h, bool fullscreen, int hertz);
void CloseGlDisplay();
bool GlResizeBackBuffer(int w, int h);
TextureRef GlMakeTexture(int w, int h, const uint32_t* pixels, bool smooth);
void GlUploadTexture(TextureRef texture, int w, int h, const uint32_t* pixels);
void GlFreeTexture(TextureRef texture);
void GlSubmitQuads(TextureRef texture, int blend, const SDL_Vertex* vertices, int quads);
void GlSubmitPoints(TextureRef texture, int blend, const SpritePoint* points, int count);
void GlClear();
bool GlReadPixels(const SDL_Rect& area, uint32_t* out);
void GlPresent();
void GlFlush();

bool OpenSoftDisplay(int w, int h, bool fullscreen, int hertz);
void CloseSoftDisplay();
bool SoftResizeBackBuffer(int w, int h);
TextureRef SoftMakeTexture(int w, int h, const uint32_t* pixels, bool smooth);
void SoftUploadTexture(TextureRef texture, int w, int h, const uint32_t* pixels);
void SoftFreeTexture(TextureRef texture);
void SoftSubmitQuads(TextureRef texture, int blend, const SDL_Vertex* vertices, int quads);
void SoftClear();
bool SoftReadPixels(const SDL_Rect& area, uint32_t* out);
void SoftPresent();
void SoftFlush();
// Pixels handed to the per-pixel loops since the software display opened, once what waits is drawn.
int64_t SoftPixelsDrawn();
// The SSE2 loops even where the processor has AVX2.
void ForceSse2Loops(bool on);
// How the software renderer splits the next display's frame: rows a band and drawing threads
// beside the program's own (0 for each: the usual).
void SplitSoftFrame(int bandRows, int helpers);
// Whether the software renderer leaves out pixels that read only fully transparent texels (on).
void SkipClearTexels(bool on);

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
    bool headless = false;
    bool headlessOpenGL = false;
    // The OpenGL kind stays on OpenGL even where a software rasteriser runs it (tests, benchmarks).
    bool keepSoftwareOpenGL = false;
    std::string title;
    Backend backend = Backend::OpenGL;
    bool stockRenderer = false;  // OpenGL through SDL's renderer instead of the layer's own path
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // null while the layer's own OpenGL path or software renderer runs
    SDL_Texture* backBuffer = nullptr;
    bool gl = false;
    bool soft = false;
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
    bool vsync = true;
    double flipDue = 0;  // when Flip(-1) may next present, in Millis
    std::vector<GraphicsMode> scriptedModes;
    int flipCount = 0;
    int windowsMade = 0;
    std::function<void()> flipHook;
    // Windows hidden rather than destroyed (video/render.cpp), destroyed with the layer.
    std::vector<SDL_Window*> retiredWindows;
    Picture icon;                  // put on every window made
    float scriptedPixelScale = 0;  // drawable pixels a window point, as a HiDPI screen has (rig)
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
    int blend = AlphaBlend;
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

// ---- Input (input/input.cpp) --------------------------------------------------------------------
void ResetInput();
int KeyCodeOf(const SDL_Keysym& key);
SDL_Keysym KeysymOf(int key);
// The key the browser build reads for key: the stand-ins for the hot keys the browser keeps.
std::vector<int> HeldKeys();
std::vector<int> HeldButtons();
void ResetJoysticks();
void HandleJoystickEvent(const SDL_Event& event);
void ForgetJoystickPresses();

// ---- The file store (system/store.cpp; web/store.cpp in the browser) ----------------------------
// A file written through OpenWrite was closed.
void KeepWrittenFiles();
// A new file was just put in folder: 0 once it will survive a power cut (or a reload), else the
// errno of what went wrong.
int SyncFolderOfNewFile(const std::string& folder);
// Puts the finished temporary file at `to`, never replacing a file there; 0 or the errno.
int PlaceNewFile(const std::string& temp, const std::string& to);
// The running program's path, "" when it cannot be known.
std::string ExecutablePath();

// The browser's stand-ins for the keys it keeps for itself (web/host.cpp uses them).
int BrowserStandIn(int key, bool altHeld);
// The name of the key that stands in for key in the browser, "" when none does.
std::string BrowserStandInName(int key);

// ---- The host (system/host.cpp; web/host.cpp in the browser) ----------------------------------
// The key a press stands for: in the browser some keys stand in for ones it keeps for itself.
int StandInFor(int key, bool altHeld);
// The name of the key that stands in for key here, "" when none does.
std::string StandInName(int key);
// There is always somewhere to show the picture (the page's canvas), whatever the environment says.
bool DisplayAlwaysThere();
// The layer's own software renderer is the only one here.
bool SoftwareRendererOnly();
// SavePNG wrote path: where the player cannot reach the file, the host offers it.
void PictureSaved(const std::string& path);

// ---- Waiting (system/wait.cpp; web/wait.cpp in the browser) -------------------------------------
// Waits ms milliseconds of real time.
void WaitRealMillis(int ms);

// ---- Ending (system/ending.cpp) -----------------------------------------------------------------
// Quit signals only set a flag (QuitSignal); the default actions come back on shutdown.
void CatchQuitSignals();
void ReleaseQuitSignals();
// On X11, after SDL's video has started: Xlib's handlers for a destroyed window and a broken
// connection run the display-lost handler and end the process.
void WatchDisplayServer();
void StopWatchingDisplayServer();
// Runs the display-lost handler and ends the process with exit code 0.
[[noreturn]] void EndForLostDisplay();
// Every window made: on Wayland, its connection is the one DisplayServerGone asks.
void WatchWindow(SDL_Window* window);
bool WaylandWindow(SDL_Window* window);
// The Wayland compositor has gone: its connection failed. (On X11 Xlib's handlers end the process
// before anyone could ask.)
bool DisplayServerGone();
// The Wayland compositor SDL would open its video on (the one WAYLAND_DISPLAY names, when SDL is
// to take Wayland) offers no seat: no keyboard, pointer or touch, and SDL's own set-up crashes on
// it. Asked before SDL starts.
bool WaylandWithoutASeat();

// ---- The page (web/, in the browser build only) -----------------------------------------------
// Copies the files written since the last call to IndexedDB and waits until they are there; false
// when the browser refused them.
bool PersistFiles();
// Where the page says the program lies: "/game/<its name>".
std::string PageProgramPath();
// Offers the file as a download from the page.
void OfferDownload(const std::string& path);

// ---- Text (video/text.cpp) ----------------------------------------------------------------------
void ShutdownFonts();
// Drops every font's glyphs rasterised for a screen size: the display they were made for is gone.
void ForgetScreenGlyphs();


// ---- Draw watcher -------------------------------------------------------------------------------
// The drawing operations report what they were asked for to a watcher while one is set (the rig's
// draw recorder); renderers never do. A shipped game sets none.
struct TextRecord {
    const std::string& text;
    const Font& font;
    const std::string& face;
    int size;
    float x, y;  // as given
    TextAlign halign, valign;
    float pivotX, pivotY;  // the point it turns and scales about
    float alignX, alignY;  // how far the top-left lies left of and above the pivot, unscaled
    int width;
    TextInkBox ink;  // from the unscaled top-left
};
class DrawWatcher {
public:
    virtual ~DrawWatcher() = default;
    virtual void Text(const TextRecord& text) = 0;
    virtual void Picture(const Image& image, int frame, float x, float y) = 0;
    virtual void Rect(float x, float y, float w, float h) = 0;
    virtual void Line(float x1, float y1, float x2, float y2) = 0;
    virtual void Cleared() = 0;
    virtual void Flipped() = 0;
};
struct DrawTapState {
    DrawWatcher* watcher = nullptr;
    bool drawNothing = false;  // operations are reported but nothing reaches the renderer
};
extern DrawTapState DrawTap;

}  // namespace fw

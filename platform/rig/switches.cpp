// The headless rig's switches and readings: the offscreen display and its renderers, scripted
// display modes, the virtual clock and date, the hooks a test script runs on, and counters of what
// the layer did.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/rig/rig.h"
#include "platform/rig/switches.h"
#include "platform/soft/switches.h"
#include "platform/system/memory.h"
#include "platform/system/system.h"
#include "platform/video/video.h"

namespace fw {

void RigUseHeadless(bool on) {
    ScriptedVideo.headless = on;
}

void RigSetModes(const std::vector<GraphicsMode>& modes) {
    ScriptedVideo.modes = modes;
}

void RigAllowHeadlessOpenGL(bool on) {
    ScriptedVideo.headlessOpenGL = on;
}

void RigKeepSoftwareOpenGL(bool on) {
    ScriptedVideo.keepSoftwareOpenGL = on;
}

std::string RigOpenGLRenderer() {
    return Video.window ? OpenGLRendererString() : "";
}

void RigUseStockRenderer(bool on) {
    ScriptedVideo.stockRenderer = on;
}

void RigSetVsync(bool on) {
    ScriptedVideo.vsync = on;
}

void RigSetFlipHook(std::function<void()> hook) {
    ScriptedVideo.flipHook = std::move(hook);
}

int RigFlipCount() {
    return ScriptedVideo.flipCount;
}

int RigWindowsMade() {
    return ScriptedVideo.windowsMade;
}

// Every call, on or off, restarts the virtual clock at start and unfreezes it, and zeroes
// Clock.sleptAhead along with it.
void RigUseVirtualClock(bool on, uint32_t start) {
    ScriptedClock.virtualOn = on;
    ScriptedClock.virtualNow = start;
    ScriptedClock.virtualFrozen = false;
    Clock.sleptAhead = 0;
}

void RigFreezeClock(bool on) {
    ScriptedClock.virtualFrozen = on;
}

// Moves the clock even while it is frozen; the sum wraps modulo 2^32 as uint32_t arithmetic does.
void RigAdvanceClock(uint32_t ms) {
    ScriptedClock.virtualNow += ms;
}

void RigSetSleepHook(std::function<void()> hook) {
    ScriptedClock.sleepHook = std::move(hook);
}

// Only a year above 0 pins the date. The fields are filled either way, but they are ignored while
// pinnedDate is false.
void RigSetDate(int year, int month, int day, int hour, int minute, int second) {
    ScriptedClock.pinnedDate = year > 0;
    ScriptedClock.pinned = {};
    // std::tm counts years from 1900 and months from 0, so year 1900 is stored as 0 and month 3 as
    // tm_mon 2.
    ScriptedClock.pinned.tm_year = year - 1900;
    ScriptedClock.pinned.tm_mon = month - 1;
    ScriptedClock.pinned.tm_mday = day;
    ScriptedClock.pinned.tm_hour = hour;
    ScriptedClock.pinned.tm_min = minute;
    ScriptedClock.pinned.tm_sec = second;
}

void RigForceSse2(bool on) {
    ForceSse2Loops(on);
}

void RigSplitSoftwareFrame(int bandRows, int helpers) {
    SplitSoftFrame(bandRows, helpers);
}

void RigSkipClearTexels(bool on) {
    SkipClearTexels(on);
}

void RigSkipCoveredPixels(bool on) {
    SkipCoveredPixels(on);
}

void RigReuseBands(bool on) {
    ReuseUnchangedBands(on);
}

int64_t RigSoftwarePixels() {
    return SoftPixelsDrawn();
}

int64_t RigWindowPixel(int x, int y) {
    // Only the software renderer shows through the window surface, so any other renderer gets -1.
    SDL_Surface* surface = Video.window && Video.drawer == &SoftRenderer ? SDL_GetWindowSurface(Video.window) : nullptr;
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return -1;
    uint32_t pixel = 0;
    // The offset is row times pitch plus column times bytes per pixel: with pitch 2560 and 4
    // bytes, (3, 2) starts at 5132. At most four bytes are copied, and SDL_GetRGB decodes them by
    // the surface's own format.
    std::memcpy(&pixel, static_cast<const uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch +
                            static_cast<ptrdiff_t>(x) * surface->format->BytesPerPixel,
                std::min<size_t>(sizeof pixel, surface->format->BytesPerPixel));
    uint8_t r, g, b;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    // For example, r 255, g 128, b 0 gives 0xFF8000.
    return r << 16 | g << 8 | b;
}

int RigMemoryTrims() {
    return MemoryTrimsStarted();
}

void RigWaitForMemoryTrim() {
    FinishMemoryTrim();
}

void RigLoseDisplay() {
    EndForLostDisplay();
}

int RigImageFlags(const Image& image) {
    return image ? image->flags : 0;
}

// On the layer's own OpenGL path the sprite goes out as a submission of its own.
void RigDrawImageAlone(const Image& image, float x, float y, int frame) {
    // A null image, a frame outside its cells or an atlas with no texture draws nothing.
    if (!image || frame < 0 || frame >= static_cast<int>(image->cells.size())) return;
    TextureRef texture = AtlasTexture(image->atlas);
    if (!texture) return;
    // Batched drawing still waiting goes out first, so it lands beneath this sprite and drawing
    // order holds.
    FlushBatch();
    // Without an SDL texture, the sprite is drawn through the batch and then flushed on its own,
    // which makes it a submission of its own.
    if (!texture.sdl) {
        DrawImageAt(image, x, y, frame);
        FlushBatch();
        return;
    }
    const Cell& cell = image->cells[static_cast<size_t>(frame)];
    // Drawing scale times logical-to-drawable pixels: with scale 2 and toDrawX 1.5, sx is 3, and a
    // handle at 4 puts the left edge at 1.5x - 12.
    float sx = Drawing.scale.x * Video.toDrawX;
    float sy = Drawing.scale.y * Video.toDrawY;
    SDL_Rect source{cell.x, cell.y, image->width, image->height};
    SDL_FRect place{x * Video.toDrawX - image->handleX * sx, y * Video.toDrawY - image->handleY * sy,
                    image->width * sx, image->height * sy};
    // The centre is relative to place, so rotation turns the sprite about its handle.
    SDL_FPoint centre{image->handleX * sx, image->handleY * sy};
    SDL_SetTextureColorMod(texture.sdl, Drawing.red, Drawing.green, Drawing.blue);
    SDL_SetTextureAlphaMod(texture.sdl, static_cast<uint8_t>(std::lround(Drawing.alpha * 255)));
    SDL_SetTextureBlendMode(texture.sdl, Drawing.blend == SolidBlend   ? SDL_BLENDMODE_NONE
                                         : Drawing.blend == LightBlend ? SDL_BLENDMODE_ADD
                                         : Drawing.blend == ShadeBlend ? SDL_BLENDMODE_MOD
                                                                       : SDL_BLENDMODE_BLEND);
    SDL_RenderCopyExF(Video.renderer, texture.sdl, &source, &place, Drawing.rotation, &centre, SDL_FLIP_NONE);
    // Colour and alpha modulation are put back to neutral for later draws from the same texture;
    // the blend mode is left as set.
    SDL_SetTextureColorMod(texture.sdl, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture.sdl, 255);
}

// A coordinate 0-1 across a cell, as one across the atlas the cell lies in; a number the atlas's
// float cannot hold stays as it was given.
static float AcrossAtlas(float at, int offset, int size, int atlasSize) {
    // Worked in double: at 0.5 on a cell at offset 64, 32 wide, in a 256-wide atlas gives (64 +
    // 16) / 256 = 0.3125.
    const double mapped = (offset + static_cast<double>(at) * size) / atlasSize;
    return std::fabs(mapped) <= FLT_MAX ? static_cast<float>(mapped) : at;
}

void RigDrawQuads(const Image& image, const std::vector<RigCorner>& corners) {
    const TextureRef texture = image ? AtlasTexture(image->atlas) : Video.white;
    // Fewer than four corners draw nothing; the quad count below rounds down, so one to three
    // trailing corners are left out.
    if (!texture || corners.size() < 4) return;
    FlushBatch();
    const SDL_Color colour{Drawing.red, Drawing.green, Drawing.blue,
                           static_cast<uint8_t>(std::lround(std::clamp(Drawing.alpha, 0.0f, 1.0f) * 255))};
    const Cell cell = image ? image->cells.front() : Cell{};
    std::vector<SDL_Vertex> vertices;
    for (const RigCorner& c : corners) {
        SDL_FPoint at{c.u, c.v};
        // Without an image, u and v go unchanged to the plain white texture.
        if (image) {
            at = SDL_FPoint{AcrossAtlas(c.u, cell.x, image->width, image->atlas.width),
                            AcrossAtlas(c.v, cell.y, image->height, image->atlas.height)};
        }
        vertices.push_back(SDL_Vertex{SDL_FPoint{c.x, c.y}, colour, at});
    }
    SubmitQuads(texture, Drawing.blend, vertices.data(), static_cast<int>(vertices.size() / 4));
}

}  // namespace fw

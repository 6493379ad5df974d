// The headless rig's switches and readings: the offscreen display and its renderers, scripted
// display modes, the virtual clock and date, the hooks a test script runs on, and counters of what
// the layer did.
#include <cmath>

#include "platform/layer.h"
#include "platform/rig/rig.h"
#include "platform/system/memory.h"

void RigUseHeadless(bool on) {
    Video.headless = on;
}

void RigSetModes(const std::vector<GraphicsMode>& modes) {
    Video.scriptedModes = modes;
}

void RigAllowHeadlessOpenGL(bool on) {
    Video.headlessOpenGL = on;
}

void RigKeepSoftwareOpenGL(bool on) {
    Video.keepSoftwareOpenGL = on;
}

std::string RigOpenGLRenderer() {
    return Video.window ? OpenGLRendererString() : "";
}

void RigUseStockRenderer(bool on) {
    Video.stockRenderer = on;
}

void RigSetVsync(bool on) {
    Video.vsync = on;
}

void RigSetFlipHook(std::function<void()> hook) {
    Video.flipHook = std::move(hook);
}

int RigFlipCount() {
    return Video.flipCount;
}

int RigWindowsMade() {
    return Video.windowsMade;
}

void RigUseVirtualClock(bool on, uint32_t start) {
    Clock.virtualOn = on;
    Clock.virtualNow = start;
    Clock.virtualFrozen = false;
    Clock.sleptAhead = 0;
}

void RigFreezeClock(bool on) {
    Clock.virtualFrozen = on;
}

void RigAdvanceClock(uint32_t ms) {
    Clock.virtualNow += ms;
}

void RigSetSleepHook(std::function<void()> hook) {
    Clock.sleepHook = std::move(hook);
}

void RigSetDate(int year, int month, int day, int hour, int minute, int second) {
    Clock.pinnedDate = year > 0;
    Clock.pinned = {};
    Clock.pinned.tm_year = year - 1900;
    Clock.pinned.tm_mon = month - 1;
    Clock.pinned.tm_mday = day;
    Clock.pinned.tm_hour = hour;
    Clock.pinned.tm_min = minute;
    Clock.pinned.tm_sec = second;
}

void RigForceSse2(bool on) {
    ForceSse2Loops(on);
}

int64_t RigSoftwarePixels() {
    return SoftPixelsDrawn();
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
    if (!image || frame < 0 || frame >= static_cast<int>(image->cells.size())) return;
    TextureRef texture = AtlasTexture(image->atlas);
    if (!texture) return;
    FlushBatch();
    if (!texture.sdl) {
        DrawImageAt(image, x, y, frame);
        FlushBatch();
        return;
    }
    const Cell& cell = image->cells[static_cast<size_t>(frame)];
    float sx = Drawing.scale.x * Video.toDrawX;
    float sy = Drawing.scale.y * Video.toDrawY;
    SDL_Rect source{cell.x, cell.y, image->width, image->height};
    SDL_FRect place{x * Video.toDrawX - image->handleX * sx, y * Video.toDrawY - image->handleY * sy,
                    image->width * sx, image->height * sy};
    SDL_FPoint centre{image->handleX * sx, image->handleY * sy};
    SDL_SetTextureColorMod(texture.sdl, Drawing.red, Drawing.green, Drawing.blue);
    SDL_SetTextureAlphaMod(texture.sdl, static_cast<uint8_t>(std::lround(Drawing.alpha * 255)));
    SDL_SetTextureBlendMode(texture.sdl, Drawing.blend == SolidBlend   ? SDL_BLENDMODE_NONE
                                         : Drawing.blend == LightBlend ? SDL_BLENDMODE_ADD
                                         : Drawing.blend == ShadeBlend ? SDL_BLENDMODE_MOD
                                                                       : SDL_BLENDMODE_BLEND);
    SDL_RenderCopyExF(Video.renderer, texture.sdl, &source, &place, Drawing.rotation, &centre, SDL_FLIP_NONE);
    SDL_SetTextureColorMod(texture.sdl, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture.sdl, 255);
}

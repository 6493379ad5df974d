// SDL's renderers behind the layer's renderer seam. While the layer's own OpenGL path or its
// software renderer is open, every call goes to that one instead.
#include <SDL_opengl.h>

#include "platform/layer.h"

namespace fw {

namespace {
struct RenderState {
    std::vector<int> quadIndices;  // 0 1 2 0 2 3 for each quad, four vertices further on each time
};
RenderState Render;
}  // namespace

static SDL_BlendMode SdlBlendOf(int blend) {
    switch (blend) {
        case SolidBlend: return SDL_BLENDMODE_NONE;
        case LightBlend: return SDL_BLENDMODE_ADD;
        case ShadeBlend: return SDL_BLENDMODE_MOD;
        default: return SDL_BLENDMODE_BLEND;
    }
}

TextureRef MakeTexture(int w, int h, const uint32_t* pixels, bool smooth) {
    if (Video.gl) return GlMakeTexture(w, h, pixels, smooth);
    if (Video.soft) return SoftMakeTexture(w, h, pixels, smooth);
    if (!Video.renderer) return {};
    SDL_Texture* texture = SDL_CreateTexture(Video.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!texture) return {};
    SDL_SetTextureScaleMode(texture, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_UpdateTexture(texture, nullptr, pixels, w * 4);
    return TextureRef{texture, 0};
}

void UploadTexture(TextureRef texture, int w, int h, const uint32_t* pixels) {
    if (Video.gl) return GlUploadTexture(texture, w, h, pixels);
    if (Video.soft) return SoftUploadTexture(texture, w, h, pixels);
    if (texture.sdl) SDL_UpdateTexture(texture.sdl, nullptr, pixels, w * 4);
}

void FreeTexture(TextureRef texture) {
    if (Video.gl) return GlFreeTexture(texture);
    if (Video.soft) return SoftFreeTexture(texture);
    if (texture.sdl && Video.renderer) SDL_DestroyTexture(texture.sdl);
}

void SubmitQuads(TextureRef texture, int blend, const SDL_Vertex* vertices, int quads) {
    if (Video.gl) return GlSubmitQuads(texture, blend, vertices, quads);
    if (Video.soft) return SoftSubmitQuads(texture, blend, vertices, quads);
    if (!Video.renderer || !texture.sdl || quads <= 0) return;
    size_t needed = static_cast<size_t>(quads) * 6;
    for (size_t q = Render.quadIndices.size() / 6; Render.quadIndices.size() < needed; ++q) {
        int base = static_cast<int>(q * 4);
        for (int corner : {0, 1, 2, 0, 2, 3}) Render.quadIndices.push_back(base + corner);
    }
    SDL_SetTextureBlendMode(texture.sdl, SdlBlendOf(blend));
    SDL_RenderGeometry(Video.renderer, texture.sdl, vertices, quads * 4, Render.quadIndices.data(),
                       static_cast<int>(needed));
}

void SubmitPoints(TextureRef texture, int blend, const SpritePoint* points, int count) {
    if (Video.gl) GlSubmitPoints(texture, blend, points, count);
}

void ClearBackBuffer() {
    if (Video.gl) return GlClear();
    if (Video.soft) return SoftClear();
    if (!Video.renderer) return;
    SDL_SetRenderDrawColor(Video.renderer, 0, 0, 0, 255);
    SDL_RenderClear(Video.renderer);
}

bool ResizeBackBuffer(int w, int h) {
    if (Video.gl) return GlResizeBackBuffer(w, h);
    if (Video.soft) return SoftResizeBackBuffer(w, h);
    if (!Video.renderer) return false;
    SDL_Texture* buffer = SDL_CreateTexture(Video.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!buffer) return false;
    SDL_SetTextureBlendMode(buffer, SDL_BLENDMODE_NONE);
    if (SDL_SetRenderTarget(Video.renderer, buffer) != 0) {
        SDL_DestroyTexture(buffer);
        SDL_SetRenderTarget(Video.renderer, Video.backBuffer);
        return false;
    }
    SDL_DestroyTexture(Video.backBuffer);
    Video.backBuffer = buffer;
    return true;
}

bool ReadBackBuffer(const SDL_Rect& area, uint32_t* out) {
    if (Video.gl) return GlReadPixels(area, out);
    if (Video.soft) return SoftReadPixels(area, out);
    if (!Video.renderer) return false;
    return SDL_RenderReadPixels(Video.renderer, &area, SDL_PIXELFORMAT_ARGB8888, out, area.w * 4) == 0;
}

void FlushDrawing() {
    FlushBatch();
    if (Video.gl) return GlFlush();
    if (Video.soft) return SoftFlush();
    if (Video.renderer) SDL_RenderFlush(Video.renderer);
}

void PresentBackBuffer() {
    if (Video.gl) return GlPresent();
    if (Video.soft) return SoftPresent();
    if (!Video.renderer) return;
    SDL_SetRenderTarget(Video.renderer, nullptr);
    const SDL_Rect area = ShownArea();
    SDL_SetRenderDrawColor(Video.renderer, 0, 0, 0, 255);
    SDL_RenderClear(Video.renderer);
    SDL_RenderCopy(Video.renderer, Video.backBuffer, nullptr, &area);
    SDL_RenderPresent(Video.renderer);
    SDL_SetRenderTarget(Video.renderer, Video.backBuffer);
}

static int RendererIndexOf(const std::string& name) {
    int count = SDL_GetNumRenderDrivers();
    for (int i = 0; i < count; ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && name == info.name) return i;
    }
    return -1;
}

static bool DesktopSized(int w, int h) {
    SDL_DisplayMode desktop{};
    return SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w == w && desktop.h == h;
}

static bool HasOwnMode(int w, int h) {
    SDL_DisplayMode wanted{SDL_PIXELFORMAT_UNKNOWN, w, h, 0, nullptr};
    SDL_DisplayMode closest{};
    return SDL_GetClosestDisplayMode(0, &wanted, &closest) && closest.w == w && closest.h == h;
}

// A window the player may resize and maximise, down to the smallest size set; full screen at the
// desktop's own size takes the desktop as it is, with no mode switch, and so does a size the
// screen has no mode of its own for: the picture shows letterboxed inside the desktop.
SDL_Window* MakeWindow(int w, int h, bool fullscreen, int hertz, uint32_t flags) {
    const bool desktop = fullscreen && (DesktopSized(w, h) || !HasOwnMode(w, h));
    if (fullscreen) flags |= desktop ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
    else flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* window = SDL_CreateWindow(Video.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                          flags | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window) Video.windowsMade++;
    if (window && Video.minimumWindowW > 0 && Video.minimumWindowH > 0) {
        SDL_SetWindowMinimumSize(window, Video.minimumWindowW, Video.minimumWindowH);
    }
    WatchWindow(window);
    ApplyWindowIcon(window);
    if (!window || !fullscreen || desktop) return window;
    SDL_DisplayMode wanted{SDL_PIXELFORMAT_UNKNOWN, w, h, hertz, nullptr};
    SDL_DisplayMode closest{};
    if (SDL_GetClosestDisplayMode(0, &wanted, &closest)) SDL_SetWindowDisplayMode(window, &closest);
    return window;
}

static bool OpenSdlRenderer(const std::string& name, int w, int h, bool fullscreen, int hertz) {
    int index = RendererIndexOf(name);
    if (index < 0) return false;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    Video.window = MakeWindow(w, h, fullscreen, hertz, SDL_WINDOW_OPENGL);
    if (!Video.window) return false;
    Video.renderer = SDL_CreateRenderer(Video.window, index, SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_ACCELERATED);
    if (!Video.renderer) return false;
    Video.backBuffer = SDL_CreateTexture(Video.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!Video.backBuffer || SDL_SetRenderTarget(Video.renderer, Video.backBuffer) != 0) return false;
    SDL_SetTextureBlendMode(Video.backBuffer, SDL_BLENDMODE_NONE);
    return true;
}

std::string OpenGLRendererString() {
    using GetString = const unsigned char* (*)(unsigned int);
    if (!SDL_GL_GetCurrentContext()) return "";
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = getString ? getString(GL_RENDERER) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

static bool OpenNamedRenderer(const std::string& name, int w, int h, bool fullscreen, int hertz) {
    if (name == "software") return OpenSoftDisplay(w, h, fullscreen, hertz);
    if (name == "opengl" && !Video.stockRenderer) return OpenGlDisplay(w, h, fullscreen, hertz);
    return OpenSdlRenderer(name, w, h, fullscreen, hertz);
}

// The renderer goes, its window stays.
static void CloseRendererOnly() {
    if (Video.white) FreeTexture(Video.white);
    Video.white = {};
    if (Video.gl) CloseGlDisplay();
    if (Video.soft) CloseSoftDisplay();
    if (Video.backBuffer) SDL_DestroyTexture(Video.backBuffer);
    if (Video.renderer) SDL_DestroyRenderer(Video.renderer);
    Video.backBuffer = nullptr;
    Video.renderer = nullptr;
    Video.gl = false;
    Video.rendererName.clear();
}

static bool StartRenderer(const std::string& name, int w, int h, bool fullscreen, int hertz) {
    bool opened = OpenNamedRenderer(name, w, h, fullscreen, hertz);
    if (opened) {
        std::vector<uint32_t> white(16, 0xFFFFFFFF);
        Video.white = MakeTexture(4, 4, white.data(), false);
        opened = static_cast<bool>(Video.white);
    }
    if (!opened) {
        CloseRenderer();
        return false;
    }
    Video.rendererName = name;
    return true;
}

bool OpenRenderer(const std::string& name, int w, int h, bool fullscreen, int hertz) {
    return StartRenderer(name, w, h, fullscreen, hertz);
}

// The window a player (or a script) already sees stays: no second window comes and goes.
bool SwitchToSoftware(int w, int h, int hertz) {
    CloseRendererOnly();
    const bool fullscreen = Video.window && (SDL_GetWindowFlags(Video.window) & SDL_WINDOW_FULLSCREEN) != 0;
    return StartRenderer("software", w, h, fullscreen, hertz);
}

// SDL 2.26 drawing a Wayland window's title bar through libdecor (where the compositor draws
// none) may still hand a destroyed window's configure to its own handler, which then reads the
// freed window and crashes, once another window has drawn: a Wayland window is hidden instead,
// and destroyed with the layer. Out of full screen first, or the compositor may keep the black
// it puts behind a full-screen window.
static void RetireWindow(SDL_Window* window) {
    if (!WaylandWindow(window)) return SDL_DestroyWindow(window);
    SDL_SetWindowFullscreen(window, 0);
    SDL_HideWindow(window);
    Video.retiredWindows.push_back(window);
}

void DestroyRetiredWindows() {
    for (SDL_Window* window : Video.retiredWindows) SDL_DestroyWindow(window);
    Video.retiredWindows.clear();
}

void CloseRenderer() {
    CloseRendererOnly();
    if (Video.window) RetireWindow(Video.window);
    Video.window = nullptr;
}

}  // namespace fw

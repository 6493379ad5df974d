// The renderer seam: every call goes through the table of the renderer open, and does nothing
// while none is.
#include <SDL_opengl.h>

#include "platform/rig/switches.h"
#include "platform/system/system.h"
#include "platform/video/video.h"

namespace fw {

TextureRef MakeTexture(int w, int h, const uint32_t* pixels, bool smooth) {
    return Video.drawer ? Video.drawer->makeTexture(w, h, pixels, smooth) : TextureRef{};
}

void UploadTexture(TextureRef texture, int w, int h, const uint32_t* pixels) {
    if (Video.drawer) Video.drawer->uploadTexture(texture, w, h, pixels);
}

void FreeTexture(TextureRef texture) {
    if (Video.drawer) Video.drawer->freeTexture(texture);
}

void SubmitQuads(TextureRef texture, int blend, const SDL_Vertex* vertices, int quads) {
    if (Video.drawer) Video.drawer->submitQuads(texture, blend, vertices, quads);
}

bool RendererDrawsPoints() {
    return Video.drawer && Video.drawer->submitPoints;
}

void SubmitPoints(TextureRef texture, int blend, const SpritePoint* points, int count) {
    if (RendererDrawsPoints()) Video.drawer->submitPoints(texture, blend, points, count);
}

void ClearBackBuffer() {
    if (Video.drawer) Video.drawer->clear();
}

bool ResizeBackBuffer(int w, int h) {
    return Video.drawer && Video.drawer->resize(w, h);
}

bool ReadBackBuffer(const SDL_Rect& area, uint32_t* out) {
    return Video.drawer && Video.drawer->readBack(area, out);
}

void FlushDrawing() {
    FlushBatch();
    if (Video.drawer) Video.drawer->flush();
}

void PresentBackBuffer() {
    if (Video.drawer) Video.drawer->present();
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
    if (window) ScriptedVideo.windowsMade++;
    if (window && Video.minimumWindowW > 0 && Video.minimumWindowH > 0 && !PageSizesWindow()) {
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

std::string OpenGLRendererString() {
    using GetString = const unsigned char* (*)(unsigned int);
    if (!SDL_GL_GetCurrentContext()) return "";
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = getString ? getString(GL_RENDERER) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The renderer goes, its window stays.
static void CloseRendererOnly() {
    if (Video.white) FreeTexture(Video.white);
    Video.white = {};
    if (Video.drawer) Video.drawer->close();
    Video.drawer = nullptr;
    Video.rendererName.clear();
}

static bool StartRenderer(const std::string& name, int w, int h, bool fullscreen, int hertz) {
    Video.drawer = &RendererNamed(name);
    bool opened = Video.drawer->open(name, w, h, fullscreen, hertz);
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
// and destroyed with the layer.
static void RetireWindow(SDL_Window* window) {
    if (!WaylandWindow(window)) return SDL_DestroyWindow(window);
    SDL_HideWindow(window);
    Video.retiredWindows.push_back(window);
}

void DestroyRetiredWindows() {
    for (SDL_Window* window : Video.retiredWindows) SDL_DestroyWindow(window);
    Video.retiredWindows.clear();
}

// weston takes a window out of full screen, and the black it puts behind one away, only with the
// next frame the window shows: hidden before that, the black stays over the whole output, the next
// window too. So a full-screen window shows one blank frame as a window before its renderer goes.
static void LeaveFullScreenWithAFrame(SDL_Window* window) {
    if (!WaylandWindow(window) || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) return;
    SDL_SetWindowFullscreen(window, 0);
    SDL_PumpEvents();
    ClearBackBuffer();
    PresentBackBuffer();
}

void CloseRenderer() {
    if (Video.window) LeaveFullScreenWithAFrame(Video.window);
    CloseRendererOnly();
    if (Video.window) RetireWindow(Video.window);
    Video.window = nullptr;
}

}  // namespace fw

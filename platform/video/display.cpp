// The layer's start, the window, the display modes and the persistent back buffer.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/input/input.h"
#include "platform/rig/switches.h"
#include "platform/system/system.h"
#include "platform/video/video.h"
#include "platform/video/watcher.h"

namespace fw {

VideoState Video;
ScriptedVideoState ScriptedVideo;

static bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// With no display server SDL would fall back to a driver nobody can see, and the game would run
// unseen for ever; a driver asked for by name (the rig's, SDL_VIDEODRIVER) may run without one.
static bool DisplayReachable() {
    return DisplayAlwaysThere() || ScriptedVideo.headless || Named("SDL_VIDEODRIVER") || Named("DISPLAY") || Named("WAYLAND_DISPLAY");
}

// SDL_VIDEODRIVER may list several drivers, separated by commas.
static bool AskedForByName(const std::string& driver) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    std::string list = asked ? asked : "";
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(',', start), list.size());
        if (list.compare(start, end - start, driver) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Where the display named cannot be reached, SDL goes on to drivers that show nothing.
static bool UnseenDriverUnasked() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (ScriptedVideo.headless || !driver) return false;
    const std::string name = driver;
    return (name == "offscreen" || name == "dummy") && !AskedForByName(name);
}

static std::string NamedDisplays() {
    std::string names;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!Named(variable)) continue;
        names += (names.empty() ? "" : " and ") + std::string(variable) + "=" + std::getenv(variable);
    }
    return names;
}

bool InitPlatform() {
    if (Video.started) return true;
    if (!DisplayReachable()) {
        fprintf(stderr, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set; start the game from a desktop "
                        "session, or name a video driver in SDL_VIDEODRIVER.\n");
        return false;
    }
    if (!ScriptedVideo.headless && WaylandWithoutASeat()) {
        fprintf(stderr, "no display: the Wayland compositor at %s offers no seat (no keyboard, pointer or touch) to "
                        "play with; start the game from a desktop session.\n", NamedDisplays().c_str());
        return false;
    }
    for (const char* hint : {SDL_HINT_VIDEODRIVER, SDL_HINT_AUDIODRIVER, SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS}) {
        SDL_ResetHint(hint);
    }
    // The layer's own handlers take the quit signals; SDL's would turn them into a close request.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (ScriptedVideo.headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (!ScriptedVideo.headless || (SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy"),
                                SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)) {
            fprintf(stderr, "No video could be opened (%s); the game needs a display to run.\n", SDL_GetError());
            return false;
        }
    }
    if (UnseenDriverUnasked()) {
        fprintf(stderr, "no display: %s cannot be reached; start the game from a desktop session, or name a video "
                        "driver in SDL_VIDEODRIVER.\n", NamedDisplays().c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    CatchQuitSignals();
    WatchDisplayServer();
    // Joysticks are optional: without them every port reads as unplugged. The controller part
    // only lends its database of pad names (SDL_GAMECONTROLLERCONFIG included).
    SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    Video.started = true;
    ScriptedVideo.flipCount = 0;
    ScriptedVideo.windowsMade = 0;
    ResetInput();
    SDL_StartTextInput();
    SDL_ShowCursor(Video.cursorShown ? SDL_ENABLE : SDL_DISABLE);
    return true;
}

void ShutdownPlatform() {
    if (!Video.started) return;
    CloseDisplay();
    DestroyRetiredWindows();
    ShutdownFonts();
    ResetJoysticks();
    SDL_StopTextInput();
    StopWatchingDisplayServer();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    ReleaseQuitSignals();
    if (SDL_WasInit(0) == 0) SDL_Quit();
    Video.started = false;
    Video.minimumWindowW = 0;
    Video.minimumWindowH = 0;
    ResetInput();
    Drawing = {};
}

void SetWindowTitle(const std::string& text) {
    Video.title = text;
    if (Video.window) SDL_SetWindowTitle(Video.window, text.c_str());
}

// SDL reads this variable (an outside one wins) when its video starts, for both window systems.
void SetWindowClass(const std::string& name) {
    if (!name.empty()) setenv("SDL_VIDEO_X11_WMCLASS", name.c_str(), 0);
}

void ApplyWindowIcon(SDL_Window* window) {
    Picture& icon = Video.icon;
    if (!window || icon.pixels.empty()) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

bool SetWindowIconFile(const std::string& path) {
    Picture icon;
    if (!ReadPngFile(path, icon)) return false;
    Video.icon = std::move(icon);
    ApplyWindowIcon(Video.window);
    return true;
}

void WindowSizes(int& pointsW, int& pointsH, int& pixelsW, int& pixelsH) {
    pointsW = pointsH = pixelsW = pixelsH = 0;
    if (!Video.window) return;
    SDL_GetWindowSize(Video.window, &pointsW, &pointsH);
    if (ScriptedVideo.pixelScale > 0) {
        pixelsW = static_cast<int>(pointsW * ScriptedVideo.pixelScale);
        pixelsH = static_cast<int>(pointsH * ScriptedVideo.pixelScale);
        return;
    }
    WindowPixelSize(Video.window, pixelsW, pixelsH);
}

static void UpdateScales() {
    const int w = Video.logicalW, h = Video.logicalH;
    if (w <= 0 || h <= 0) return;
    Video.toDisplayX = Video.displayW > 0 ? static_cast<float>(Video.displayW) / w : 1.0f;
    Video.toDisplayY = Video.displayH > 0 ? static_cast<float>(Video.displayH) / h : 1.0f;
    Video.toDrawX = Video.drawW > 0 ? static_cast<float>(Video.drawW) / w : 1.0f;
    Video.toDrawY = Video.drawH > 0 ? static_cast<float>(Video.drawH) / h : 1.0f;
}

SDL_Rect ShownArea() {
    const int w = Video.displayW, h = Video.displayH;
    int pointsW, pointsH, dw, dh;
    WindowSizes(pointsW, pointsH, dw, dh);
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0) return SDL_Rect{0, 0, w, h};
    // Whole pixels, the shape kept to within one.
    int shownW = dw, shownH = dh;
    if (int64_t{dw} * h > int64_t{dh} * w) shownW = static_cast<int>(int64_t{dh} * w / h);
    else shownH = static_cast<int>(int64_t{dw} * h / w);
    return SDL_Rect{(dw - shownW) / 2, (dh - shownH) / 2, shownW, shownH};
}

void FollowShownArea() {
    if (!Video.window) return;
    const SDL_Rect area = ShownArea();
    if (area.w == Video.drawW && area.h == Video.drawH) return;
    // A back buffer that cannot be had at the new size stays as it was, scaled as it is shown.
    if (!PictureSizeAllowed(area.w, area.h) || !ResizeBackBuffer(area.w, area.h)) return;
    Video.drawW = area.w;
    Video.drawH = area.h;
    UpdateScales();
}

PictureSize BackBufferSize() {
    return Video.window ? PictureSize{Video.drawW, Video.drawH} : PictureSize{};
}

PictureSize ShownSize() {
    int pointsW, pointsH, pixelsW, pixelsH;
    WindowSizes(pointsW, pointsH, pixelsW, pixelsH);
    if (pixelsW <= 0 || pixelsH <= 0) return {};
    const SDL_Rect area = ShownArea();
    return PictureSize{static_cast<int>(int64_t{area.w} * pointsW / pixelsW),
                       static_cast<int>(int64_t{area.h} * pointsH / pixelsH)};
}

void SetMinimumWindowSize(int w, int h) {
    Video.minimumWindowW = std::max(w, 0);
    Video.minimumWindowH = std::max(h, 0);
    if (!Video.window || PageSizesWindow()) return;
    SDL_SetWindowMinimumSize(Video.window, std::max(Video.minimumWindowW, 1), std::max(Video.minimumWindowH, 1));
}

bool DisplayChoicesApply() {
    return !PageSizesWindow();
}

// A pointer over a bar reads as beyond the picture's edge, as one outside the window does.
void WindowToDisplay(int& x, int& y) {
    int pointsW, pointsH, dw, dh;
    WindowSizes(pointsW, pointsH, dw, dh);
    const SDL_Rect area = ShownArea();
    if (pointsW <= 0 || pointsH <= 0 || area.w <= 0 || area.h <= 0) return;
    const double px = static_cast<double>(x) * dw / pointsW - area.x, py = static_cast<double>(y) * dh / pointsH - area.y;
    x = static_cast<int>(std::floor(px * Video.displayW / area.w));
    y = static_cast<int>(std::floor(py * Video.displayH / area.h));
}

void DisplayToWindow(int& x, int& y) {
    int pointsW, pointsH, dw, dh;
    WindowSizes(pointsW, pointsH, dw, dh);
    const SDL_Rect area = ShownArea();
    if (dw <= 0 || dh <= 0 || Video.displayW <= 0 || Video.displayH <= 0) return;
    const double px = area.x + (x + 0.5) * area.w / Video.displayW, py = area.y + (y + 0.5) * area.h / Video.displayH;
    x = static_cast<int>(std::floor(px * pointsW / dw));
    y = static_cast<int>(std::floor(py * pointsH / dh));
}

void SelectBackend(Backend kind) {
    Video.backend = kind;
}

std::string ActiveRendererName() {
    return Video.rendererName;
}

static int DepthOf(uint32_t format) {
    // Four bytes a pixel counts as 32 bits, whatever the padding.
    return SDL_BYTESPERPIXEL(format) == 4 ? 32 : static_cast<int>(SDL_BITSPERPIXEL(format));
}

std::vector<GraphicsMode> GraphicsModes() {
    if (!ScriptedVideo.modes.empty()) return ScriptedVideo.modes;
    std::vector<GraphicsMode> modes;
    if (!Video.started) return modes;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        modes.push_back(GraphicsMode{mode.w, mode.h, DepthOf(mode.format), mode.refresh_rate});
    }
    return modes;
}

GraphicsMode DesktopMode() {
    GraphicsMode largest;
    for (const GraphicsMode& mode : ScriptedVideo.modes)
        if (int64_t{mode.width} * mode.height > int64_t{largest.width} * largest.height) largest = mode;
    SDL_DisplayMode desktop{};
    if (!ScriptedVideo.modes.empty() || !Video.started || SDL_GetDesktopDisplayMode(0, &desktop) != 0) return largest;
    return GraphicsMode{desktop.w, desktop.h, DepthOf(desktop.format), desktop.refresh_rate};
}

bool DisplayModeExists(int w, int h, int depth, int hertz) {
    for (const auto& mode : GraphicsModes()) {
        if (mode.width != w || mode.height != h) continue;
        if (depth != 0 && mode.depth != depth) continue;
        if (hertz != 0 && mode.hertz != hertz) continue;
        return true;
    }
    return false;
}

std::string RendererFallbackReason() {
    return Video.fallbackReason;
}

std::vector<std::string> DisplaySteps() {
    return Video.displaySteps;
}

void NoteDisplayStep(const std::string& step) {
    Video.displaySteps.push_back(step);
}

static std::string RendererTitle(const std::string& name) {
    if (name == "opengl") return "OpenGL 3.3";
    if (name == "opengles2") return "OpenGL ES 2";
    return "The software renderer";
}

static std::string LastError() {
    const std::string error = SDL_GetError();
    return error.empty() ? "no reason given" : error;
}

static std::vector<std::string> RendererOrder(std::string& hostsWhy) {
    if (ScriptedVideo.headless && !ScriptedVideo.headlessOpenGL) return {"software"};
    if (std::vector<std::string> host = HostRenderers(hostsWhy); !host.empty()) return host;
    switch (Video.backend) {
        case Backend::OpenGL: return {"opengl", "opengles2", "software"};
        case Backend::Direct3D9: return {"opengles2", "software"};
        case Backend::Direct3D7: return {"software"};
    }
    return {"software"};
}

static void DestroyDisplay() {
    ResetBatch();
    ForgetScreenGlyphs();
    CloseRenderer();
    Video.generation++;
}

// Mesa's rasterisers that run OpenGL on the processor. Drawing 2D there is several times faster
// with the layer's own software renderer.
static bool SoftwareRasteriser(const std::string& glRenderer) {
    std::string lower = glRenderer;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
        if (lower.find(name) != std::string::npos) return true;
    }
    return false;
}

// The layer's own OpenGL renderer gives way to the software renderer where OpenGL runs on the
// processor. Every other renderer, the OpenGL kind's fallback too, is judged on its own: it draws
// where it opened.
static bool GivesWay(const std::string& name) {
    if (name != "opengl" || ScriptedVideo.keepSoftwareOpenGL) return false;
    const std::string glRenderer = OpenGLRendererString();
    if (!SoftwareRasteriser(glRenderer)) return false;
    Video.fallbackReason = "OpenGL here is " + glRenderer + ", a software rasteriser";
    return true;
}

static bool TryRenderer(const std::string& name, int w, int h, bool fullscreen, int hertz) {
    SDL_ClearError();
    if (OpenRenderer(name, w, h, fullscreen, hertz)) return true;
    NoteDisplayStep(RendererTitle(name) + (fullscreen ? " refused full screen: " : " refused: ") + LastError());
    return false;
}

static bool GiveWayToSoftware(int w, int h, int hertz) {
    SDL_ClearError();
    if (SwitchToSoftware(w, h, hertz)) return true;
    NoteDisplayStep("The software renderer refused the window OpenGL had opened: " + LastError());
    return false;
}

bool OpenDisplay(int w, int h, int depth, int hertz) {
    if (!Video.started) return false;
    CloseDisplay();
    Video.fallbackReason.clear();
    Video.displaySteps.clear();
    if (!PictureSizeAllowed(w, h)) {
        NoteDisplayStep("No renderer takes a picture of " + std::to_string(w) + "x" + std::to_string(h));
        return false;
    }
    bool fullscreen = depth != 0 && !ScriptedVideo.headless;
    bool opened = false;
    std::string hostsWhy;
    for (const auto& name : RendererOrder(hostsWhy)) {
        opened = (fullscreen && TryRenderer(name, w, h, true, hertz)) || TryRenderer(name, w, h, false, hertz);
        if (opened && GivesWay(name)) opened = GiveWayToSoftware(w, h, hertz);
        if (!opened && Video.fallbackReason.empty() && name != "software") {
            Video.fallbackReason = "no " + RendererTitle(name) + " context could be made";
        }
        if (opened) break;
    }
    if (!opened) return false;
    // Where the host chose, the log says why this renderer draws.
    if (Video.fallbackReason.empty()) Video.fallbackReason = hostsWhy;
    Video.generation++;
    Video.displayW = w;
    Video.displayH = h;
    // Each renderer opens its back buffer at the display's size; the first Cls fits it to the window.
    Video.drawW = w;
    Video.drawH = h;
    SetLogicalResolution(w, h);
    Video.flipDue = Millis();
    Cls();
    return true;
}

bool DisplayOpen() {
    return Video.window != nullptr;
}

void CloseDisplay() {
    if (!Video.window) return;
    DestroyDisplay();
    Video.displayW = 0;
    Video.displayH = 0;
    Video.drawW = 0;
    Video.drawH = 0;
}

void SetLogicalResolution(int w, int h) {
    if (w <= 0 || h <= 0) return;
    Video.logicalW = w;
    Video.logicalH = h;
    UpdateScales();
}

// Holds 60 presents a second against the millisecond clock, carrying the fraction of a
// millisecond from frame to frame; a late frame starts the count afresh instead of rushing.
static void HoldFrameRate() {
    constexpr double FrameMs = 1000.0 / 60.0;
    double now = Millis();
    if (now > Video.flipDue + FrameMs || now + FrameMs * 2 < Video.flipDue) Video.flipDue = now;
    while (static_cast<double>(Millis()) < Video.flipDue) Sleep(1);
    Video.flipDue += FrameMs;
}

void Flip(int sync) {
    FlushBatch();
    PresentBackBuffer();
    if (sync == -1 && ScriptedVideo.vsync) HoldFrameRate();
    ScriptedVideo.flipCount++;
    if (DrawTap.watcher) DrawTap.watcher->Flipped();
    if (ScriptedVideo.flipHook) ScriptedVideo.flipHook();
}

void Cls() {
    // Whatever waits in the batch would be covered anyway.
    ResetBatch();
    FollowShownArea();
    ClearBackBuffer();
    if (DrawTap.watcher) DrawTap.watcher->Cleared();
}

}  // namespace fw

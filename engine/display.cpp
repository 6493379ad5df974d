#include "engine/display.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/text.h"
#include "engine/assets.h"
#include "engine/exit_path.h"
#include "engine/frame.h"
#include "engine/options.h"
#include "engine/selftest.h"
#include "platform/platform.h"
#include "scores/records.h"

namespace fw {

DisplayState Display;

namespace {

const std::string FrameLine = "-=-=-=-=-=-=-=-=-=-=-=-=-=-";
constexpr int32_t MaxModes = 2499;
// A window never shows the picture smaller than half the logical screen each way: there text held
// at 10 points is 20 logical units high, the tallest line every screen's layout still holds.
constexpr int32_t MinimumWindowShare = 2;

// Present exactly while the display is opened, loaded and measured, and held by each copy of the
// program doing so. A driver that kills the process leaves it behind, unheld, for the next run; a
// normal way out (the exit screen unwinding through the self-test) must not, or closing the window
// during the test would switch the renderer.
struct CrashMarker {
    CrashMarker() { Display.HeldCrashMarker = HoldMarkerFile(CrashMarkerFile); }
    ~CrashMarker() { LetGoOfCrashMarker(); }
    CrashMarker(const CrashMarker&) = delete;
    CrashMarker& operator=(const CrashMarker&) = delete;
};

// The command line decides the first display; after it, "Apply" in the panel is the player's word,
// unless the player left the display the command line chose as it was.
RunOptions CommandLineOptions() {
    return Display.DisplayShown == 0 || Display.CommandLineKept == 1 ? Options : RunOptions{};
}

int32_t RunValue(int32_t option, int32_t setting) {
    return option >= 0 ? option : setting;
}

// The renderers by the layer's names, in GfxEngine's order of the kinds they belong to, with the
// words the log and the settings panel name them by.
struct RendererWords {
    const char* name;
    const char* logged;
    const char* shown;
};
constexpr std::array<RendererWords, 3> Renderers{{
    {"opengl", "OpenGL", "OpenGL in use"},
    {"opengles2", "OpenGL ES 2", "OpenGL ES 2 in use"},
    {"software", "the software renderer", "Software in use"},
}};

const RendererWords* WordsFor(const std::string& name) {
    for (const RendererWords& words : Renderers)
        if (name == words.name) return &words;
    return nullptr;
}

std::string ThreadsNote() {
    const int threads = DrawingThreads();
    return threads > 1 ? ", on " + std::to_string(threads) + " threads" : "";
}

// The setting stays as the player chose it; the log says what really draws, and why.
void NoteRendererInUse() {
    const int32_t engine = RunValue(CommandLineOptions().GfxEngine, Settings[GfxEngine]);
    const std::string active = ActiveRendererName();
    const bool own = engine >= 0 && engine < static_cast<int32_t>(Renderers.size()) && active == Renderers[engine].name;
    Display.AppliedEngine = engine;
    Display.DrawnBy = own ? "" : active;
    const std::string reason = RendererFallbackReason();
    const RendererWords* words = WordsFor(active);
    if (!reason.empty() && words) LogLine(std::string("\tDrawing with ") + words->logged + ": " + reason + ThreadsNote());
}

bool Listed(int w, int h) {
    for (int32_t i = 1; i <= Display.ModeCount; ++i)
        if (Display.ModeWidths[i] == w && Display.ModeHeights[i] == h) return true;
    return false;
}

void SelectBackendFromSettings() {
    switch (RunValue(CommandLineOptions().GfxEngine, Settings[GfxEngine])) {
        case 0:
            SelectBackend(Backend::OpenGL);
            LogLine("\tUsing OpenGL Driver");
            break;
        case 1:
            SelectBackend(Backend::Direct3D9);
            LogLine("\tUsing DirectX 9 Driver");
            break;
        case 2:
            SelectBackend(Backend::Direct3D7);
            LogLine("\tUsing DirectX 7 Driver");
            break;
        default: break;
    }
}

// Said in the log and on stderr as well: the player who asked for full screen should learn why
// the picture is not what was asked for, even when the message line went by unseen.
void SayAboutFullscreen(const std::string& text) {
    LogLine("\t" + text);
    std::fprintf(stderr, "%s\n", text.c_str());
}

int FullscreenDepth() {
    if (RunValue(CommandLineOptions().Fullscreen, Settings[Fullscreen]) != 1) return 0;
    for (int depth : {32, 24, 16})
        if (DisplayModeExists(Display.DisplayWidth, Display.DisplayHeight, depth, 0)) return depth;
    // The desktop's own mode, the picture letterboxed where the desktop's shape is none of ours.
    const GraphicsMode desktop = DesktopMode();
    const GraphicsMode fit = DesktopFit();
    if (fit.width == Display.DisplayWidth && fit.height == Display.DisplayHeight && fit.width > 0) {
        return desktop.depth > 0 ? desktop.depth : 32;
    }
    AddMessage("Can't set to fullscreen in this resolution.", 1);
    SayAboutFullscreen("Can't set to fullscreen in this resolution.");
    return 0;
}

// Each renderer that refused, and how the one that opened shows its frames where that is not the
// usual way: detail lines after the driver line, which names the player's choice.
bool OpenAndLogSteps(int w, int h, int depth) {
    const bool opened = OpenDisplay(w, h, depth, 60);
    for (const std::string& step : DisplaySteps()) LogLine("\t" + step);
    return opened;
}

// The player always gets a window: full screen refused gives a window, a renderer that will not
// start gives the software one.
bool OpenDisplayWithFallbacks(int depth) {
    const int w = Display.DisplayWidth;
    const int h = Display.DisplayHeight;
    if (OpenAndLogSteps(w, h, depth)) return true;
    if (depth != 0) {
        LogLine("\tFullscreen refused, opening a window");
        if (OpenAndLogSteps(w, h, 0)) return true;
    }
    LogLine("\tDriver refused, falling back to the software renderer");
    SelectBackend(Backend::Direct3D7);
    return OpenAndLogSteps(w, h, 0);
}

// Nothing to draw on and nothing to click: leave, keeping this run's games, and say why where a
// player starting the game from a terminal sees it.
[[noreturn]] void EndWithoutAWindow() {
    const std::vector<std::string> steps = DisplaySteps();
    const std::string why = steps.empty() ? "" : " (" + steps.back() + ")";
    std::fprintf(stderr, "no display: no window of %dx%d could be opened%s\n", Display.DisplayWidth,
                 Display.DisplayHeight, why.c_str());
    EndAtOnce("\tNo display could be opened", NoDisplay);
}

void ApplyLogicalSize() {
    const int32_t w = Display.DisplayWidth;
    const int32_t h = Display.DisplayHeight;
    const LogicalSize size = LogicalSizeFor(w, h);
    Settings[Widescreen] = size.widescreen;
    Display.LogicalWidth = size.width;
    Display.LogicalHeight = size.height;
    if (w * 9 / 16 == h) LogLine("\tWidescreen mode!");
    if (w * 10 / 16 == h) LogLine("\tWidescreen mode B (10:16)!");
    SetLogicalResolution(Display.LogicalWidth, Display.LogicalHeight);
}

}  // namespace

bool LetGoOfCrashMarker() { return LetGoOfMarkerFile(Display.HeldCrashMarker); }

std::string EngineLabel(int engine, const std::string& label) {
    const RendererWords* words = WordsFor(Display.DrawnBy);
    if (engine != Display.AppliedEngine || !words) return label;
    return GetField(label, "|", 1) + "|" + words->shown;
}

bool UsableMode(int w, int h) {
    return h == w * 10 / 16 || h == w * 9 / 16 || h == w * 3 / 4;
}

namespace {

// Sizes a window may take besides the platform's modes, whose list may hold only the desktop's
// own mode (as under Xvfb).
constexpr std::array<std::array<int32_t, 2>, 17> CommonWindowSizes{{
    {640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 960}, {1400, 1050}, {1600, 1200},
    {1280, 720}, {1366, 768}, {1600, 900}, {1920, 1080}, {2560, 1440},
    {1280, 800}, {1440, 900}, {1680, 1050}, {1920, 1200}, {2560, 1600},
}};

// In a window, the common sizes that fit the desktop are usable too; full screen keeps to the
// platform's own list, and the desktop's own size (letterboxed when its shape is none of ours).
std::vector<GraphicsMode> ModesToList(bool windowed) {
    std::vector<GraphicsMode> modes = GraphicsModes();
    const GraphicsMode desktop = DesktopMode();
    if (!windowed) {
        const GraphicsMode fit = DesktopFit();
        if (fit.width > 0) modes.push_back(fit);
        return modes;
    }
    for (const auto& [w, h] : CommonWindowSizes)
        if (w <= desktop.width && h <= desktop.height) modes.push_back({w, h, 0, 0});
    return modes;
}

std::string SizeText(int32_t w, int32_t h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// The listed mode nearest to w x h (the least difference of widths and heights together, the
// larger of two as near); 0 for an empty list.
int32_t NearestListed(int32_t w, int32_t h) {
    int32_t nearest = 0;
    int64_t best = 0;
    for (int32_t i = 1; i <= Display.ModeCount; ++i) {
        const int64_t d =
            std::llabs(int64_t{Display.ModeWidths[i]} - w) + std::llabs(int64_t{Display.ModeHeights[i]} - h);
        if (nearest != 0 && (d > best || (d == best && Display.ModeWidths[i] < Display.ModeWidths[nearest]))) continue;
        nearest = i;
        best = d;
    }
    return nearest;
}

}  // namespace

GraphicsMode DesktopFit() {
    const GraphicsMode desktop = DesktopMode();
    const int w = desktop.width, h = desktop.height;
    if (w <= 0 || h <= 0 || UsableMode(w, h)) return desktop;
    GraphicsMode fit{0, 0, desktop.depth, desktop.hertz};
    // Each shape as wide as the desktop, and as high as it; the largest that fits and is usable.
    for (const auto& [across, down] : {std::pair{16, 9}, {16, 10}, {4, 3}}) {
        for (const auto& [fw, fh] : {std::pair{w, w * down / across}, {(h * across + down - 1) / down, h}}) {
            if (fw > w || fh > h || !UsableMode(fw, fh)) continue;
            if (int64_t{fw} * fh > int64_t{fit.width} * fit.height) {
                fit.width = fw;
                fit.height = fh;
            }
        }
    }
    return fit;
}

void BuildModeList() {
    const RunOptions run = CommandLineOptions();
    const bool windowed = RunValue(run.Fullscreen, Settings[Fullscreen]) != 1;
    // Full screen asked for on the command line without a size takes the desktop's own.
    const bool desktopForThisRun = run.Fullscreen == 1 && run.Width <= 0;
    const bool sizedForThisRun = run.Width > 0 || desktopForThisRun;
    const GraphicsMode desktop = DesktopFit();
    int32_t wantedWidth = Settings[ScreenWidth];
    int32_t wantedHeight = Settings[ScreenHeight];
    if (run.Width > 0) {
        wantedWidth = run.Width;
        wantedHeight = run.Height;
    } else if (desktopForThisRun) {
        wantedWidth = desktop.width;
        wantedHeight = desktop.height;
    }
    Display.ModeCount = 0;
    Display.FullscreenFallback.clear();
    bool found = false;
    for (const GraphicsMode& mode : ModesToList(windowed)) {
        if (Display.ModeCount >= MaxModes) break;
        if (!UsableMode(mode.width, mode.height) || Listed(mode.width, mode.height)) continue;
        Display.ModeCount += 1;
        Display.ModeWidths[Display.ModeCount] = mode.width;
        Display.ModeHeights[Display.ModeCount] = mode.height;
        if (mode.width == wantedWidth && mode.height == wantedHeight) {
            if (!sizedForThisRun) Settings[ResolutionChoice] = Display.ModeCount;
            Display.DisplayWidth = mode.width;
            Display.DisplayHeight = mode.height;
            found = true;
        }
    }
    // Full screen at a size the screen cannot take goes to the nearest it can, and says so.
    const int32_t nearest = windowed || found ? 0 : NearestListed(wantedWidth, wantedHeight);
    if (nearest > 0) {
        Display.DisplayWidth = Display.ModeWidths[nearest];
        Display.DisplayHeight = Display.ModeHeights[nearest];
        if (!sizedForThisRun) Settings[ResolutionChoice] = nearest;
        Display.FullscreenFallback = "Fullscreen at " + SizeText(wantedWidth, wantedHeight) + " is not possible here; using " +
                                     SizeText(Display.DisplayWidth, Display.DisplayHeight);
    }
    if (sizedForThisRun) return;
    Settings[ScreenWidth] = Display.DisplayWidth;
    Settings[ScreenHeight] = Display.DisplayHeight;
}

LogicalSize LogicalSizeFor(int displayWidth, int displayHeight) {
    LogicalSize size;
    if (displayWidth * 9 / 16 == displayHeight) size = {1600, 900, 1};
    if (displayWidth * 10 / 16 == displayHeight) size = {1440, 900, 1};
    return size;
}

void ApplyDisplaySettings() {
    BuildModeList();

    LogLine("");
    LogLine(FrameLine);
    LogLine("Applying Graphical Settings");
    if (!Display.FullscreenFallback.empty()) SayAboutFullscreen(Display.FullscreenFallback);
    if (Display.DisplayShown == 1) {
        CloseDisplay();
        LogLine("\tChanged Graphics Mode ingame.");
    }
    // A marker another running copy holds is no crash: that copy is setting up its display now.
    if (MarkerFileAbandoned(CrashMarkerFile) && Settings[GfxEngine] == 0) Settings[GfxEngine] = 1;
    SelectBackendFromSettings();

    const int depth = FullscreenDepth();
    const RunOptions run = CommandLineOptions();
    Display.FullscreenInUse = depth != 0 ? 1 : 0;
    Display.ChosenForThisRun = run.Fullscreen >= 0 || run.Width > 0 || run.GfxEngine >= 0 ? 1 : 0;
    const LogicalSize logical = LogicalSizeFor(Display.DisplayWidth, Display.DisplayHeight);
    SetMinimumWindowSize(logical.width / MinimumWindowShare, logical.height / MinimumWindowShare);
    LogLine("\tResolution : " + std::to_string(Display.DisplayWidth) + "x" +
            std::to_string(Display.DisplayHeight) + "," + std::to_string(depth));

    {
        CrashMarker marker;
        if (!OpenDisplayWithFallbacks(depth)) EndWithoutAWindow();
        NoteRendererInUse();
        ApplyLogicalSize();
        LoadCommonObjects();
        EngineSelfTest(60, 2);
        LoadGameImages();
        LogLine(FrameLine);
    }
}

}  // namespace fw

#include "engine/display.h"

#include <array>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/text.h"
#include "core/log.h"
#include "core/messages.h"
#include "engine/assets.h"
#include "engine/exit_path.h"
#include "engine/frame.h"
#include "engine/options.h"
#include "engine/selftest.h"
#include "platform/platform.h"
#include "scores/records.h"

DisplayState Display;

namespace {

const std::string FrameLine = "-=-=-=-=-=-=-=-=-=-=-=-=-=-";
constexpr int32_t MaxModes = 2499;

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

// The command line decides the first display; after it, "Apply" in the panel is the player's word.
RunOptions CommandLineOptions() {
    return Display.DisplayShown == 0 ? Options : RunOptions{};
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

// The setting stays as the player chose it; the log says what really draws, and why.
void NoteRendererInUse() {
    const int32_t engine = RunValue(CommandLineOptions().GfxEngine, Settings[GfxEngine]);
    const std::string active = ActiveRendererName();
    const bool own = engine >= 0 && engine < static_cast<int32_t>(Renderers.size()) && active == Renderers[engine].name;
    Display.AppliedEngine = engine;
    Display.DrawnBy = own ? "" : active;
    const std::string reason = RendererFallbackReason();
    const RendererWords* words = WordsFor(active);
    if (!reason.empty() && words) LogLine(std::string("\tDrawing with ") + words->logged + ": " + reason);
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

int FullscreenDepth() {
    if (RunValue(CommandLineOptions().Fullscreen, Settings[Fullscreen]) != 1) return 0;
    for (int depth : {32, 24, 16})
        if (DisplayModeExists(Display.DisplayWidth, Display.DisplayHeight, depth, 0)) return depth;
    AddMessage("Can't set to fullscreen in this resolution.", 1);
    return 0;
}

// The player always gets a window: full screen refused gives a window, a renderer that will not
// start gives the software one.
bool OpenDisplayWithFallbacks(int depth) {
    const int w = Display.DisplayWidth;
    const int h = Display.DisplayHeight;
    if (OpenDisplay(w, h, depth, 60)) return true;
    if (depth != 0) {
        LogLine("\tFullscreen refused, opening a window");
        if (OpenDisplay(w, h, 0, 60)) return true;
    }
    LogLine("\tDriver refused, falling back to the software renderer");
    SelectBackend(Backend::Direct3D7);
    return OpenDisplay(w, h, 0, 60);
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
// platform's own list.
std::vector<GraphicsMode> ModesToList(bool windowed) {
    std::vector<GraphicsMode> modes = GraphicsModes();
    if (!windowed) return modes;
    const GraphicsMode desktop = DesktopMode();
    for (const auto& [w, h] : CommonWindowSizes)
        if (w <= desktop.width && h <= desktop.height) modes.push_back({w, h, 0, 0});
    return modes;
}

}  // namespace

void BuildModeList() {
    const RunOptions run = CommandLineOptions();
    const bool sizedForThisRun = run.Width > 0;
    const int32_t wantedWidth = sizedForThisRun ? run.Width : Settings[ScreenWidth];
    const int32_t wantedHeight = sizedForThisRun ? run.Height : Settings[ScreenHeight];
    Display.ModeCount = 0;
    const bool windowed = RunValue(run.Fullscreen, Settings[Fullscreen]) != 1;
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
        }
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
    if (Display.DisplayShown == 1) {
        CloseDisplay();
        LogLine("\tChanged Graphics Mode ingame.");
    }
    // A marker another running copy holds is no crash: that copy is setting up its display now.
    if (MarkerFileAbandoned(CrashMarkerFile) && Settings[GfxEngine] == 0) Settings[GfxEngine] = 1;
    SelectBackendFromSettings();

    const int depth = FullscreenDepth();
    LogLine("\tResolution : " + std::to_string(Display.DisplayWidth) + "x" +
            std::to_string(Display.DisplayHeight) + "," + std::to_string(depth));

    {
        CrashMarker marker;
        // Nothing to draw on and nothing to click: leave, keeping this run's games.
        if (!OpenDisplayWithFallbacks(depth)) EndAtOnce("\tNo display could be opened");
        NoteRendererInUse();
        ApplyLogicalSize();
        LoadCommonObjects();
        EngineSelfTest(60, 2);
        LoadGameImages();
        LogLine(FrameLine);
    }
}

// Frame cost of the title screen and of the play loop with 100 bullets in flight, for every
// rendering back-end, with the frame pacing taken out (the virtual clock stands in for time). The
// OpenGL kind is kept on OpenGL even where a software rasteriser runs it. Beside the wall clock,
// the processor time of all the process's threads a frame, which a loaded machine disturbs less;
// and the floor under any frame of that size, measured in the same run: clearing a frame and
// copying it once, as a back buffer in memory must be. (The window system's own copy of the frame
// is in the empty frame.)
//
//   frames [--frames N] [--size WxH] [--headless] [--kind opengl|d3d9|d3d7] [--screens empty,title,play]
//          [--draw-covered] [--redraw] [--pointer still|moving]
//
// The software renderer's figures add the pixels its loops were handed a frame; --draw-covered
// has it draw what later quads cover too, the work it leaves out otherwise, and --redraw has it
// draw every band anew where it would keep those drawn as last time. The title's scenery drifts
// with the pointer: --pointer moving swings it round the screen a step each frame, where by default
// it stands still and the title stands still once it has slid in.
//
// Run from anywhere; the asset pack is looked for beside the build ("../game/Files").
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "config/controls.h"
#include "config/settings.h"
#include "core/game_identity.h"
#include "core/game_values.h"
#include "core/log.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "game/identity.h"
#include "game/play.h"
#include "game/title.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "scores/records.h"

using namespace fw;

namespace {

struct BenchOptions {
    int frames = 600;
    int width = 800;
    int height = 600;
    bool headless = false;
    std::string kind;  // one back-end alone, by its key; empty for all
    std::string screens = "empty,title,play";
    bool drawCovered = false;
    bool redraw = false;
    bool movingPointer = false;
};

struct Kind {
    int engine;
    const char* key;
};
constexpr std::array<Kind, 3> Kinds = {{{0, "opengl"}, {1, "d3d9"}, {2, "d3d7"}}};

struct FrameStats {
    double mean = 0;
    double p99 = 0;
    double cpu = 0;  // processor time of every thread, a frame
    double megapixels = 0;  // handed to the software renderer's loops, a frame
};

BenchOptions ReadOptions(int argc, char** argv) {
    BenchOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc) {
            options.frames = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--size" && i + 1 < argc) {
            std::sscanf(argv[++i], "%dx%d", &options.width, &options.height);
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--kind" && i + 1 < argc) {
            options.kind = argv[++i];
        } else if (arg == "--screens" && i + 1 < argc) {
            options.screens = argv[++i];
        } else if (arg == "--draw-covered") {
            options.drawCovered = true;
        } else if (arg == "--redraw") {
            options.redraw = true;
        } else if (arg == "--pointer" && i + 1 < argc) {
            options.movingPointer = std::string(argv[++i]) == "moving";
        }
    }
    return options;
}

FrameStats Summarise(std::vector<double> ms) {
    FrameStats stats;
    if (ms.empty()) return stats;
    for (double m : ms) stats.mean += m;
    stats.mean /= static_cast<double>(ms.size());
    std::sort(ms.begin(), ms.end());
    stats.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    return stats;
}

// Asked of the software renderer only: asking draws what waits, which another renderer's window
// must not be drawn into.
int64_t SoftwarePixels() {
    return ActiveRendererName() == "software" ? RigSoftwarePixels() : 0;
}

template <typename Step>
FrameStats TimeFrames(int count, Step step) {
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(count));
    const std::clock_t cpuStart = std::clock();
    const int64_t pixelsBefore = SoftwarePixels();
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    FrameStats stats = Summarise(std::move(ms));
    stats.cpu = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC / count;
    stats.megapixels = static_cast<double>(SoftwarePixels() - pixelsBefore) / 1e6 / count;
    return stats;
}

// The least any frame of the size costs in memory: one clear and one copy of the frame, the
// fastest of many of each.
void PrintFloor(int w, int h) {
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    std::vector<uint8_t> from(bytes, 1);
    std::vector<uint8_t> to(bytes, 2);
    double clear = 1e9;
    double copy = 1e9;
    for (int i = 0; i < 50; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memset(to.data(), i, bytes);
        const auto middle = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        const auto end = std::chrono::steady_clock::now();
        clear = std::min(clear, std::chrono::duration<double, std::milli>(middle - start).count());
        copy = std::min(copy, std::chrono::duration<double, std::milli>(end - middle).count());
    }
    std::printf("floor      %dx%d  clear %5.2f ms, copy %5.2f ms (%.1f GB/s) of one %.2f MB frame\n", w, h, clear,
                copy, bytes / copy / 1e6, bytes / 1e6);
}

bool Wanted(const BenchOptions& options, const char* screen) {
    return ("," + options.screens + ",").find(std::string(",") + screen + ",") != std::string::npos;
}

std::string Shown(const char* name, const FrameStats& stats) {
    char text[128];
    const int used = std::snprintf(text, sizeof text, "%s %6.2f / %6.2f (cpu %6.2f", name, stats.mean, stats.p99, stats.cpu);
    if (ActiveRendererName() == "software") {
        std::snprintf(text + used, sizeof text - used, ", %5.2f Mpx)   ", stats.megapixels);
    } else {
        std::snprintf(text + used, sizeof text - used, ")   ");
    }
    return text;
}

// Round an ellipse over most of the display, a full turn every two seconds at 60 frames.
void SwingPointer(int frame) {
    const double angle = frame * 2 * 3.14159265358979 / 120;
    RigMovePointer(static_cast<int>(Display.DisplayWidth * (0.5 + 0.4 * std::cos(angle))),
                   static_cast<int>(Display.DisplayHeight * (0.5 + 0.4 * std::sin(angle))));
}

void KeepBulletsInFlight(int wanted) {
    int inFlight = 0;
    for (int s = FirstBulletSlot; s <= LastObjectSlot; ++s) {
        if (Play.ObjectTable[s].Glyph > 0) ++inFlight;
    }
    for (; inFlight < wanted; ++inFlight) {
        const int slot = FindFreeBulletSlot();
        GameObject& bullet = Play.ObjectTable[slot];
        const float angle = static_cast<float>(RandInt(-60, 60)) * 3.14159265f / 180;
        bullet.Glyph = '|';
        bullet.X = static_cast<float>(Display.LogicalWidth / 2 + RandInt(-300, 300));
        bullet.Y = static_cast<float>(Display.LogicalHeight - RandInt(40, 600));
        bullet.TargetX = 20 * std::sin(angle);
        bullet.TargetY = -20 * std::cos(angle);
    }
}

// Start-up as the program does it, without the wait and the title loop.
bool OpenGame(const BenchOptions& options) {
    SetGameIdentity(TippyToppyBlasty());
    SetWindowTitle(WindowTitle());
    InitJoysticks();
    CreateSettingsTables();
    BuildScrambleKey();
    if (!ChangeDir(ExecutableDir() + "../game/Files/")) {
        std::fprintf(stderr, "frames: no asset pack beside the build (../game/Files)\n");
        return false;
    }
    // The build's game folder is the one the tests copy: no log and no crash marker are left in it.
    RefuseWrites("the benchmark leaves the build's game folder as it is");
    OpenLog();
    InitAudio();
    ChangeDir(GameFolder());
    Settings[Fullscreen] = 0;
    Settings[ScreenWidth] = options.width;
    Settings[ScreenHeight] = options.height;
    Game.MouseControl = Identity().MouseControl;
    Game.ControlPlayers = Identity().ControlPlayers;
    Game.BadgeSlots = Identity().BadgeSlots;
    return true;
}

void RunBackend(int engine, const BenchOptions& options) {
    Settings[GfxEngine] = engine;
    ApplyDisplaySettings();
    std::string line;
    // What the back-end costs with nothing drawn: the floor under both screens.
    if (Wanted(options, "empty")) {
        line += Shown("empty", TimeFrames(options.frames, [] {
                          BeginFrame(1);
                          FinishFrame(0);
                      }));
    }
    if (Wanted(options, "title")) {
        Title = {};
        int frame = 0;
        const bool moving = options.movingPointer;
        line += Shown("title", TimeFrames(options.frames, [&frame, moving] {
                          if (moving) SwingPointer(frame++);
                          TitleFrame();
                      }));
    }
    if (Wanted(options, "play")) {
        SetUpGame();
        line += Shown("play", TimeFrames(options.frames, [] {
                          Play.TimeLeft = StartTimeOf(Game.CurrentGameMode);
                          KeepBulletsInFlight(100);
                          PlayFrame();
                      }));
    }
    std::printf("%-10s %dx%d  %sms\n", ActiveRendererName().c_str(), Display.DisplayWidth, Display.DisplayHeight,
                line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const BenchOptions options = ReadOptions(argc, argv);
    RigUseHeadless(options.headless);
    RigUseVirtualClock(true);
    RigSetModes({{options.width, options.height, 32, 60}});
    if (!InitPlatform()) return 1;
    RigSetVsync(false);
    RigKeepSoftwareOpenGL(true);
    RigSkipCoveredPixels(!options.drawCovered);
    RigReuseBands(!options.redraw);
    try {
        if (!OpenGame(options)) return 1;
        std::printf("%d frames each; mean / 99th percentile\n", options.frames);
        for (const Kind& kind : Kinds) {
            if (options.kind.empty() || options.kind == kind.key) RunBackend(kind.engine, options);
        }
        PrintFloor(options.width, options.height);
    } catch (const ProgramEnd&) {
    }
    ShutdownAudio();
    ShutdownPlatform();
    return 0;
}

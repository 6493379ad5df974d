// Sprite throughput of each back-end that opens: N rotated 16 x 16 sprites, black at alpha 0,
// drawn through the layer's batch and, beside it, one renderer call per sprite. The OpenGL kind
// is kept on OpenGL even where a software rasteriser runs it.
// Run by hand, in a real window (under xvfb-run where there is no display); an argument of
// opengl, d3d9 or d3d7 measures that kind alone.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/rig/rig.h"

using namespace fw;

namespace {

constexpr int Frames = 60;
constexpr double FrameBudgetMs = 18.5;
const std::vector<int> Counts = {500, 1000, 2000, 5000, 10000, 20000};

struct Sprite {
    float x, y, degrees;
};

Image MakeSpriteImage() {
    Pixmap cell = CreatePixmap(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            bool rim = x == 0 || y == 0 || x == 15 || y == 15;
            WritePixel(cell, x, y, rim ? 0xFF000000 : 0xFF20A0FF);
        }
    }
    std::string path = (std::filesystem::temp_directory_path() / "ttb-bench-sprite.png").string();
    SavePNG(cell, path, 1);
    SetAutoCentreHandles(true);
    Image image = LoadImageStrip(path, 16, 16, 0, 1, MaskBlack);
    RemoveFile(path);
    return image;
}

struct Timing {
    double ms;     // wall clock, a frame
    double cpuMs;  // processor time of every thread of the process, a frame
};

// Means over the measured frames, after two unmeasured ones. On a shared machine the processor
// time tells what the wall clock cannot: how much work a frame took.
Timing MeanFrame(const Image& image, const std::vector<Sprite>& sprites, float scale, bool alone) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point start;
    std::clock_t cpuStart = 0;
    for (int frame = -2; frame < Frames; ++frame) {
        if (frame == 0) {
            start = Clock::now();
            cpuStart = std::clock();
        }
        Cls();
        SetBlend(AlphaBlend);
        SetColor(0, 0, 0);
        SetAlpha(0);
        SetDrawScale(scale, scale);
        for (const auto& s : sprites) {
            SetDrawRotation(s.degrees);
            if (alone) {
                RigDrawImageAlone(image, s.x, s.y, 0);
            } else {
                DrawImageAt(image, s.x, s.y, 0);
            }
        }
        Flip(0);
    }
    double cpu = static_cast<double>(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count() / Frames, cpu / Frames};
}

struct Workload {
    const char* name;
    float scale;
    std::vector<Timing> batch;  // one for each of Counts
    std::vector<Timing> alone;
};

std::vector<Sprite> SpritesFor(int n) {
    SeedRandom(12345);
    std::vector<Sprite> sprites(static_cast<size_t>(n));
    for (auto& s : sprites) {
        s.y = static_cast<float>(RandInt(1, 600));
        s.x = static_cast<float>(RandInt(1, 800));
        s.degrees = static_cast<float>(RandInt(1, 360));
    }
    return sprites;
}

void Print(const Workload& workload) {
    printf("  workload %s, scale %g\n", workload.name, workload.scale);
    printf("  %6s  %9s %10s %8s  %9s %10s %8s  %6s\n", "N", "batch ms", "sprites/ms", "cpu ms", "1-call ms",
           "sprites/ms", "cpu ms", "ratio");
    int bestBatch = 0;
    int bestAlone = 0;
    for (size_t i = 0; i < Counts.size(); ++i) {
        int n = Counts[i];
        const Timing& batch = workload.batch[i];
        const Timing& alone = workload.alone[i];
        if (batch.ms < FrameBudgetMs) bestBatch = n;
        if (alone.ms < FrameBudgetMs) bestAlone = n;
        printf("  %6d  %9.2f %10.1f %8.1f  %9.2f %10.1f %8.1f  %5.2fx\n", n, batch.ms, n / batch.ms, batch.cpuMs,
               alone.ms, n / alone.ms, alone.cpuMs, alone.ms / batch.ms);
    }
    printf("  largest N under %.1f ms: batch %d, one call per sprite %d\n\n", FrameBudgetMs, bestBatch, bestAlone);
}

bool Open(Backend backend, bool stock) {
    RigUseStockRenderer(stock);
    SelectBackend(backend);
    return OpenDisplay(800, 600, 0, 60);
}

}  // namespace

// The OpenGL kind's baseline runs on SDL's own OpenGL renderer, one SDL_RenderCopyEx a sprite,
// the display opened afresh for each figure so that both sides of a row meet the same machine;
// the other kinds draw their baseline on the renderer they opened (the software renderer takes
// each sprite as a submission of its own).
int main(int argc, char** argv) {
    // An argument names the one kind to measure: opengl, d3d9 or d3d7.
    std::string only = argc > 1 ? argv[1] : "";
    if (!InitPlatform()) return 1;
    RigSetVsync(false);
    RigKeepSoftwareOpenGL(true);
    SetWindowTitle("sprite benchmark");
    struct Kind {
        Backend backend;
        const char* name;
        const char* key;
    };
    for (Kind kind : {Kind{Backend::OpenGL, "OpenGL", "opengl"}, Kind{Backend::Direct3D9, "Direct3D 9 kind", "d3d9"},
                      Kind{Backend::Direct3D7, "Direct3D 7 kind", "d3d7"}}) {
        if (!only.empty() && only != kind.key) continue;
        if (!Open(kind.backend, false)) {
            printf("%s: no display opened\n\n", kind.name);
            continue;
        }
        std::string batchRenderer = ActiveRendererName();
        std::string aloneRenderer = batchRenderer;
        bool reopen = kind.backend == Backend::OpenGL;
        Image image = MakeSpriteImage();
        std::vector<Workload> workloads = {{"(a)", 2.0f, {}, {}}, {"(b)", 0.125f, {}, {}}};
        for (auto& workload : workloads) {
            for (int n : Counts) {
                std::vector<Sprite> sprites = SpritesFor(n);
                if (reopen) Open(kind.backend, false);
                workload.batch.push_back(MeanFrame(image, sprites, workload.scale, false));
                if (reopen) Open(kind.backend, true);
                aloneRenderer = ActiveRendererName();
                workload.alone.push_back(MeanFrame(image, sprites, workload.scale, true));
            }
        }
        const char* whose = aloneRenderer == "software" ? "the layer's" : "SDL's";
        printf("%s back-end: batch on the \"%s\" renderer, one call per sprite on %s \"%s\" renderer; "
               "800 x 600, %d frames a figure\n",
               kind.name, batchRenderer.c_str(), whose, aloneRenderer.c_str(), Frames);
        for (const auto& workload : workloads) Print(workload);
        fflush(stdout);
        CloseDisplay();
    }
    RigUseStockRenderer(false);
    ShutdownPlatform();
    return 0;
}

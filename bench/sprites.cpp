// Sprite throughput of each back-end that opens: N rotated 16 x 16 sprites, black at alpha 0,
// drawn through the layer's batch and, beside it, one renderer call per sprite.
// Run by hand, in a real window (under xvfb-run where there is no display); an argument of
// opengl, d3d9 or d3d7 measures that kind alone.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/rig.h"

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

// Mean milliseconds a frame over the measured frames, after two unmeasured ones.
double MeanFrameMs(const Image& image, const std::vector<Sprite>& sprites, float scale, bool alone) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point start;
    for (int frame = -2; frame < Frames; ++frame) {
        if (frame == 0) start = Clock::now();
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
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / Frames;
}

struct Workload {
    const char* name;
    float scale;
    std::vector<double> batch;  // ms a frame, one figure for each of Counts
    std::vector<double> alone;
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
    printf("  %6s  %12s %11s  %12s %11s  %7s\n", "N", "batch ms", "sprites/ms", "one-call ms", "sprites/ms", "ratio");
    int bestBatch = 0;
    int bestAlone = 0;
    for (size_t i = 0; i < Counts.size(); ++i) {
        int n = Counts[i];
        double batch = workload.batch[i];
        double alone = workload.alone[i];
        if (batch < FrameBudgetMs) bestBatch = n;
        if (alone < FrameBudgetMs) bestAlone = n;
        printf("  %6d  %12.2f %11.1f  %12.2f %11.1f  %6.2fx\n", n, batch, n / batch, alone, n / alone, alone / batch);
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
// the other kinds draw their baseline on the renderer they opened.
int main(int argc, char** argv) {
    // An argument names the one kind to measure: opengl, d3d9 or d3d7.
    std::string only = argc > 1 ? argv[1] : "";
    if (!InitPlatform()) return 1;
    RigSetVsync(false);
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
                workload.batch.push_back(MeanFrameMs(image, sprites, workload.scale, false));
                if (reopen) Open(kind.backend, true);
                aloneRenderer = ActiveRendererName();
                workload.alone.push_back(MeanFrameMs(image, sprites, workload.scale, true));
            }
        }
        printf("%s back-end: batch on the \"%s\" renderer, one call per sprite on SDL's \"%s\" renderer; "
               "800 x 600, %d frames a figure\n",
               kind.name, batchRenderer.c_str(), aloneRenderer.c_str(), Frames);
        for (const auto& workload : workloads) Print(workload);
        fflush(stdout);
        CloseDisplay();
    }
    RigUseStockRenderer(false);
    ShutdownPlatform();
    return 0;
}

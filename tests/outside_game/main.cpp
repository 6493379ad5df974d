// Glyph Garden: a title screen with a flower made from pixels in memory, a greeting in UTF-8 and
// the asset generator's tune.
// Xlib comes first, as in a file of an author's that talks to X itself; the framework's names are
// written qualified, so Xlib's Display, Font and KeyCode keep to themselves.
#include <X11/Xlib.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fribbleworks/framework.h>

namespace {

constexpr int FlowerSize = 48;
constexpr char8_t Greeting[] = u8"Grüße, Ωmega! Жук €5";

fw::GameIdentity GlyphGarden() {
    fw::GameIdentity game;
    game.WeekNumber = 77;
    game.TitleLine1 = "Glyph";
    game.TitleLine2 = "Garden";
    game.AboutLines = {"A garden of letters from everywhere."};
    game.AppId = "net.fribbleworks.GlyphGarden";
    game.MouseControl = 1;
    game.ControlPlayers = 1;
    return game;
}

// Petals round a yellow heart, transparent outside them.
fw::Image MakeFlower() {
    std::vector<uint32_t> pixels(FlowerSize * FlowerSize, 0);
    const float middle = (FlowerSize - 1) / 2.0f;
    for (int y = 0; y < FlowerSize; ++y) {
        for (int x = 0; x < FlowerSize; ++x) {
            const float dx = static_cast<float>(x) - middle;
            const float dy = static_cast<float>(y) - middle;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float petal = middle * (0.6f + 0.4f * std::cos(5 * std::atan2(dy, dx)));
            uint32_t& p = pixels[static_cast<size_t>(y) * FlowerSize + x];
            if (r < middle * 0.3f) p = 0xFFFFD020;
            else if (r < petal) p = 0xFFE04080;
        }
    }
    return fw::ImageFromPixels(FlowerSize, FlowerSize, pixels, fw::SmoothScaling);
}

struct GardenState {
    fw::Image Flower;
    bool Told = false;
};
GardenState Garden;

int TitleFrame() {
    if (!Garden.Flower) {
        Garden.Flower = MakeFlower();
        fw::PlayTune("garden.mod");
    }
    fw::BeginFrame(1);
    fw::ResetDrawState();
    fw::DrawBackdrop();
    fw::ApplyColour(255, 255, 255, 1);
    for (int i = 0; i < 5; ++i) fw::DrawImageAt(Garden.Flower, 200.0f + 150 * i, 300, 0);
    fw::UseFont(fw::MainFace, 5);
    fw::DrawTextAt(Greeting, fw::Display.LogicalWidth / 2.0f, 450, fw::AlignCentre, fw::AlignCentre);
    // What the garden drew, for whoever reads the log (the install test does).
    if (!Garden.Told) {
        Garden.Told = true;
        const fw::TextInkBox omega = fw::TextInkOf(u8"Ω");
        fw::LogLine("Glyph Garden: a flower " + std::to_string(fw::ImageWidthOf(Garden.Flower)) + "x" +
                    std::to_string(fw::ImageHeightOf(Garden.Flower)) + " from memory, a greeting " +
                    std::to_string(fw::TextWidthOf(Greeting)) + " wide, its omega " +
                    (omega.Empty() || fw::TextWidthOf(u8"Ω") == fw::TextWidthOf("?") ? "missing" : "inked") +
                    ", its tune " + (fw::TunePlaying() ? "playing" : "silent"));
    }
    fw::FinishFrame(1);
    return fw::EscapeLeavesTitle() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    fw::SetGameIdentity(GlyphGarden());
    return fw::RunProgram(argc, argv, TitleFrame);
}

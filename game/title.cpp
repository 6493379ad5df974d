/*
 * Runs the title screen one frame per TitleFrame call: scenery, a panel sliding in from the right
 * with Hiscores, Online and About tabs, settings hints, the start button and the difficulty
 * choice. Title carries state between frames: SlideIn counts 0 to 32 as everything slides in,
 * ClickLatch stops a held tab or difficulty press from acting again, and StartHeld and StartLatch
 * do the same for starting. Starting runs a whole game inside the frame, then the slide-in begins
 * again. DrawScenery is shared with the play loop.
 */
#include "game/title.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <fribbleworks/framework.h>

#include "game/play.h"

using namespace fw;

TitleScreenState Title;

namespace {

enum TitleTab { HiscoresTab = 0, AboutTab = 1, OnlineTab = 2 };

// The tab keys: 1 to 3 and F1 to F3 (2 and F2 pick the online tab while the score exchange is on,
// and otherwise nothing, but hold the click latch like the others).
constexpr std::array<int, 6> TabKeys = {'1', '2', '3', KeyF1, KeyF2, KeyF3};

constexpr std::array<const char*, 3> ModeLabels = {"Easy", "Harder", "Really Hard"};
constexpr int LabelDesignSize = 52;  // UseFont(TitleFace, 6) where its factor is 1
constexpr std::array<const char*, 3> HintLines = {"Redefine Controls", "Audio Options", "and Hi-Def gaming!"};


// 0 once everything has slid into place.
int SlideOffset() { return 800 - 25 * Title.SlideIn; }

bool LeftHeld() { return ScreenButtonHeld(1); }

float Truncated(float v) { return std::trunc(v); }

// The login kept with the hiscore file must never carry the characters its exchange format uses.
void CleanOnlineLogin() {
    constexpr std::string_view unsafe = "*\"'-+&?{}[]~#\\/:;";
    // This runs every frame, so any edit elsewhere is cleaned before the next frame ends.
    for (std::string* text : {&Hiscores.OnlineUser, &Hiscores.OnlinePassword}) {
        for (char& c : *text) {
            if (unsafe.find(c) != std::string_view::npos) c = '_';
        }
    }
}

// A half-dark body with a lighter 35-unit strip across its top for the tab labels.
void DrawPanel(int c, int b, int h) {
    ApplyColour(0, 0, 0, 0.5f);
    DrawRect(c, 5, b, h - 10);
    ApplyColour(255, 255, 255, 0.3f);
    DrawRect(c, 5, b, 35);
}

void DrawTabLabel(const char* label, int x, int tab) {
    if (Title.SelectedTab == tab) {
        ApplyColour(255, 255, 255, 1);
    } else {
        ApplyColour(0, 0, 0, 1);
    }
    DrawAlignedText(x, 23, label, AlignCentre, AlignCentre);
}

void ChooseTab(int tab, bool chosen, float rate) {
    // The latch stops a held key or button from choosing again or replaying the sound until
    // ReleaseClickLatch clears it.
    if (!chosen || Title.ClickLatch != 0) return;
    Title.SelectedTab = tab;
    PlaySoundEffect(98, rate, 1, 0);
    Title.ClickLatch = 1;
}

void TabBar(int c, int b) {
    UseFont(MainFace, 2);
    DrawTabLabel("1.Hiscore", static_cast<int>(c + 0.2 * b), HiscoresTab);
    DrawTabLabel("3.About", static_cast<int>(c + 0.8 * b), AboutTab);
    if (OnlineOn()) DrawTabLabel("2.Online", static_cast<int>(c + 0.5 * b), OnlineTab);
    // Hit areas are 0.3 of the panel wide, starting at 0, 0.35 and 0.66 of it, while the labels
    // are centred at 0.2, 0.5 and 0.8.
    const int tabW = static_cast<int>(0.3 * b);
    const bool hiscores = KeyHeld('1') || KeyHeld(KeyF1) || (CursorInside(c, 5, tabW, 50) && LeftHeld());
    const bool about = KeyHeld('3') || KeyHeld(KeyF3) ||
                       (CursorInside(c + static_cast<int>(0.66 * b), 5, tabW, 50) && LeftHeld());
    const bool online = OnlineOn() && (KeyHeld('2') || KeyHeld(KeyF2) ||
                                       (CursorInside(c + static_cast<int>(0.35 * b), 5, tabW, 50) && LeftHeld()));
    // Hiscores first: both at once take Hiscores, with one click.
    ChooseTab(HiscoresTab, hiscores, 2.0f);
    // Once one choice sets ClickLatch, the calls after it do nothing that frame.
    ChooseTab(OnlineTab, online, 2.0f);
    ChooseTab(AboutTab, about, 2.0f);
}

void PanelContent(int c, int b) {
    ApplyColour(255, 255, 255, 1);
    DrawHiscorePanel(c, b, Game.CurrentGameMode, Game.CurrentLevel, Game.CurrentGameFlags,
                     Title.SelectedTab == HiscoresTab ? 1 : 0);
    ApplyColour(255, 255, 255, 1);
    UseFont(MainFace, 7);
    const int x = c + b / 2;
    if (Title.SelectedTab == OnlineTab && OnlineOn()) {
        DrawAlignedText(x, 50, "Online", AlignCentre, AlignStart);
        Draw.BackdropTarget = {0.2f, 0, 1};
        DrawOnlinePanel(c, b, Game.CurrentGameMode);
        return;
    }
    // A selected Online tab while the exchange is off also lands here and shows Hiscores.
    if (Title.SelectedTab != AboutTab) {
        DrawAlignedText(x, 50, "Hiscores", AlignCentre, AlignStart);
        Draw.BackdropTarget = {0.2f, 0, 1};
        return;
    }
    TextFlow flow;
    DrawAlignedText(x, flow.PlaceLine(50), "About", AlignCentre, AlignStart);
    Draw.BackdropTarget = {0, 0.2f, 1};
    UseFont(MainFace, 2);
    const std::vector<std::string>& lines = Identity().AboutLines;
    for (size_t i = 0; i < lines.size(); ++i) {
        // About lines go 20 units apart from y 115, taken from the game's identity.
        DrawAlignedText(x, flow.PlaceLine(115 + 20 * static_cast<int>(i)), lines[i], AlignCentre, AlignStart);
    }
}

void SettingsHints() {
    ResetDrawState();
    const bool narrow = Display.DisplayWidth < 900;
    UseFont(TitleFace, narrow ? 4 : 3);
    // Blinks until the player has picked a resolution other than the first-run default.
    if (Settings[ScreenWidth] == 800 && Millis() % 800 < 400) {
        ApplyColour(255, 255, 0);
    } else {
        ApplyColour(255, 255, 255);
    }
    TextFlow flow;
    DrawAlignedText(4, flow.PlaceLine(4), "Hit [Tab] for settings", AlignStart, AlignStart);
    ApplyColour(180, 255, 180);
    UseFont(TitleFace, narrow ? 3 : 2);
    int y = 35;
    for (const char* hint : HintLines) {
        DrawAlignedText(4, flow.PlaceLine(y), hint, AlignStart, AlignStart);
        y += 20;
    }
}

// Up or down on either player's controls.
bool StepControlsDown() {
    return ControlDown(ControlUp, 1) || ControlDown(ControlUp, 2) || ControlDown(ControlDownDir, 1) ||
           ControlDown(ControlDownDir, 2);
}

void StartGame() {
    PlaySoundEffect(98, 1.5f, 1, 0);
    BeginGame();
    RunGame();
    // The latch blocks a restart from a button or control still held as the game ends; SlideIn 0
    // slides the title back in.
    Title.StartLatch = 1;
    Title.SlideIn = 0;
}

void StartButton(int w, int h, int b) {
    ApplyColour(255, 150, 150, 1);
    // The 400 x 80 box starts 40 units above the label's centre line, so it is centred on the
    // label as both slide.
    if (CursorInside((w - b) / 2 - 200, h / 2 + 760 - 25 * Title.SlideIn, 400, 80)) {
        ApplyColour(255, 255, 255);
        // A press seen by the previous frame counts, even if the button is already up again.
        if (Title.StartHeld == 1 && Title.StartLatch == 0 && Panel.PanelY < -250) StartGame();
    }
    SetTextFont(Assets.Fonts[7]);
    DrawAlignedText((w - b) / 2, h / 2 + 800 - 25 * Title.SlideIn, "Click Here to Start", AlignCentre, AlignCentre);
    // Updated after the test above, so the next frame tests this frame's press.
    Title.StartHeld = LeftHeld() ? 1 : 0;
    // Released only when the button and all up and down controls are up.
    if (!LeftHeld() && !StepControlsDown()) Title.StartLatch = 0;
}

void DifficultyLabels(int w, int h, int b) {
    UseFont(TitleFace, 6);
    const int x = (w - b) / 2 - 100;
    TextFlow flow;
    for (int mode = 0; mode < 3; ++mode) {
        // Labels 50 units apart slide up from 800 below their places.
        const int y = flow.PlaceLine(h / 2 + 200 + 50 * mode - SlideOffset());
        ApplyColour(255, 255, 255, Game.CurrentGameMode == mode ? 1.0f : 0.5f);
        DrawAlignedText(x, y, ModeLabels[mode], AlignStart, AlignStart);
        // The nominal 200 x 40 is the box of a label at the font's design size; a larger font (a
        // narrow display's, a small window's) makes the box as much larger.
        const int hitW = std::max(200, 200 * TextHeightOf() / LabelDesignSize);
        // With a text height of 78 the box is 200 * 78 / 52 = 300 by 60.
        const int hitH = std::max(40, 40 * TextHeightOf() / LabelDesignSize);
        if (CursorInside(x, y, hitW, hitH) && LeftHeld() && Title.ClickLatch == 0) {
            Game.CurrentGameMode = mode;
            PlaySoundEffect(98, 1.0f, 1, 0);
            Title.ClickLatch = 1;
        }
    }
}

void StepDifficulty(int step, float rate) {
    Title.StartLatch = 1;
    // Adding 3 keeps the result positive: stepping up from 0 gives 2.
    Game.CurrentGameMode = ((Game.CurrentGameMode + step) % 3 + 3) % 3;
    // Setting StartLatch first means a held control steps only once and the start button waits for
    // its release.
    PlaySoundEffect(98, rate, 1, 0);
}

void DifficultySteps() {
    if (Title.StartLatch == 0 && (ControlDown(ControlUp, 1) || ControlDown(ControlUp, 2))) {
        StepDifficulty(-1, 0.95f);
    }
    // When up and down are both held, up's step sets StartLatch first and down is skipped.
    if (Title.StartLatch == 0 && (ControlDown(ControlDownDir, 1) || ControlDown(ControlDownDir, 2))) {
        StepDifficulty(1, 1.05f);
    }
}

void ReleaseClickLatch() {
    if (LeftHeld()) return;
    for (int key : TabKeys) {
        if (KeyHeld(key)) return;
    }
    // Cleared only when the button and all six tab keys are up.
    Title.ClickLatch = 0;
}

void DrawLogo(int w, int h, int b) {
    ApplyColour(255, 255, 255, 1);
    ApplyScale(1);
    DrawImageAt(Assets.GameLogo, (w - b) / 2, h / 2 - ImageHeightOf(Assets.GameLogo) / 2 + SlideOffset(), 0);
}

}  // namespace

// Three frames of the menu strip form a parallax backdrop: pointer shifts are divided by 256, 100
// and 32, so with the pointer at x 0 on an 800-wide display the layers move 3, 8 and 25 units.
// shift spreads the layers apart vertically; the title passes 32 - SlideIn, reaching 0 as the
// slide ends. Each layer is drawn opaque, then its soft copy at 0.4 alpha.
void DrawScenery(int shift) {
    const int w = Display.LogicalWidth;
    const int h = Display.LogicalHeight;
    const float s = Title.BackdropScale;
    ApplyScale(s);
    // Raw display pixels against logical sizes: the layers drift against the pointer.
    const float dx = static_cast<float>(w - PointerX());
    const float dy = static_cast<float>(h - PointerY());
    const int left = w / 2 - static_cast<int>(32 * s);
    struct Layer {
        int frame;
        float x;
        float y;
    };
    const std::array<Layer, 3> layers = {{
        {0, Truncated(left + dx / 256), Truncated(h / 2 - static_cast<int>(32 * s) - 50 * shift + dy / 150)},
        {2, Truncated(left + dx / 100), Truncated(h - static_cast<int>(54 * s) + 64 * shift + dy / 50)},
        {1, Truncated(left + dx / 32), Truncated(h / 2 - static_cast<int>(28 * s) + 50 * shift + dy / 20)},
    }};
    for (const Layer& layer : layers) {
        ApplyColour(255, 255, 255, 1);
        DrawBudgetedImage(Assets.MenuStrip, layer.x, layer.y, layer.frame, MainSprites);
        ApplyColour(255, 255, 255, 0.4f);
        DrawBudgetedImage(Assets.MenuStripSoft, layer.x, layer.y, layer.frame, MainSprites);
    }
}

int TitleFrame() {
    const int w = Display.LogicalWidth;
    const int h = Display.LogicalHeight;
    BeginFrame(1);
    ResetDrawState();
    DrawBackdrop();
    Title.BackdropScale = w == 1600 ? 26 : 24;
    DrawScenery(32 - Title.SlideIn);
    ResetDrawState();
    CleanOnlineLogin();
    // Incremented before the offsets below, so the first frame already draws at 775.
    if (Title.SlideIn < 32) Title.SlideIn += 1;

    const int b = HiscorePanelWidth();
    const int c = w - (b + 5) + SlideOffset();
    DrawPanel(c, b, h);
    TabBar(c, b);
    PanelContent(c, b);
    SettingsHints();
    StartButton(w, h, b);
    DifficultyLabels(w, h, b);
    DifficultySteps();
    ReleaseClickLatch();
    DrawLogo(w, h, b);
    FinishFrame(1);
    // 1 asks the title loop to leave.
    return EscapeLeavesTitle() ? 1 : 0;
}

// Every screen is a loop of frames that begins with BeginFrame and ends with FinishFrame, which
// paces, presents, samples the pointer and runs the hot keys (Tab settings, F11 screenshot,
// Escape pause during a game, Alt+F4 exit). The game keeps its score in Game, which the hiscore
// table reads when the game ends.
#include "pop_the_dots.h"

#include <string>

#include <fribbleworks/framework.h>

using namespace fw;

PopTheDotsState Dots;

namespace {

constexpr int GameFrames = 600;  // ten seconds
constexpr int DotSize = 64;      // logical units

// Sound effects by number: the game's folder holds 002.wav and 098.wav.
constexpr int PopSound = 2;
constexpr int ClickSound = 98;
// The round dot of the framework's icon strip is 10 of its cell's 16 pixels: about DotSize across.
constexpr float DotScale = 6;
constexpr float IconCell = 16 * DotScale;

constexpr int HeadingGap = 10;

// The asset generator's tune, in the game's folder; it fades out as a game starts.
constexpr const char* TitleTune = "title.mod";
constexpr int TuneFadeMillis = 600;

// True once per press of the left button.
bool Clicked() {
    if (!ButtonHeld(1)) {
        Dots.ClickLatch = 0;
        return false;
    }
    if (Dots.ClickLatch != 0) return false;
    Dots.ClickLatch = 1;
    return true;
}

void PlaceDot() {
    Dots.DotX = RandInt(DotSize, Display.LogicalWidth - DotSize);
    Dots.DotY = RandInt(2 * DotSize, Display.LogicalHeight - DotSize);
}

void DrawDot() {
    ApplyColour(255, 220, 80, 1);
    ApplyScale(DotScale);
    DrawBudgetedImage(Assets.IconStripSoft, Dots.DotX - IconCell / 2, Dots.DotY - IconCell / 2, GraphDotIcon, MainSprites);
    ApplyScale(1);
}

void DrawClockAndScore() {
    UseFont(MainFace, 4);
    ApplyColour(255, 255, 255, 1);
    DrawAlignedText(20, 20, "Time " + std::to_string((Dots.TimeLeft + 59) / 60), AlignStart, AlignStart);
    DrawAlignedText(Display.LogicalWidth - 20, 20, "Dots " + std::to_string(Game.CurrentScore), AlignEnd, AlignStart);
}

void PlayFrame() {
    BeginFrame(1);
    ResetDrawState();
    DrawBackdrop();
    DrawDot();
    DrawClockAndScore();
    const bool onDot = CursorInside(Dots.DotX - DotSize / 2, Dots.DotY - DotSize / 2, DotSize, DotSize) != 0;
    if (Clicked() && onDot) {
        Game.CurrentScore += 1;
        PlaySoundEffect(PopSound, 1, 1, 0);
        PlaceDot();
    }
    Dots.TimeLeft -= 1;
    if (Dots.TimeLeft <= 0) Dots.EndCode = 1;
    // Escape opens the pause menu while the game runs; its "Quit" ends the game.
    if (FinishFrame(Game.MouseControl) == PauseQuitGame) Dots.EndCode = PauseQuitGame;
}

void DrawStartScreen(int panelX, int panelW) {
    const int x = (Display.LogicalWidth - panelW) / 2;
    ApplyColour(255, 255, 255, 1);
    ApplyScale(0.8f);
    DrawImageAt(Assets.GameLogo, x, 180, 0);
    ApplyScale(1);
    UseFont(MainFace, 3);
    int y = 360;
    for (const std::string& line : Identity().AboutLines) {
        DrawAlignedText(x, y, line, AlignCentre, AlignStart);
        y += 32;
    }
    UseFont(MainFace, 5);
    if (!OnlineOn()) {
        // Above everything the panel draws, its detail box too.
        DrawAlignedText(panelX + panelW / 2, HiscoreDetailBoxTop() - HeadingGap, "Hiscores", AlignCentre, AlignEnd);
        DrawHiscorePanel(panelX, panelW, Game.CurrentGameMode, Game.CurrentLevel, Game.CurrentGameFlags, 1);
        return;
    }
    // With a score server, two headings: the local table and the world's, each a click away.
    const int headingY = HiscoreDetailBoxTop() - HeadingGap;
    const std::string labels[2] = {"Hiscores", "Online"};
    for (int i = 0; i < 2; ++i) {
        const int x = panelX + panelW * (2 * i + 1) / 4;
        const bool chosen = Dots.ShowOnline == (i == 1);
        ApplyColour(255, 255, 255, chosen ? 1.0f : 0.5f);
        DrawAlignedText(x, headingY, labels[i], AlignCentre, AlignEnd);
        const int w = TextWidthOf(labels[i]);
        if (CursorInside(x - w / 2, headingY - TextHeightOf(), w, TextHeightOf()) != 0 && Clicked()) {
            Dots.ShowOnline = i == 1;
        }
    }
    ApplyColour(255, 255, 255, 1);
    DrawHiscorePanel(panelX, panelW, Game.CurrentGameMode, Game.CurrentLevel, Game.CurrentGameFlags,
                     Dots.ShowOnline ? 0 : 1);
    if (Dots.ShowOnline) DrawOnlinePanel(panelX, panelW, Game.CurrentGameMode);
}

}  // namespace

GameIdentity PopTheDots() {
    GameIdentity game;
    game.WeekNumber = 42;
    game.TitleLine1 = "Pop the";
    game.TitleLine2 = "Dots";
    game.AboutLines = {"Click the dot, and it moves on.", "Pop as many as you can in ten seconds!", "",
                       "An example game on Quillon's framework:", "examples/pop_the_dots"};
    game.MouseControl = 1;
    game.ControlPlayers = 1;
    game.BadgeSlots = 0;
    return game;
}

void PlayDots() {
    Game.CurrentScore = 0;
    Game.CurrentBadges = 0;
    Game.CurrentBest = {};
    Dots.TimeLeft = GameFrames;
    Dots.EndCode = 0;
    PlaceDot();
    FadeTune(TuneFadeMillis);
    BeginGame();
    while (Dots.EndCode == 0) PlayFrame();
    EndGame(Dots.EndCode == PauseQuitGame);
    Dots.TuneDue = 1;
}

int DotsTitleFrame() {
    const int w = Display.LogicalWidth;
    const int h = Display.LogicalHeight;
    const int panelW = HiscorePanelWidth();
    if (Dots.TuneDue != 0) {
        PlayTune(TitleTune);
        Dots.TuneDue = 0;
    }
    BeginFrame(1);
    ResetDrawState();
    DrawBackdrop();
    DrawStartScreen(w - panelW - 5, panelW);
    UseFont(TitleFace, 6);
    const int startX = (w - panelW) / 2;
    const bool onStart = CursorInside(startX - 200, h - 240, 400, 80) != 0;
    ApplyColour(255, onStart ? 255 : 150, onStart ? 255 : 150, 1);
    DrawAlignedText(startX, h - 200, "Click to Start", AlignCentre, AlignCentre);
    const bool start = Clicked() && onStart;
    FinishFrame(1);
    if (start) {
        PlaySoundEffect(ClickSound, 1, 1, 0);
        PlayDots();
    }
    return EscapeLeavesTitle() ? 1 : 0;
}

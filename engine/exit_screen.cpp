#include "engine/exit_screen.h"

#include <algorithm>
#include <array>

#include "config/controls.h"
#include "core/log.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/exit_path.h"
#include "engine/frame.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace fw {

namespace {

constexpr int ReleaseRounds = 120;
constexpr int ReleaseSleep = 16;
constexpr int PressSleep = 1;
constexpr int BottomMargin = 8;

struct ThanksLine {
    int offset;
    RGB colour;
    const char* text;
};
constexpr RGB Cream{255, 255, 180};
constexpr RGB Peach{255, 210, 180};
constexpr RGB Ice{180, 255, 255};
constexpr std::array<ThanksLine, 8> ThanksLines{{
    {40, Cream, "Why not take the next few minutes to hop back to the site"},
    {80, Cream, "where you found this game, and leave a comment."},
    {130, Cream, "Good or bad, every little helps."},
    {180, Peach, "There are so many wonderful homebrew communities"},
    {220, Peach, "and developers out there, who bring you hundreds"},
    {260, Peach, "of free games, every month."},
    {320, Cream, "Give a little back."},
    {380, Ice, "Feedback is King"},
}};

bool AnyInputHeld() {
    if (DetectInput() > 0 || ButtonHeld(1) || ButtonHeld(2)) return true;
    if (KeyHeld(KeyF4) && (KeyHeld(KeyLeftAlt) || KeyHeld(KeyRightAlt))) return true;
    return CloseRequested();
}

void DrawThanks() {
    const int w = Display.LogicalWidth;
    const int h = Display.LogicalHeight;
    Cls();
    BeginFrame(1);
    DrawBackdrop();
    ApplyScale(1);
    DrawImageAt(Assets.FrameworkLogo, 256, 256, 0);
    DrawImageAt(Assets.SiteLogo, w - 256, 256, 0);
    // The lines keep their nominal places unless a line's ink would reach the next: then it moves down,
    // and if that takes the last one off the screen, all of them, the heading too, move up.
    TextFlow flow;
    UseFont(MainFace, 6);
    const int headingTop = flow.PlaceLine(h / 2 - TextHeightOf() / 2);
    UseFont(TitleFace, 5);
    std::array<int, ThanksLines.size()> tops{};
    for (size_t i = 0; i < ThanksLines.size(); ++i) tops[i] = flow.PlaceLine(h / 2 + ThanksLines[i].offset);
    const int lift = std::max(0, flow.bottom - (h - BottomMargin));
    UseFont(MainFace, 6);
    ApplyColour(Ice.r, Ice.g, Ice.b, 1);
    DrawAlignedText(w / 2, headingTop - lift, "Thanks for Playing", AlignCentre, AlignStart);
    UseFont(TitleFace, 5);
    for (size_t i = 0; i < ThanksLines.size(); ++i) {
        const ThanksLine& line = ThanksLines[i];
        ApplyColour(line.colour.r, line.colour.g, line.colour.b, 1);
        DrawAlignedText(40, tops[i] - lift, line.text, AlignStart, AlignStart);
    }
    Flip(-1);
}

// The input that led here must be let go first; a stuck key gives up after about two seconds.
void WaitForReleaseThenAPress() {
    for (int round = 0; round < ReleaseRounds; ++round) {
        const bool held = AnyInputHeld();
        WaitAndTakeInput(ReleaseSleep);
        if (!held) break;
    }
    while (!AnyInputHeld()) WaitAndTakeInput(PressSleep);
}

}  // namespace

void ExitScreen() {
    SetMouseVisible(true);
    // Saved before anything else, so nothing the player changed is lost; a failed save leaves
    // the old file whole, says so in the log and the exit goes on.
    SaveBeforeExit();
    LogLine("Closing Up");
    LogLine("");
    LogLine("Bye!");
    LogLine("");
    LogLine("Play again, soon!!");
    DrawThanks();
    // With no window to show the thanks in, nobody could answer them.
    if (DisplayOpen()) WaitForReleaseThenAPress();
    CloseDisplay();
    CloseLog();
    EndProgram();
}

}  // namespace fw

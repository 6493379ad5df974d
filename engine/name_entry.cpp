#include "engine/name_entry.h"

#include <algorithm>
#include <string>

#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/exit_path.h"
#include "engine/frame.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "scores/records.h"

namespace fw {

namespace {

constexpr int CursorPeriod = 600;
constexpr int NameMargin = 20;

bool ConfirmInputHeld() { return KeyHeld(KeyEscape) || KeyHeld(KeyEnter) || ScreenButtonHeld(1); }

// The key or button that ended the game must not also end the entry, nor the entry's the next
// screen.
void WaitForRelease() {
    while (ConfirmInputHeld()) WaitAndTakeInput(1);
}

void TakeTypedCharacter() {
    const int c = NextChar();
    // The file keeps one byte a character, so anything above 255 never reaches a name.
    if (c >= 32 && c <= 255) Hiscores.PlayerName += static_cast<char>(c);
}

void DrawNameEntry() {
    const int w = Display.LogicalWidth;
    const int h = Display.LogicalHeight;
    ApplyColour(0, 255, 0);
    SetTextFont(Assets.Fonts[6]);
    DrawAlignedText(w / 2, h / 2 - 100, "Enter Your Name", AlignCentre, AlignCentre);
    SetTextFont(Assets.Fonts[5]);
    const std::string cursor = Millis() % CursorPeriod < CursorPeriod / 2 ? "_" : " ";
    // A name too long for the screen scrolls: its end, where the typing is, stays in view.
    const int room = w - 2 * NameMargin - TextWidthOf("_");
    const std::string shown = TailToWidth(Hiscores.PlayerName, room);
    const int left = std::min(w / 2 - TextWidthOf(shown) / 2, w - NameMargin - TextWidthOf(shown + "_"));
    DrawAlignedText(left, h / 2, shown + cursor, AlignStart, AlignCentre);
}

}  // namespace

void EnterName() {
    ExitPath.NamingAGame = true;
    ClearInput();
    WaitForRelease();
    bool ended = false;
    while (!ended) {
        BeginFrame(1);
        DrawBackdrop();
        TakeTypedCharacter();
        if (KeyHits(KeyBackspace) > 0 && !Hiscores.PlayerName.empty()) Hiscores.PlayerName.pop_back();
        DrawNameEntry();
        ended = KeyHits(KeyEnter) > 0 || ScreenButtonHeld(1) || KeyHeld(KeyEscape);
        FinishFrame(1);
    }
    SeedRandom(Millis());
    WaitForRelease();
    ExitPath.NamingAGame = false;
}

}  // namespace fw

#include "engine/pause.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "config/controls.h"
#include "core/game_identity.h"
#include "engine/assets.h"
#include "engine/blend_kind.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "platform/keys.h"

namespace fw {

PauseMenuState Pause;

namespace {

constexpr int Players = 4;
constexpr uint32_t CloudSeed = 37171650;
constexpr int CloudBehindBox = 140;
constexpr int CloudTotal = 180;

constexpr int ItemPitch = 60;
constexpr int ItemInset = 10;      // from the box's left edge to an item's text
constexpr int HighlightShift = 20;  // the lit item's text moves right by this

struct MenuInput {
    std::array<int, 2> controls{};
    int controlCount = 0;
    std::array<int, 2> keys{};  // 0 for none
};
constexpr MenuInput UpInput{{ControlUp}, 1, {KeyUpArrow}};
constexpr MenuInput DownInput{{ControlDownDir}, 1, {KeyDownArrow}};
constexpr MenuInput SelectInput{{ControlButton1, ControlButton2}, 2, {KeySpace, KeyEnter}};

struct PauseItemText {
    const char* text;
    PauseResult result;
};
constexpr std::array<PauseItemText, 2> Items{{{"Continue", PauseContinued}, {"Quit", PauseQuitGame}}};

bool Held(const MenuInput& input) {
    for (int key : input.keys)
        if (key != 0 && KeyHeld(key)) return true;
    for (int player = 1; player <= Players; ++player)
        for (int k = 0; k < input.controlCount; ++k)
            if (ControlDown(input.controls[k], player)) return true;
    return false;
}

void WaitWhileEscapeHeld() {
    while (KeyHeld(KeyEscape)) WaitAndTakeInput(1);
}

float SinDegrees(float degrees) { return std::sin(degrees * std::numbers::pi_v<float> / 180.0f); }

void ApplySway() { ApplyScale(SinDegrees(Pause.phase) * 0.5f + 1.5f, SinDegrees(1.3f * Pause.phase) * 0.5f + 1.5f); }

void DrawCloud(int first, int last) {
    const std::string title = WindowTitle();
    for (int i = first; i <= last; ++i) {
        ApplyRotation(Pause.spin + 2 * i);
        const int blue = RandInt(1, 5) * 50;
        const int green = RandInt(1, 5) * 50;
        const int red = RandInt(1, 5) * 50;
        ApplyColour(red, green, blue, 0.4f);
        const int y = RandInt(0, Display.LogicalHeight);
        const int x = RandInt(0, Display.LogicalWidth);
        DrawAlignedText(x, y, title, AlignCentre, AlignCentre);
    }
}

// An item answers the pointer over its row of the box, and over its text where that is wider.
int ItemUnderPointer() {
    const int left = int(Display.LogicalWidth * 0.1);
    const int top = int(Display.LogicalHeight * 0.375);
    for (int item = PauseContinue; item <= PauseQuit; ++item) {
        const int textRight = ItemInset + HighlightShift + TextWidthOf(Items[item].text);
        const int width = std::max(Display.LogicalWidth / 6, textRight);
        if (CursorInside(left, top + ItemPitch * (item + 1), width, ItemPitch)) return item;
    }
    return -1;
}

void ReadMenuInputs() {
    const bool up = Held(UpInput);
    const bool down = Held(DownInput);
    if (up && Pause.latch == 0) {
        Pause.cursor -= 1;
        Pause.latch = 1;
    }
    if (down && Pause.latch == 0) {
        Pause.cursor += 1;
        Pause.latch = 1;
    }
    // A pointer at rest leaves the highlight where the keys put it.
    const bool moved = Frame.CursorX != Frame.CursorPrevX || Frame.CursorY != Frame.CursorPrevY;
    const int pointed = ItemUnderPointer();
    if (moved && pointed >= 0) Pause.cursor = pointed;
    // The left button is a menu input too: a shot still held when the menu opened clicks nothing.
    if (pointed >= 0 && Frame.ClickLeft > 0 && Pause.latch == 0) {
        Pause.cursor = pointed;
        Pause.latch = 1;
        Pause.result = Items[pointed].result;
    }
    if (!up && !down && !Held(SelectInput) && !ScreenButtonHeld(1)) Pause.latch = 0;
}

void DrawItems() {
    int y = int(Display.LogicalHeight * 0.375);
    SetTextFont(Assets.Fonts[7]);
    if (Pause.cursor < 0) Pause.cursor = PauseQuit;
    Pause.highlighted = -1;
    for (int item = PauseContinue; item <= PauseQuit; ++item) {
        y += ItemPitch;
        int offset = 0;
        ApplyColour(255, 255, 255);
        if (Pause.cursor == item) {
            ApplyColour(255, 255, 0);
            offset = HighlightShift;
            Pause.highlighted = item;
            if (Held(SelectInput) && Pause.latch == 0) {
                Pause.latch = 1;
                Pause.result = Items[item].result;
            }
        }
        DrawAlignedText(int(Display.LogicalWidth * 0.1 + offset + ItemInset), y, Items[item].text, AlignStart, AlignStart);
    }
    // A step down from "Quit" shows no highlight for one frame before it lands on "Continue".
    if (Pause.cursor > PauseQuit) Pause.cursor = PauseContinue;
}

void MenuFrame() {
    const int w = Display.LogicalWidth;
    const int h = Display.LogicalHeight;
    BeginFrame(1);
    ResetDrawState();
    SetBlendKind(1);
    Pause.phase += 0.4f;
    ApplySway();
    Pause.spin += 0.1f;
    ApplyRotation(Pause.spin);
    SetTextFont(Assets.Fonts[7]);
    // The picture is as large as it was in display pixels, whatever pixels the screen has.
    const DrawScale sway = GetDrawScale();
    ApplyScale(sway.x * Pause.PictureScale, sway.y * Pause.PictureScale);
    DrawImageAt(Pause.Picture, w / 2, h / 2, 0);
    ApplyScale(sway.x, sway.y);
    // The same cloud on every frame.
    SeedRandom(CloudSeed);
    DrawCloud(1, CloudBehindBox);
    ApplyRotation(0);
    ApplyScale(1);
    ApplyColour(0, 0, 0, 0.5f);
    DrawRect(w * 0.1f, h * 0.375f, w / 6, h / 4);
    ReadMenuInputs();
    DrawItems();
    ApplySway();
    DrawCloud(CloudBehindBox + 1, CloudTotal);
    FinishFrame(1);
    if (KeyHeld(KeyEscape)) Pause.result = Pause.cursor == PauseQuit ? PauseQuitGame : PauseContinued;
}

}  // namespace

PauseResult PauseMenu() {
    Pause = {};
    // The Escape press that opened the menu must not close it.
    WaitWhileEscapeHeld();
    const PictureSize shown = BackBufferSize();
    Pause.Picture = CreateBlankImage(shown.width, shown.height);
    CopyScreenToImage(Pause.Picture, 0, 0);
    Pause.PictureScale = shown.width > 0 ? static_cast<float>(Display.DisplayWidth) / static_cast<float>(shown.width)
                                         : 1.0f;
    while (Pause.result == NotPaused) MenuFrame();
    // The game's randomness after a pause must not depend on the menu's fixed seed.
    SeedRandom(Millis());
    WaitWhileEscapeHeld();
    // The Escape presses the menu answered are spent, or the next presenting cycle reopens it.
    KeyHits(KeyEscape);
    Frame.PauseDue = 0;
    const PauseResult result = Pause.result;
    Pause.Picture.reset();
    return result;
}

}  // namespace fw

#include "engine/frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "config/controls.h"
#include "config/settings.h"
#include "core/icons.h"
#include "core/messages.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/exit_path.h"
#include "online/online.h"
#include "engine/exit_screen.h"
#include "engine/pause.h"
#include "engine/screenshot.h"
#include "engine/settings_menu.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "scores/records.h"
#include "sound/music.h"

namespace fw {

FrameCycleState Frame;

namespace {

constexpr int32_t MessageCycles = 180;
constexpr int32_t MessageHighlightCycles = 60;
constexpr int32_t MessageSpacing = 14;
constexpr int32_t MessageBottom = 16;
constexpr double CycleMillis = 1000.0 / 60.0;
constexpr float OverlayScale = 1.5f;
constexpr int OverlayMargin = 2;
constexpr float OverlayBackingAlpha = 0.8f;

// Milliseconds since a stored clock reading; the difference stays right across the 32-bit wrap.
uint32_t MillisSince(int32_t start) { return Millis() - static_cast<uint32_t>(start); }

int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

PauseResult RunPauseMenu() {
    Frame.PlayState = GamePaused;
    const uint32_t pausedAt = Millis();
    const PauseResult result = PauseMenu();
    Frame.PlayState = GamePlaying;
    Frame.GameStartMillis += static_cast<int32_t>(Millis() - pausedAt);
    return result;
}

struct OverlayLine {
    int font;  // Fonts entry
    int y;     // nominal top, at scale 1.5
    std::string text;
};

// Over whatever the screen shows, on a translucent dark backing; a line whose ink would reach the
// line above it at the nominal places (a tall font on a small display) moves down.
void DrawDebugOverlay() {
    auto budget = [](int kind) {
        return std::to_string(Draw.DrawnCount[kind]) + "/" + std::to_string(Draw.DrawLimit[kind]);
    };
    std::array<OverlayLine, 7> lines{{
        {1, 2, std::to_string(Frame.Fps)},
        {2, 40, "Collection : " + std::to_string(Frame.LastCollection)},
        {2, 60, "Used Memory : " + std::to_string(MemoryInUse())},
        {2, 80, "Drawn Images : " + budget(MainSprites)},
        {2, 100, "Drawn Glow : " + budget(GlowSprites)},
        {2, 120, "Drawn Particles : " + budget(Particles)},
        {2, 150, "Hit " + HotKeyName(KeyF12) + " to remove this"},
    }};
    TextFlow flow;
    int right = 0;
    int bottom = 0;
    for (OverlayLine& line : lines) {
        SetTextFont(Assets.Fonts[line.font]);
        line.y = flow.PlaceLine(line.y, OverlayScale);
        right = std::max(right, static_cast<int>(std::ceil(TextWidthOf(line.text) * OverlayScale)));
        bottom = std::max(bottom, line.y + static_cast<int>(std::ceil(TextHeightOf() * OverlayScale)));
    }
    ResetDrawState();
    ApplyColour(0, 0, 0, OverlayBackingAlpha);
    DrawRect(0, 0, static_cast<float>(right + 2 * OverlayMargin), static_cast<float>(bottom + OverlayMargin));
    SetColor(255, 255, 255);
    SetAlpha(1);
    SetDrawScale(OverlayScale, OverlayScale);
    for (const OverlayLine& line : lines) {
        SetTextFont(Assets.Fonts[line.font]);
        DrawAlignedText(OverlayMargin, line.y, line.text, AlignStart, AlignStart);
    }
}

void DrawPointer() {
    SetColor(255, 255, 255);
    DrawImageAt(Assets.IconStripSoft, LogicalPointerX() + 12, LogicalPointerY() + 12, PointerIcon);
}

// Sleeps in whole milliseconds until 1000/60 - 2 ms have passed, so a cycle lasts at least 15 ms.
void Pace() {
    do {
        Sleep(1);
    } while (static_cast<double>(MillisSince(Frame.FrameStartMillis)) < CycleMillis - 2);
}

// The bottom line sits 16 units up and each newer one 14 above it; higher only where its ink would
// leave the screen or reach the line below (a tall font on a small display).
void DrawMessageLines() {
    SetDrawScale(1, 1);
    SetTextFont(Assets.Fonts[3]);
    const TextInkBox ink = LineInk();
    const int spacing = std::max(MessageSpacing, ink.bottom - ink.top + 1);
    int y = Display.LogicalHeight - std::max(MessageBottom, ink.bottom);
    for (auto line = Messages.MessageList.begin(); line != Messages.MessageList.end();) {
        line->tick += 1;
        const bool fresh = line->tick < MessageHighlightCycles;
        if (fresh) {
            SetColor(255, 255, 0);
        } else {
            SetColor(0, 0, 0);
        }
        SetAlpha(0.7f);
        DrawRect(0, static_cast<float>(y), static_cast<float>(TextWidthOf(line->txt)),
                 static_cast<float>(TextHeightOf()));
        if (fresh) {
            SetColor(0, 0, 0);
        } else {
            SetColor(255, 255, 255);
        }
        SetAlpha(1);
        DrawTextAt(line->txt, 0, static_cast<float>(y));
        y -= spacing;
        if (line->tick >= MessageCycles) {
            line = Messages.MessageList.erase(line);
        } else {
            ++line;
        }
    }
}

// Integer divisions on purpose: the smoothing settles below the true rate.
void MeasureFrameRate() {
    Frame.FrameMillis = static_cast<int32_t>(MillisSince(Frame.FrameStartMillis));
    const int32_t rate = 1000 / std::max<int32_t>(Frame.FrameMillis, 1);
    Frame.FpsSmoothed = (rate + 2 * Frame.FpsSmoothed) / 3;
    Frame.Fps = Frame.FpsSmoothed;
    Frame.FrameStartMillis = static_cast<int32_t>(Millis());
}

// Another holder of the files (another tab of the page) saved: its games join the table shown.
void TakeInGamesSavedElsewhere() {
    if (!StoredFilesChangedElsewhere() || Hiscores.FileState == HiscoreFileState::NotRead) return;
    LoadHiscores();
}

bool ExitRequested() {
    if (KeyHeld(KeyF4) && (KeyHeld(KeyLeftAlt) || KeyHeld(KeyRightAlt))) return true;
    return CloseRequested();
}

}  // namespace

void SampleInput() {
    PollInput();
    Frame.CursorPrevX = Frame.CursorX;
    Frame.CursorPrevY = Frame.CursorY;
    Frame.CursorX = static_cast<int32_t>(std::trunc(LogicalPointerX()));
    Frame.CursorY = static_cast<int32_t>(std::trunc(LogicalPointerY()));
    Frame.ClickLeft = ButtonHits(1);
    Frame.ClickRight = ButtonHits(2);
    HandPointerToPanel();
}

void WaitAndTakeInput(int ms) {
    Sleep(ms);
    PollInput();
    CheckQuitSignal();
}

void TakeTheWayOutAsked() {
    // A lost Wayland display reaches the program as a quit, which this ends on at once.
    PollInput();
    CheckQuitSignal();
    if (ExitRequested()) ExitScreen();
}

bool PresentingCycle() { return Settings[SlowSystem] == 0 || Frame.FrameParity == 0; }

PauseResult FinishFrame(int showPointer) {
    const bool presenting = PresentingCycle();
    PauseResult pauseResult = NotPaused;
    if (KeyHits(KeyTab) != 0) {
        Frame.SettingsPanelOpen = 1 - Frame.SettingsPanelOpen;
        SaveSettings();
    }
    if (Frame.FrameParity == 1) Frame.LastCollection = ClampToInt32(ReclaimMemory());
    // A tap read on a skipped cycle is up again by the presenting one; it still counts there.
    if (KeyHits(KeyEscape) != 0) Frame.PauseDue = 1;
    // Before any overlay, so the screenshot and the pause menu's picture hold the screen alone.
    if (presenting) {
        Frame.ScreenshotsDue += KeyHits(KeyF11);
        if (Frame.ScreenshotsDue > 0) {
            Frame.ScreenshotsDue -= 1;
            TakeScreenshot();
        }
        const bool pause = KeyHeld(KeyEscape) || Frame.PauseDue == 1;
        Frame.PauseDue = 0;
        if (pause && Frame.PlayState == GamePlaying) pauseResult = RunPauseMenu();
    }
    SettingsPanelStep();
    // After the panel, so a moved Music slider is heard in the same frame.
    UpdateTune();
    ResetDrawState();
    SetDrawScale(1.5, 1.5);
    SetTextFont(Assets.Fonts[1]);
    if (KeyHits(KeyF12) != 0) Frame.DebugOverlay = 1 - Frame.DebugOverlay;
    if (Frame.DebugOverlay == 1) DrawDebugOverlay();
    if (showPointer == 1 || Frame.SettingsPanelOpen == 1) DrawPointer();
    // A skipped cycle's frame is not drawn at all where the next one clears the screen: drawing it
    // would cost a slow machine most of what skipping saves, and leave the software renderer's
    // back buffer holding a frame other than the last one shown.
    DrawWhileWaiting(presenting);
    Pace();
    DrawWhileWaiting(true);
    DrawMessageLines();
    if (presenting) Flip(0);
    // After the wait and the flip, so what the next frame reads is as fresh as it can be.
    SampleInput();
    KeepTextLegible();
    RefreshJoysticks();
    MeasureFrameRate();
    PumpOnline();
    TakeInGamesSavedElsewhere();
    Frame.FrameParity = 1 - Frame.FrameParity;
    CheckQuitSignal();
    if (ExitRequested()) ExitScreen();
    return pauseResult;
}

}  // namespace fw

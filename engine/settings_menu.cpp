/*
 * Draws and runs a settings panel that slides down over the top of the screen. It shows display
 * choices on the left, up to four players' binding grids in the middle, and audio, volumes and
 * joysticks on the right. HandPointerToPanel moves the frame's clicks into Panel while the pointer
 * is over the panel or still dragging from it. SettingsPanelStep hands those clicks back to Frame,
 * slides the panel, lays out its rows for the current font and draws the columns. Widgets write
 * Settings and Bindings as they are drawn. Panel.Bottom, set while drawing, is what the next
 * HandPointerToPanel tests.
 */
#include "engine/settings_menu.h"

#include <algorithm>
#include <array>
#include <utility>

#include "config/controls.h"
#include "config/settings.h"
#include "core/game_values.h"
#include "core/icons.h"
#include "core/text.h"
#include "engine/assets.h"
#include "engine/blend_kind.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace fw {

SettingsPanelState Panel;

namespace {

// This equals minus the panel's height, so the panel sits wholly above the screen. Opening from
// here takes ten 32-unit steps and ends at 20; closing from 20 takes ten steps back to exactly
// -300.
constexpr int HiddenY = -300;
constexpr int SlideStep = 32;
constexpr int LeftX = 20;
// The right column starts this far left of the screen's right edge.
constexpr int RightColumnInset = 280;
constexpr int ChoiceLabels = 6;
constexpr int GridPlayers = 4;
// Player p's bindings are the slots from (p - 1) * 20 onward.
constexpr int ControlsPerPlayer = 20;

// The panel is nominally 300 units high, its labels 16 apart beside 32-unit icons.
constexpr int PanelHeight = 300;
constexpr int LabelLine = 16;
constexpr int IconSide = 32;
constexpr int SliderHeight = 24;
constexpr int SliderLabel = 20;  // from a slider's top to its label's
constexpr int JoystickLine = 15;
constexpr int ContentMargin = 4;  // kept between the last line and the panel's bottom edge

// Where the panel's rows go, relative to PanelY. The nominal places hold wherever the ink of the
// texts stays clear of what is above it; a taller font (a small display needs one to stay
// legible) moves each row down as far as the rows above it grew, and the panel grows to hold them.
struct PanelLayout {
    int graphics = 0;
    int fullscreen = 0;
    int resolution = 0;
    int resolutionRow = 0;  // the height that answers for the resolution: nominally 70
    int modeText = 0;
    int verdict = 0;
    int slowSystem = 0;
    int gfxEngine = 0;
    int apply = 0;
    int audio = 0;
    int restartNote = 0;
    // The tops of the three volume sliders.
    std::array<int, 3> sliders{};
    int joysticks = 0;
    // The spacing of joystick names: 15, or a line's ink height if that is more.
    int joystickLine = 0;
    int extra = 0;  // how much higher than nominal the panel is
};

// The centres of a label's two lines from the icon's middle: 16 apart, or as far as keeps their
// ink apart.
int LabelSpread() {
    const TextInkBox ink = LineInk();
    return std::max(LabelLine, ink.bottom - ink.top + 1);
}

// An option button's reach from its y: the icon and the ink of its one or two lines of label.
struct Reach {
    int top = 0;
    int bottom = 0;
};
// The first line's top puts the midpoint of the label's lines on the icon's centre at 16; a single
// line has a spread of 0. The reach starts at the icon's top unless ink rises above it, and ends
// at 32 unless the last line's ink runs lower.
Reach OptionReach(bool twoLines) {
    const TextInkBox ink = LineInk();
    const int spread = twoLines ? LabelSpread() : 0;
    const int firstTop = IconSide / 2 - spread / 2 - TextHeightOf() / 2;
    const int lastTop = firstTop + spread;
    return {std::min(0, firstTop + ink.top), std::max(IconSide, lastTop + ink.bottom + 1)};
}

int PlaceOption(TextFlow& flow, int y, bool twoLines) {
    const Reach reach = OptionReach(twoLines);
    // The flow places the reach's top; subtracting reach.top turns that back into the button's own
    // y.
    return flow.Place(y + reach.top, reach.bottom - reach.top) - reach.top;
}

// With Fonts[2] set.
PanelLayout LayOutPanel() {
    const int h = TextHeightOf();
    const TextInkBox ink = LineInk();
    PanelLayout at;
    // Each column has its own flow, and rows are placed top to bottom, since each row can be
    // pushed down by those placed before it in its column.
    TextFlow left;
    at.graphics = left.PlaceLine(4);
    at.fullscreen = PlaceOption(left, 30, false);
    at.resolution = PlaceOption(left, 70, false);
    at.modeText = left.PlaceLine(108);
    at.verdict = left.PlaceLine(128);
    // From the row's top to 12 units into the verdict, however far those moved down.
    at.resolutionRow = at.verdict + 12 - at.resolution;
    at.slowSystem = PlaceOption(left, 146, true);
    at.gfxEngine = PlaceOption(left, 184, true);
    // "Apply" is a button: its box, a text's height and a margin, is what must stay clear.
    at.apply = left.Place(258, h + 4) + 2;
    TextFlow right;
    at.audio = PlaceOption(right, 20, true);
    at.restartNote = right.PlaceLine(50);
    const int sliderReach = std::max(SliderHeight, SliderLabel + ink.bottom + 1);
    for (size_t i = 0; i < at.sliders.size(); ++i) at.sliders[i] = right.Place(70 + 50 * static_cast<int>(i), sliderReach);
    at.joystickLine = std::max(JoystickLine, ink.bottom - ink.top + 1);
    at.joysticks = right.PlaceLine(230);
    // The top of the last joystick name. With no joysticks, nothing reaches below the other rows.
    const int lastJoystick = at.joysticks + (Joysticks.JoystickCount - 1) * at.joystickLine;
    const int joysticksEnd = Joysticks.JoystickCount > 0 ? lastJoystick + ink.bottom + 1 : 0;
    const int contentEnd = std::max({left.bottom, right.bottom, joysticksEnd});
    // The bottom 2 units are the green edge, so content must end by 298 less the margin. Content
    // ending at 300 gives an extra of 6, making the panel 306 high.
    at.extra = std::max(0, contentEnd + ContentMargin - (PanelHeight - 2));
    return at;
}

struct GridOrigin {
    int x = 0;
    int y = 0;
};
// Players 1 and 2 are stacked on the left and players 3 and 4 on the right, all relative to
// PanelY.
constexpr std::array<GridOrigin, GridPlayers> GridOrigins{{{250, 10}, {250, 160}, {650, 10}, {650, 160}}};

struct GridButton {
    int control = 0;
    int dx = 0;
    int dy = 0;
    RGB colour;
};
// A direction pad at the left of each block, with four buttons in a diamond to its right.
constexpr std::array<GridButton, 8> GridButtons{{
    {ControlUp, 50, 0, {80, 255, 80}},
    {ControlLeft, 0, 50, {80, 255, 80}},
    {ControlRight, 100, 50, {80, 255, 80}},
    {ControlDownDir, 50, 50, {80, 255, 80}},
    {ControlButton4, 190, 0, {255, 255, 80}},
    {ControlButton3, 155, 30, {80, 80, 255}},
    {ControlButton2, 225, 30, {255, 80, 80}},
    {ControlButton1, 190, 60, {80, 255, 80}},
}};

void SlidePanel() {
    if (Frame.SettingsPanelOpen == 1 && Panel.PanelY < 0) Panel.PanelY += SlideStep;
    if (Frame.SettingsPanelOpen == 0 && Panel.PanelY > HiddenY) Panel.PanelY -= SlideStep;
}

// Draws three layers: a dark one with blend kind 2, a lighter one leaving 2 units uncovered, then
// the green edge in those 2 units.
void DrawPanelBackground(int extra) {
    const int w = Display.LogicalWidth;
    const int bottom = Panel.PanelY + PanelHeight + extra;
    // Kept for HandPointerToPanel, which tests the pointer against the bottom drawn last.
    Panel.Bottom = bottom;
    ResetDrawState();
    SetBlendKind(2);
    ApplyColour(40, 40, 40, 0.8f);
    DrawRect(0, 0, w, bottom);
    SetBlendKind(1);
    ApplyColour(80, 80, 80, 0.4f);
    DrawRect(0, 0, w, bottom - 2);
    ApplyColour(180, 255, 180, 1);
    DrawRect(0, bottom - 2, w, 2);
    // The panel must show even when the screen behind it used up the sprite budget.
    Draw.DrawnCount[MainSprites] = 0;
    Draw.DrawnCount[GlowSprites] = 0;
}

void ChooseMode(int choice) {
    Settings[ResolutionChoice] = choice;
    Settings[ScreenWidth] = Display.ModeWidths[choice];
    Settings[ScreenHeight] = Display.ModeHeights[choice];
}

void StepResolution() {
    // Modes are counted from index 1, so at most size - 1 entries are usable.
    const int count = std::min<int>(Display.ModeCount, Display.ModeWidths.size() - 1);
    if (count < 1) return;
    if (KeyHits(KeyRightArrow) || KeyHits(KeyUpArrow) || Frame.ClickLeft) {
        // Steps wrap. With 5 modes, 5 + 1 goes to 1, and a saved choice outside 1 to 5 also goes
        // to 1.
        const int next = Settings[ResolutionChoice] + 1;
        ChooseMode(next > count || next < 1 ? 1 : next);
        Panel.DisplayEdited = 1;
    }
    if (KeyHits(KeyLeftArrow) || KeyHits(KeyDownArrow) || Frame.ClickRight) {
        const int next = Settings[ResolutionChoice] - 1;
        // Stepping down from 1 goes to the last mode, 5; a choice outside the range goes there
        // too.
        ChooseMode(next < 1 || next > count ? count : next);
        Panel.DisplayEdited = 1;
    }
}

// The display in use while the command line chose it and the player has not changed it here; the
// saved settings otherwise.
bool ShowsDisplayInUse() {
    return Display.ChosenForThisRun == 1 && Panel.DisplayEdited == 0;
}

// Only the full-screen and engine choices can show the display in use, and the engine choice only
// once AppliedEngine is 0 or more.
int ShownSetting(int index) {
    if (index == Fullscreen && ShowsDisplayInUse()) return Display.FullscreenInUse;
    if (index == GfxEngine && ShowsDisplayInUse() && Display.AppliedEngine >= 0) return Display.AppliedEngine;
    return Settings[index];
}

// Full screen chosen here takes the desktop's own size; the stepper may still pick another.
void ChoseFullscreen() {
    // This runs after OptionButton has already changed Settings[Fullscreen], so the desktop size
    // is taken only when the click turned full screen on.
    Panel.DisplayEdited = 1;
    if (Settings[Fullscreen] != 1) return;
    const GraphicsMode desktop = DesktopFit();
    // When no desktop size is known, the saved size is kept.
    if (desktop.width <= 0) return;
    Settings[ScreenWidth] = desktop.width;
    Settings[ScreenHeight] = desktop.height;
    // If no mode matches the desktop, ResolutionChoice keeps its old value. The stepper then
    // resumes from there, though the size shown is the desktop's.
    for (int i = 1; i <= Display.ModeCount && i < int(Display.ModeWidths.size()); ++i) {
        if (Display.ModeWidths[i] != desktop.width || Display.ModeHeights[i] != desktop.height) continue;
        Settings[ResolutionChoice] = i;
    }
}

void DrawResolutionVerdict(const PanelLayout& at) {
    const int y = Panel.PanelY;
    const bool inUse = ShowsDisplayInUse();
    const int width = inUse ? Display.DisplayWidth : Settings[ScreenWidth];
    const int height = inUse ? Display.DisplayHeight : Settings[ScreenHeight];
    ApplyScale(1);
    DrawTextAt(std::to_string(width) + "x" + std::to_string(height), LeftX, y + at.modeText);
    // A height of 1080 reads as bigger, 900 to 960 as native, and anything below 900 as small.
    if (height < 900) {
        ApplyColour(255, 180, 80);
        DrawTextAt("Small (Bit blurry)", 80, y + at.verdict);
    } else if (height <= 960) {
        ApplyColour(255, 255, 80);
        DrawTextAt("Native (Crisp, Clear)", 80, y + at.verdict);
    } else {
        ApplyColour(180, 255, 80);
        DrawTextAt("Bigger! (High-Definition!)", 80, y + at.verdict);
    }
    // Resets the colour to green for the rows drawn after this one.
    ApplyColour(80, 255, 80);
}

void ApplyButton(const PanelLayout& at) {
    const int y = Panel.PanelY + at.apply;
    ApplyScale(1);
    ApplyColour(0, 120, 0, 0.5f);
    const int w = TextWidthOf("Apply") + 4;
    const int h = TextHeightOf() + 4;
    // The box reaches 2 units beyond the text on each side, the text being drawn at LeftX, 20.
    if (CursorInside(18, y - 2, w, h)) {
        DrawRect(18, y - 2, w, h);
        if (Frame.ClickLeft) {
            // The click is spent here, so no widget drawn later in the same frame also takes it.
            // The settings are saved before the display is applied from them.
            Frame.ClickLeft = 0;
            Frame.SettingsPanelOpen = 0;
            Display.CommandLineKept = ShowsDisplayInUse() ? 1 : 0;
            SaveSettings();
            ApplyDisplaySettings();
        }
    }
    ApplyColour(80, 255, 80, 1);
    DrawTextAt("Apply", LeftX, y);
}

void SlowSystemButton(const PanelLayout& at) {
    OptionButton(SlowSystem, LeftX, at.slowSystem, ThreeBarsIcon, "Draw all Frames|Decent System", "Frameskip|Slow System");
}

void DrawGraphicsColumn(const PanelLayout& at) {
    ApplyColour(80, 255, 80, 1);
    DrawTextAt("Graphics", LeftX, Panel.PanelY + at.graphics);
    // When DisplayChoicesApply is false, only the title and the frame-skip choice are shown.
    if (!DisplayChoicesApply()) return SlowSystemButton(at);
    if (OptionButton(Fullscreen, LeftX, at.fullscreen, WindowIcon, "Windowed", "Fullscreen") && Frame.ClickLeft) {
        ChoseFullscreen();
    }
    const int overRow = OptionButton(Widescreen, LeftX, at.resolution, SquareScreenIcon, "Resolution");
    // The stepper answers over the button, or anywhere in the 200-wide row down to the verdict.
    if (overRow || CursorInside(LeftX, Panel.PanelY + at.resolution, 200, at.resolutionRow)) StepResolution();
    DrawResolutionVerdict(at);
    SlowSystemButton(at);
    if (OptionButton(GfxEngine, LeftX, at.gfxEngine, ThreeBarsIcon, EngineLabel(0, "OpenGL|Optimum"),
                     EngineLabel(1, "DirectX 9|Alternative"), EngineLabel(2, "DirectX 7|Backup")) &&
        Frame.ClickLeft) {
        Panel.DisplayEdited = 1;
    }
    ApplyButton(at);
}

void DrawControlGrid() {
    // Draws at most four grids; a player count below zero draws none.
    const int players = std::clamp<int>(Game.ControlPlayers, 0, GridPlayers);
    for (int p = 1; p <= players; ++p) {
        const int bx = GridOrigins[p - 1].x;
        const int by = Panel.PanelY + GridOrigins[p - 1].y;
        const int s = (p - 1) * ControlsPerPlayer;
        for (const GridButton& button : GridButtons) {
            ApplyColour(button.colour.r, button.colour.g, button.colour.b);
            // Player 2's Up, for example, uses slot 20 + ControlUp.
            BindingButton(s + button.control, bx + button.dx, by + button.dy);
        }
    }
}

// Volumes near either end snap to it, so silence and full volume are easy to hit.
int SnapVolume(int value) {
    // 5 gives 0 and 95 gives 100; values from 6 to 94 are kept.
    if (value < 6) return 0;
    if (value > 94) return 100;
    return value;
}

void DrawJoystickLines(int x, const PanelLayout& at) {
    for (int j = 1; j <= Joysticks.JoystickCount; ++j) {
        // JoyNames and JoyEnabled count from 1, while JoyButtonHeld counts devices from 0.
        const int y = Panel.PanelY + at.joysticks + (j - 1) * at.joystickLine;
        // A long device name is cut to the column, so it stays on the screen.
        const std::string name = CutToWidth(Joysticks.JoyNames[j], Display.LogicalWidth - x - LeftX);
        const float alpha = Joysticks.JoyEnabled[j] ? 1.0f : 0.2f;
        // A device is drawn yellow while its first button is held, and faint when it is disabled.
        if (JoyButtonHeld(j - 1, 0))
            ApplyColour(255, 255, 80, alpha);
        else
            ApplyColour(80, 255, 80, alpha);
        DrawTextAt(name, x, y);
        // The hit row is one unit shorter than the spacing, so neighbouring names never share a
        // point. A click toggles the device between 0 and 1 and is spent.
        if (CursorInside(x, y, TextWidthOf(name), at.joystickLine - 1) && Frame.ClickLeft) {
            Frame.ClickLeft = 0;
            Joysticks.JoyEnabled[j] = 1 - Joysticks.JoyEnabled[j];
        }
    }
    // Restores full opacity for whatever draws next.
    SetAlpha(1);
}

void DrawAudioColumn(const PanelLayout& at) {
    const int x = Display.LogicalWidth - RightColumnInset;
    const int y = Panel.PanelY;
    if (DisplayChoicesApply()) {
        OptionButton(AudioBackend, x, at.audio, FirstSpeakerIcon, "AUDIO");
        ApplyScale(1);
        ApplyColour(255, 180, 180);
        DrawTextAt("Changes require a Restart", x, y + at.restartNote);
    }
    // Volumes are drawn and written every frame, whether or not display choices apply.
    Settings[MasterVolume] = SnapVolume(VolumeSlider(Settings[MasterVolume], x, y + at.sliders[0], "Master Volume"));
    Settings[SoundVolume] = SnapVolume(VolumeSlider(Settings[SoundVolume], x, y + at.sliders[1], "Sounds"));
    Settings[MusicVolume] = SnapVolume(VolumeSlider(Settings[MusicVolume], x, y + at.sliders[2], "Music"));
    DrawJoystickLines(x, at);
}

// 0 (unbound) and 9 to 254 show the key icon; 1 to 8 and 255 to 299 have no icon. From 300 on, the
// remainder by 50 decides: 0 to 11 axis, 20 to 29 hat, 30 to 49 button, 12 to 19 none. For
// example, 337 leaves 37, a button.
int BindingIcon(int code) {
    if (code == 0 || (code >= 9 && code <= 254)) return KeyIcon;
    if (code < 300) return -1;
    const int offset = code % 50;
    if (offset < 12) return AxisIcon;
    if (offset >= 20 && offset <= 29) return HatIcon;
    if (offset >= 30) return ButtonIcon;
    return -1;
}

void DrawBindingName(int code, int x, int y) {
    ApplyScale(1);
    if (code == 0) {
        DrawAlignedText(x + 24, y + 24, "?!", AlignCentre, AlignCentre);
        return;
    }
    // Sticks and hats name a direction, drawn at the corner so it reads beside the arrow icon.
    const bool direction = code >= 300 && code % 50 < 30;
    // Remainders 12 to 19 never reach this point, since BindingButton draws nothing for them.
    if (direction)
        DrawAlignedText(x, y, InputName(code), AlignCentre, AlignCentre);
    else
        DrawAlignedText(x + 24, y + 24, InputName(code), AlignCentre, AlignCentre);
}

}  // namespace

void HandPointerToPanel() {
    // Bottom is 0 while the panel is hidden, so then only a press still held from the panel keeps
    // the pointer. This lets a drag begun on a slider go on below the panel.
    const bool over = Panel.Bottom > 0 && Frame.CursorY < Panel.Bottom;
    const bool stillPressed = Panel.OwnsPointer == 1 && (ButtonHeld(1) || ButtonHeld(2));
    Panel.OwnsPointer = over || stillPressed ? 1 : 0;
    // exchange moves each click into Panel and clears Frame's copy, so the screen behind sees no
    // click the panel owns.
    Panel.ClickLeft = Panel.OwnsPointer == 1 ? std::exchange(Frame.ClickLeft, 0) : 0;
    Panel.ClickRight = Panel.OwnsPointer == 1 ? std::exchange(Frame.ClickRight, 0) : 0;
}

void SettingsPanelStep() {
    // The panel reads the clicks the frame's sample handed it, never the screen's.
    Frame.ClickLeft = Panel.ClickLeft;
    Frame.ClickRight = Panel.ClickRight;
    SlidePanel();
    // A hidden panel sets Bottom to 0, so the next HandPointerToPanel claims nothing by position.
    if (Panel.PanelY <= HiddenY) {
        Panel.Bottom = 0;
        return;
    }
    // Stepping is 1 while the panel draws, and afterwards it is restored to its earlier value
    // rather than cleared.
    const int32_t outer = std::exchange(Panel.Stepping, 1);
    // LayOutPanel measures text with the font set here.
    SetTextFont(Assets.Fonts[2]);
    const PanelLayout at = LayOutPanel();
    DrawPanelBackground(at.extra);
    DrawGraphicsColumn(at);
    if (Game.MouseControl == 0) DrawControlGrid();
    DrawAudioColumn(at);
    Panel.Stepping = outer;
}

// Draws one choice as icon iconBase + value with its label. When the pointer is over it, the icon
// glows and a click advances the setting.
int OptionButton(int index, int x, int y, int iconBase, const std::string& label0, const std::string& label1,
                 const std::string& label2, const std::string& label3, const std::string& label4,
                 const std::string& label5) {
    std::array<std::string, ChoiceLabels> labels{label0, label1, label2, label3, label4, label5};
    // The label "AUDIO" is replaced by up to six labels "Audio Driver|name", one per backend name.
    if (label0 == "AUDIO") {
        const auto& names = Config.AudioBackendNames;
        for (int k = 0; k < ChoiceLabels && k < int(names.size()); ++k) labels[k] = "Audio Driver|" + names[k];
    }
    if (index < 0 || index >= int(Settings.size())) return 0;
    const int value = ShownSetting(index);
    int choices = 1;
    // choices counts up to the last non-empty label, so an empty label between filled ones is
    // still a choice.
    for (int k = 1; k < ChoiceLabels; ++k)
        if (!labels[k].empty()) choices = k + 1;
    // A value with no label of its own shows label 0.
    const bool ownLabel = value >= 0 && value < ChoiceLabels && !labels[value].empty();
    const std::string& label = ownLabel ? labels[value] : labels[0];

    const int top = Panel.PanelY + y;
    ApplyScale(1);
    SetTextFont(Assets.Fonts[2]);
    int w = 0;
    if (label.find('|') == std::string::npos) {
        DrawAlignedText(x + 38, top + IconSide / 2, label, AlignStart, AlignCentre);
        w = TextWidthOf(label);
    } else {
        const std::string first = GetField(label, "|", 1);
        const int firstCentre = top + IconSide / 2 - LabelSpread() / 2;
        DrawAlignedText(x + 38, firstCentre, first, AlignStart, AlignCentre);
        DrawAlignedText(x + 38, firstCentre + LabelSpread(), GetField(label, "|", 2), AlignStart, AlignCentre);
        // Only the first line's width counts toward the hover area.
        w = TextWidthOf(first);
    }

    ApplyScale(2);
    const int frame = iconBase + value;
    // The hover area is the icon's 38 units plus the label's width, and 32 units high.
    if (!CursorInside(x, top, w + 38, 32)) {
        DrawBudgetedImage(Assets.IconStrip, x, top, frame, MainSprites);
        return 0;
    }
    DrawGlowImage(Assets.IconStrip, x, top, frame, Assets.IconStripSoft, 1.1f, 0.8f);
    // Advances from the shown value and wraps: with 3 choices, 2 gives 0, and with one label a
    // click writes 0. The second modulo keeps the result from going negative, so -2 with 3 choices
    // gives 2.
    if (Frame.ClickLeft) Settings[index] = ((value + 1) % choices + choices) % choices;
    // Returning 1 tells the caller the pointer is over the button.
    return 1;
}

int VolumeSlider(int value, int x, int y, const std::string& label) {
    ApplyColour(80, 255, 80);
    ApplyScale(3.1f, 1.5f);
    DrawBudgetedImage(Assets.IconStrip, x - 2, y, TrackLeftIcon, MainSprites);
    DrawBudgetedImage(Assets.IconStrip, x + 48, y, TrackRightIcon, MainSprites);
    ApplyColour(255, 80, 80);
    ApplyScale(1, 1.5f);
    DrawBudgetedImage(Assets.IconStrip, x + value - 9, y, KnobIcon, MainSprites);
    ApplyColour(80, 180, 255);
    // While button 1 is held over the 100-by-24 area, the value becomes the cursor's offset from
    // the track's left end at x - 2. DrawAudioColumn then snaps the ends.
    if (CursorInside(x - 2, y - 4, 100, 24) && ButtonHeld(1)) value = Frame.CursorX - (x - 2);
    ApplyScale(1);
    DrawTextAt(label + " : " + std::to_string(value), x, y + 20);
    return value;
}

void BindingButton(int slot, int x, int y) {
    if (slot < 0 || slot >= int(Bindings.size())) return;
    float lit = 0;
    // Only a fully opened panel, with PanelY at 0 or more, takes a new binding.
    if (CursorInside(x, y, 48, 48) && Panel.PanelY >= 0) {
        lit = 1;
        const int code = DetectInput();
        // Codes above Backspace are bound and Backspace clears the slot to 0; any lower code, 0
        // included, changes nothing.
        if (code > KeyBackspace) Bindings[slot] = code;
        if (code == KeyBackspace) Bindings[slot] = 0;
    }
    const int code = Bindings[slot];
    // The button is lit while hovered or while its bound input is down.
    if (InputDown(code) == 1) lit = 1;
    const int icon = BindingIcon(code);
    // A code with no icon draws nothing, not even its name.
    if (icon < 0) return;
    ApplyScale(3);
    DrawGlowImage(Assets.IconStrip, x, y, icon, Assets.IconStripSoft, 1.1f, lit);
    DrawBindingName(code, x, y);
}

}  // namespace fw

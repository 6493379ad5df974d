// Every screen at every display size the game offers, in windows the player resized and on HiDPI
// screens: the ink of no two texts touches, none leaves the screen or the panel that holds it,
// none is drawn smaller than 10 points from ascender to descender; and where the display is
// 1024 pixels wide or more and the window not made smaller, the places, spacings and hit boxes
// the design gives stand as it gives them. Each set-up goes through the real display setup, and
// the screens are stepped through inside it, the draw recorder keeping what each one drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "config/controls.h"
#include "config/settings.h"
#include "core/game_identity.h"
#include "core/game_values.h"
#include "core/log.h"
#include "core/messages.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/exit_screen.h"
#include "engine/assets.h"
#include "engine/frame.h"
#include "engine/hiscore_panel.h"
#include "engine/name_entry.h"
#include "engine/pause.h"
#include "engine/settings_menu.h"
#include "game/play.h"
#include "game/title.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "scores/records.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

using namespace fw;

namespace fs = std::filesystem;

namespace {

struct Mode {
    int width;
    int height;
    // The window the player made of it (0 x 0: the display's size), and drawable pixels a point.
    int windowW = 0;
    int windowH = 0;
    float pixelScale = 0;
};

// Each display width the game is likely to meet, with the heights of its three shapes; then
// windows resized, down to the smallest, and HiDPI screens.
const std::vector<Mode> Modes = {
    {800, 600},   {800, 450},  {800, 500},  {1024, 768}, {1024, 576},  {1024, 640},  {1280, 960},  {1280, 720},
    {1280, 800},  {1366, 1024}, {1366, 768}, {1366, 853}, {1920, 1440}, {1920, 1080}, {1920, 1200},
    {800, 600, 1000, 480},  {800, 600, 640, 480},   {1920, 1080, 800, 450}, {1280, 800, 720, 450},
    {800, 600, 1920, 1080}, {1366, 768, 0, 0, 2},   {800, 600, 0, 0, 2},
};

std::string ModeName(const Mode& m);
void PrintTo(const Mode& m, std::ostream* out) {
    *out << ModeName(m);
}

std::string ModeName(const Mode& m) {
    std::string name = std::to_string(m.width) + "x" + std::to_string(m.height);
    if (m.windowW > 0) name += "_in_" + std::to_string(m.windowW) + "x" + std::to_string(m.windowH) + "_window";
    if (m.pixelScale > 0) name += "_HiDPI_x" + std::to_string(static_cast<int>(m.pixelScale));
    return name;
}

constexpr float MinimumPoints = 10;
// Drawing positions are whole units and boxes are sums of whole advances: a touch is not a clash.
constexpr float Slack = 0.5f;
const std::string LongName = "Bartholomew Fitzgerald-Wolfe III";  // 32 characters
const std::string WideName = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";   // 30 of the widest letter

std::string Describe(const DrawnText& t) {
    std::ostringstream out;
    out << "\"" << t.text << "\" (" << t.face << " " << t.size << ", ink " << t.ink.left << "," << t.ink.top << " to "
        << t.ink.right << "," << t.ink.bottom << ")";
    return out.str();
}

bool HasInk(const DrawnText& t) {
    return t.ink.right > t.ink.left;
}

bool Inside(const DrawnBox& inner, const DrawnBox& outer) {
    return inner.left >= outer.left - Slack && inner.top >= outer.top - Slack && inner.right <= outer.right + Slack &&
           inner.bottom <= outer.bottom + Slack;
}

bool Holds(const DrawnBox& box, float x, float y) {
    return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

// What a screen drew, and what in it is not laid out: on the play field the letters, the gun and
// the bullets are single glyphs that fly about by design.
struct Shown {
    std::string screen;
    DrawnFrame frame;
    bool playField = false;
};

bool Turned(const DrawnPaint& paint) { return paint.rotation != 0; }

// The texts the layout places: not turned (the pause menu's cloud, the gun and bullets are), not
// a play-field glyph, and not a copy of a text drawn a few units off (an outline).
std::vector<const DrawnText*> LaidOut(const Shown& shown) {
    std::vector<const DrawnText*> texts;
    const std::vector<DrawnText>& all = shown.frame.texts;
    for (auto t = all.begin(); t != all.end(); ++t) {
        if (Turned(t->paint) || (shown.playField && t->text.size() == 1) || !HasInk(*t)) continue;
        const bool outline = std::any_of(all.begin(), t, [&](const DrawnText& o) {
            return o.text == t->text && o.paint.flips == t->paint.flips && std::fabs(o.ink.left - t->ink.left) <= 3 &&
                   std::fabs(o.ink.top - t->ink.top) <= 3;
        });
        if (!outline) texts.push_back(&*t);
    }
    return texts;
}

// The panel a text belongs to: the last flat rectangle drawn before it that holds its ink's top-left.
const DrawnRect* PanelOf(const DrawnFrame& frame, const DrawnText& t) {
    const DrawnRect* panel = nullptr;
    for (const DrawnRect& r : frame.rects) {
        if (r.paint.order > t.paint.order || r.paint.flips != t.paint.flips || Turned(r.paint)) continue;
        if (Holds(r.box, t.ink.left, t.ink.top)) panel = &r;
    }
    return panel;
}

// A later text may lie over an earlier one when a rectangle drawn between them backs it there.
bool BackedBetween(const DrawnFrame& frame, const DrawnText& under, const DrawnText& over) {
    const DrawnBox clash{std::max(under.ink.left, over.ink.left), std::max(under.ink.top, over.ink.top),
                         std::min(under.ink.right, over.ink.right), std::min(under.ink.bottom, over.ink.bottom)};
    return std::any_of(frame.rects.begin(), frame.rects.end(), [&](const DrawnRect& r) {
        return r.paint.order > under.paint.order && r.paint.order < over.paint.order && !Turned(r.paint) &&
               Inside(clash, r.box);
    });
}

// Inks touch when they overlap or lie side by side with no clear unit between them.
bool Touch(const DrawnBox& a, const DrawnBox& b) {
    return std::min(a.right, b.right) - std::max(a.left, b.left) > -Slack &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > -Slack;
}

std::vector<std::string> LayoutProblems(const Shown& shown, float pixelScale) {
    std::vector<std::string> problems;
    for (const DrawnText& t : shown.frame.texts) {
        const float points = t.size * std::fabs(t.paint.scale.y) * t.paint.pixels.y / (pixelScale > 0 ? pixelScale : 1);
        if (points < MinimumPoints - 0.01f) problems.push_back(Describe(t) + " is under 10 points high");
    }
    const DrawnBox screen{0, 0, static_cast<float>(Display.LogicalWidth), static_cast<float>(Display.LogicalHeight)};
    const std::vector<const DrawnText*> texts = LaidOut(shown);
    for (const DrawnText* t : texts) {
        if (!Inside(t->ink, screen)) problems.push_back(Describe(*t) + " leaves the screen");
        const DrawnRect* panel = PanelOf(shown.frame, *t);
        if (panel && !Inside(t->ink, panel->box)) {
            std::ostringstream out;
            out << Describe(*t) << " leaves its panel " << panel->box.left << "," << panel->box.top << " to "
                << panel->box.right << "," << panel->box.bottom;
            problems.push_back(out.str());
        }
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const DrawnText& a = *texts[i];
            const DrawnText& b = *texts[j];
            if (a.paint.flips != b.paint.flips || !Touch(a.ink, b.ink) || BackedBetween(shown.frame, a, b)) continue;
            problems.push_back(Describe(a) + " and " + Describe(b) + " touch");
        }
    }
    return problems;
}

// The first text drawn that begins so is at the point (x, y) it was given: where the design puts it.
void ExpectAt(std::vector<std::string>& problems, const DrawnFrame& frame, const std::string& start, float x, float y) {
    const auto t = std::find_if(frame.texts.begin(), frame.texts.end(),
                                [&](const DrawnText& d) { return d.text.rfind(start, 0) == 0; });
    if (t == frame.texts.end()) {
        problems.push_back("\"" + start + "\" is not drawn");
        return;
    }
    if (t->x == x && t->y == y) return;
    std::ostringstream out;
    out << "\"" << t->text << "\" is at " << t->x << "," << t->y << ", the design's place is " << x << "," << y;
    problems.push_back(out.str());
}

// The places and spacings the design gives, which hold where the display is large enough.
std::vector<std::string> DesignProblems(const Shown& shown) {
    std::vector<std::string> problems;
    const DrawnFrame& f = shown.frame;
    const float w = static_cast<float>(Display.LogicalWidth);
    const float h = static_cast<float>(Display.LogicalHeight);
    const float g = h - 10;
    const float panelW = static_cast<float>(HiscorePanelWidth());
    const float panelX = w - (panelW + 5);
    if (shown.screen == "title, empty hiscore table") {
        const char* labels[] = {"Easy", "Harder", "Really Hard"};
        for (int mode = 0; mode < 3; ++mode) {
            const int x = (Display.LogicalWidth - HiscorePanelWidth()) / 2 - 100;
            ExpectAt(problems, f, labels[mode], static_cast<float>(x), h / 2 + 200 + 50 * static_cast<float>(mode));
        }
    }
    if (shown.screen == "title, full hiscore table, a long name in the detail box") {
        ExpectAt(problems, f, LongName, panelX + 9, g - 715);
        ExpectAt(problems, f, "Player2", panelX + 9, g - 579 + 17 * 2);
        ExpectAt(problems, f, "Player24", panelX + 9, g - 579 + 17 * 24);
    }
    if (shown.screen == "settings panel over the title") {
        const float right = w - 280;
        const std::vector<std::tuple<const char*, float, float>> places = {
            {"Graphics", 20, 24},       {"Windowed", 58, 66},         {"Resolution", 58, 106},
            {"Draw all Frames", 58, 174}, {"Decent System", 58, 190},  {"Apply", 20, 280},
            {"Audio Driver", right + 38, 48}, {"FreeAudio", right + 38, 64}, {"Changes require a Restart", right, 70},
            {"Master Volume", right, 110}, {"Sounds", right, 160},      {"Music", right, 210},
            {"Extremely Long", right, 250}, {"Second Pad", right, 265},
        };
        for (const auto& [text, x, y] : places) ExpectAt(problems, f, text, x, y);
        ExpectAt(problems, f, std::to_string(Display.DisplayWidth) + "x", 20, 128);
    }
    if (shown.screen == "debug overlay over the title") {
        const std::vector<std::pair<const char*, float>> lines = {
            {"Collection", 40}, {"Used Memory", 60}, {"Drawn Images", 80}, {"Drawn Glow", 100}, {"Drawn Particles", 120},
            {"Hit F12", 150}};
        for (const auto& [text, y] : lines) ExpectAt(problems, f, text, 2, y);
    }
    if (shown.screen == "message lines over the title") {
        ExpectAt(problems, f, "Can't set", 0, h - 16);
        ExpectAt(problems, f, "Saved Screenshot", 0, h - 30);
    }
    return problems;
}

bool Drew(const DrawnFrame& frame, const std::string& text) {
    return std::any_of(frame.texts.begin(), frame.texts.end(), [&](const DrawnText& t) { return t.text == text; });
}

class Layout : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override {
        display = std::make_unique<HeadlessDisplay>();
        ASSERT_TRUE(display->Opened());
        CloseDisplay();
        // Boxes in logical units are all this looks at; pixels at the large sizes cost seconds.
        RigDrawNothing(true);
        const fs::path files = fs::path(scratch.Path()) / "Files";
        fs::create_directories(files);
        std::error_code ignored;
        fs::copy(GameFilesDir() + "Common", files / "Common", fs::copy_options::recursive, ignored);
        fs::copy(GameFilesDir() + GameFolder(), files / GameFolder(), fs::copy_options::recursive, ignored);
        EnterGameTree(scratch.Path());
        ResetFramework();
        Title = {};
        Play = {};
        Game.MouseControl = Identity().MouseControl;
        Game.ControlPlayers = Identity().ControlPlayers;
        Game.BadgeSlots = Identity().BadgeSlots;

        std::vector<GraphicsMode> modes;
        for (const Mode& m : Modes) modes.push_back({m.width, m.height, 32, 60});
        RigSetModes(modes);
        const Mode& mode = GetParam();
        Settings[ScreenWidth] = mode.width;
        Settings[ScreenHeight] = mode.height;
        RigSetPixelScale(mode.pixelScale);
        // Slow frames end the self-test at its first judged step: its budgets do not matter here.
        RigSetSleepHook([] { RigAdvanceClock(100); });
        ApplyDisplaySettings();
        RigSetSleepHook(nullptr);
        ASSERT_EQ(Display.DisplayWidth, mode.width);
        ASSERT_EQ(Display.DisplayHeight, mode.height);
        if (mode.windowW > 0) {
            RigResizeWindow(mode.windowW, mode.windowH);
            // As the frame cycle does once the window has changed.
            KeepTextLegible();
        }
        Settings[SlowSystem] = 0;
        for (int kind : {MainSprites, GlowSprites, Particles}) Draw.DrawLimit[kind] = 50000;
        RigRecordDrawing(true);
        PointAt(Display.LogicalWidth / 10, Display.LogicalHeight * 4 / 5);
    }
    void TearDown() override {
        RigSetFlipHook(nullptr);
        RigSetSleepHook(nullptr);
        RigReleaseAll();
        CloseLog();
        display.reset();
    }

    // The pointer at a logical place, as the frame cycle samples it; the hit tests of the next
    // frame see it at once. Frames are costly at the large sizes, so each screen draws few.
    static void PointAt(int x, int y) {
        RigMovePointer(x * Display.DisplayWidth / Display.LogicalWidth, y * Display.DisplayHeight / Display.LogicalHeight);
        Frame.CursorX = x;
        Frame.CursorY = y;
    }
    static DrawnFrame TitleShown() {
        TitleFrame();
        return RigPresentedFrame();
    }
    static DrawnFrame PlayShown() {
        PlayFrame();
        return RigPresentedFrame();
    }
    static void OpenSettingsPanel() {
        Frame.SettingsPanelOpen = 1;
        Panel.PanelY = 20;
    }
    static void CloseSettingsPanel() {
        Frame.SettingsPanelOpen = 0;
        Panel = {};
    }
    // Runs a screen that ends on a key: the key goes down once the screen has shown `frames`
    // frames, which are what is kept.
    static DrawnFrame ScreenUntilKey(const std::function<void()>& screen, int frames, int key) {
        DrawnFrame kept;
        int flips = 0;
        RigSetFlipHook([&] {
            if (++flips != frames) return;
            kept = RigPresentedFrame();
            RigKeyDown(key);
        });
        // Screens wait for the key to be let go before they return.
        RigSetSleepHook([&] {
            if (flips >= frames) RigKeyUp(key);
        });
        screen();
        RigSetFlipHook(nullptr);
        RigSetSleepHook(nullptr);
        RigReleaseAll();
        return kept;
    }

    static void FillTable() {
        for (int i = 0; i < 30; ++i) {
            auto r = std::make_shared<Scores>();
            r->Score = 987654321000 - 1000 * i;
            r->Name = i == 0 ? LongName : i == 1 ? WideName : "Player" + std::to_string(i);
            r->Badges = 0xFFFF;
            r->Best[30] = 1;
            r->Timestamp = 64700258707 - i;
            Hiscores.LocalScores.push_back(r);
        }
    }

    std::vector<Shown> TitleScreens() {
        std::vector<Shown> shown;
        shown.push_back({"title, empty hiscore table", TitleShown()});
        Title.SelectedTab = 1;
        shown.push_back({"title, About", TitleShown()});
        Title.SelectedTab = 0;
        FillTable();
        // Over the first row, so the detail box shows its game.
        const int panelW = Display.DisplayWidth >= 900 ? 335 : 415;
        PointAt(Display.LogicalWidth - panelW + 40, Display.LogicalHeight - 10 - 579 + 6);
        shown.push_back({"title, full hiscore table, a long name in the detail box", TitleShown()});
        PointAt(Display.LogicalWidth / 10, Display.LogicalHeight * 4 / 5);
        Joysticks.JoystickCount = 2;
        Joysticks.JoyNames[1] = "Extremely Long Joystick Controller Name Deluxe Edition";
        Joysticks.JoyEnabled[1] = 1;
        Joysticks.JoyNames[2] = "Second Pad";
        Joysticks.JoyEnabled[2] = 1;
        Config.AudioBackendNames = {"OpenAL Soft", "FreeAudio"};
        Settings[AudioBackend] = 1;
        OpenSettingsPanel();
        shown.push_back({"settings panel over the title", TitleShown()});
        CloseSettingsPanel();
        Frame.DebugOverlay = 1;
        shown.push_back({"debug overlay over the title", TitleShown()});
        Frame.DebugOverlay = 0;
        AddMessage("Can't set to fullscreen in this resolution.", 1);
        AddMessage("Saved Screenshot", 1);
        shown.push_back({"message lines over the title", TitleShown()});
        Messages.MessageList.clear();
        shown.push_back({"screenshot notice over the title", ScreenshotNotice()});
        Messages.MessageList.clear();
        return shown;
    }

    static DrawnFrame ScreenshotNotice() {
        DrawnFrame kept;
        RigSetFlipHook([&] {
            if (Drew(RigDrawnSoFar(), "Saving Screenshot") && kept.texts.empty()) kept = RigPresentedFrame();
        });
        RigKeyDown(KeyF11);
        RigKeyUp(KeyF11);
        PollInput();
        TitleFrame();
        RigSetFlipHook(nullptr);
        return kept;
    }

    std::vector<Shown> GameScreens() {
        std::vector<Shown> shown;
        SetUpGame();
        Frame.PlayState = 1;
        Game.CurrentScore = 1234567;
        Play.DisplayedScore = 1234567;
        Play.SlideOut = 0;
        shown.push_back({"play", PlayShown(), true});
        OpenSettingsPanel();
        shown.push_back({"settings panel in a game", PlayShown(), true});
        CloseSettingsPanel();
        Frame.PlayState = 2;
        shown.push_back({"pause menu", ScreenUntilKey([] { PauseMenu(); }, 1, KeyEscape)});
        Frame.PlayState = 1;
        Play.TimeLeft = 0;
        EXPECT_TRUE(PlayFrame());
        shown.push_back({"Game Over", RigPresentedFrame(), true});
        Frame.PlayState = 0;
        Hiscores.PlayerName = LongName;
        shown.push_back({"name entry, a long name", ScreenUntilKey(EnterName, 1, KeyEnter)});
        return shown;
    }

    // The exit screen waits for a release and then for a press: a key that goes down and up on
    // alternate sleeps gives it both.
    static DrawnFrame ExitThanks() {
        DrawnFrame kept;
        RigSetFlipHook([&] { kept = RigPresentedFrame(); });
        bool down = false;
        RigSetSleepHook([&] {
            down = !down;
            if (down) RigKeyDown('A');
            else RigKeyUp('A');
        });
        try {
            ExitScreen();
        } catch (const ProgramEnd&) {
        }
        RigSetFlipHook(nullptr);
        RigSetSleepHook(nullptr);
        return kept;
    }

    std::unique_ptr<HeadlessDisplay> display;
    ScratchFolder scratch;
};

// A difficulty label is chosen by a press inside its 200 x 40 box, and nowhere beside it.
std::vector<std::string> LabelBoxProblems() {
    std::vector<std::string> problems;
    const int x = (Display.LogicalWidth - HiscorePanelWidth()) / 2 - 100;
    for (int mode = 0; mode < 3; ++mode) {
        const int y = Display.LogicalHeight / 2 + 200 + 50 * mode;
        for (const auto& [dx, dy, chosen] : {std::tuple{199, 39, true}, {1, 1, true}, {200, 20, false}, {100, 40, false}}) {
            Game.CurrentGameMode = (mode + 1) % 3;
            Title.ClickLatch = 0;
            Frame.CursorX = x + dx;
            Frame.CursorY = y + dy;
            RigButtonDown(1);
            PollInput();
            TitleFrame();
            RigButtonUp(1);
            PollInput();
            if ((Game.CurrentGameMode == mode) == chosen) continue;
            std::ostringstream out;
            out << "a press at " << dx << "," << dy << " in the box of label " << mode << (chosen ? " misses it" : " chooses it");
            problems.push_back(out.str());
        }
    }
    return problems;
}

void Report(const std::vector<std::string>& problems) {
    for (size_t i = 0; i < problems.size() && i < 12; ++i) ADD_FAILURE() << problems[i];
    if (problems.size() > 12) ADD_FAILURE() << problems.size() - 12 << " more";
}

TEST_P(Layout, EveryScreenIsLegibleAndNothingClashes) {
    // The design's numbers are owed where the fonts are the design's: 1024 pixels wide or more,
    // and the window not made smaller than the display.
    const Mode& mode = GetParam();
    const bool designed = Display.DisplayWidth >= 1024 && (mode.windowW == 0 || mode.windowH >= mode.height);
    std::vector<Shown> shown = TitleScreens();
    for (Shown& s : GameScreens()) shown.push_back(std::move(s));
    shown.push_back({"exit screen", ExitThanks()});
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.screen);
        EXPECT_FALSE(s.frame.texts.empty()) << "nothing was drawn";
        Report(LayoutProblems(s, mode.pixelScale));
        if (designed) Report(DesignProblems(s));
    }
    if (designed) {
        SCOPED_TRACE("difficulty labels");
        Report(LabelBoxProblems());
    }
}

INSTANTIATE_TEST_SUITE_P(DisplayModes, Layout, ::testing::ValuesIn(Modes),
                         [](const auto& info) { return ModeName(info.param); });

}  // namespace

// Every screen at every display size the game offers: no two texts overlap, none leaves the screen
// or the panel that holds it, none is drawn smaller than 10 display pixels from ascender to
// descender. Each display mode is set up once through the real display setup, and the screens
// are stepped through inside it, the draw recorder keeping what each one drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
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
#include "engine/frame.h"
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

namespace fs = std::filesystem;

namespace {

struct Mode {
    int width;
    int height;
};

// Each display width the game is likely to meet, with the heights of its three shapes.
const std::vector<Mode> Modes = {
    {800, 600},   {800, 450},  {800, 500},  {1024, 768}, {1024, 576},  {1024, 640},  {1280, 960},  {1280, 720},
    {1280, 800},  {1366, 1024}, {1366, 768}, {1366, 853}, {1920, 1440}, {1920, 1080}, {1920, 1200},
};

constexpr float MinimumPixels = 10;
// Drawing positions are whole units and boxes are sums of whole advances: a touch is not a clash.
constexpr float Slack = 0.5f;
const std::string LongName = "Bartholomew Fitzgerald-Wolfe III";  // 32 characters
const std::string WideName = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";   // 30 of the widest letter

std::string Describe(const DrawnText& t) {
    std::ostringstream out;
    out << "\"" << t.text << "\" (" << t.face << " " << t.size << ", box " << t.box.left << "," << t.box.top << " to "
        << t.box.right << "," << t.box.bottom << ")";
    return out.str();
}

bool Overlap(const DrawnBox& a, const DrawnBox& b) {
    return std::min(a.right, b.right) - std::max(a.left, b.left) > Slack &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > Slack;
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
        if (Turned(t->paint) || (shown.playField && t->text.size() == 1)) continue;
        const bool outline = std::any_of(all.begin(), t, [&](const DrawnText& o) {
            return o.text == t->text && o.paint.flips == t->paint.flips && std::fabs(o.box.left - t->box.left) <= 3 &&
                   std::fabs(o.box.top - t->box.top) <= 3;
        });
        if (!outline) texts.push_back(&*t);
    }
    return texts;
}

// The panel a text belongs to: the last flat rectangle drawn before it that holds its top-left.
const DrawnRect* PanelOf(const DrawnFrame& frame, const DrawnText& t) {
    const DrawnRect* panel = nullptr;
    for (const DrawnRect& r : frame.rects) {
        if (r.paint.order > t.paint.order || r.paint.flips != t.paint.flips || Turned(r.paint)) continue;
        if (Holds(r.box, t.box.left, t.box.top)) panel = &r;
    }
    return panel;
}

// A later text may lie over an earlier one when a rectangle drawn between them backs it there.
bool BackedBetween(const DrawnFrame& frame, const DrawnText& under, const DrawnText& over) {
    const DrawnBox clash{std::max(under.box.left, over.box.left), std::max(under.box.top, over.box.top),
                         std::min(under.box.right, over.box.right), std::min(under.box.bottom, over.box.bottom)};
    return std::any_of(frame.rects.begin(), frame.rects.end(), [&](const DrawnRect& r) {
        return r.paint.order > under.paint.order && r.paint.order < over.paint.order && !Turned(r.paint) &&
               Inside(clash, r.box);
    });
}

std::vector<std::string> LayoutProblems(const Shown& shown) {
    std::vector<std::string> problems;
    const float toPixels = static_cast<float>(Display.DisplayHeight) / static_cast<float>(Display.LogicalHeight);
    for (const DrawnText& t : shown.frame.texts) {
        if (t.size * std::fabs(t.paint.scale.y) * toPixels < MinimumPixels - 0.01f) {
            problems.push_back(Describe(t) + " is under 10 display pixels high");
        }
    }
    const DrawnBox screen{0, 0, static_cast<float>(Display.LogicalWidth), static_cast<float>(Display.LogicalHeight)};
    const std::vector<const DrawnText*> texts = LaidOut(shown);
    for (const DrawnText* t : texts) {
        if (!Inside(t->box, screen)) problems.push_back(Describe(*t) + " leaves the screen");
        const DrawnRect* panel = PanelOf(shown.frame, *t);
        if (panel && !Inside(t->box, panel->box)) {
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
            if (a.paint.flips != b.paint.flips || !Overlap(a.box, b.box) || BackedBetween(shown.frame, a, b)) continue;
            problems.push_back(Describe(a) + " and " + Describe(b) + " overlap");
        }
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
        Settings[ScreenWidth] = GetParam().width;
        Settings[ScreenHeight] = GetParam().height;
        // Slow frames end the self-test at its first judged step: its budgets do not matter here.
        RigSetSleepHook([] { RigAdvanceClock(100); });
        ApplyDisplaySettings();
        RigSetSleepHook(nullptr);
        ASSERT_EQ(Display.DisplayWidth, GetParam().width);
        ASSERT_EQ(Display.DisplayHeight, GetParam().height);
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
        Joysticks.JoystickCount = 1;
        Joysticks.JoyNames[1] = "Extremely Long Joystick Controller Name Deluxe Edition";
        Joysticks.JoyEnabled[1] = 1;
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

TEST_P(Layout, EveryScreenIsLegibleAndNothingClashes) {
    std::vector<Shown> shown = TitleScreens();
    for (Shown& s : GameScreens()) shown.push_back(std::move(s));
    shown.push_back({"exit screen", ExitThanks()});
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.screen);
        EXPECT_FALSE(s.frame.texts.empty()) << "nothing was drawn";
        const std::vector<std::string> problems = LayoutProblems(s);
        for (size_t i = 0; i < problems.size() && i < 12; ++i) ADD_FAILURE() << problems[i];
        if (problems.size() > 12) ADD_FAILURE() << problems.size() - 12 << " more";
    }
}

INSTANTIATE_TEST_SUITE_P(DisplayModes, Layout, ::testing::ValuesIn(Modes), [](const auto& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
});

}  // namespace

/*
 * Drives the settings panel one cycle at a time on a 1280 x 960 headless display, checking how it
 * slides, the labels and positions it draws, and how its buttons, resolution stepper, sliders,
 * audio driver choice, key binding grid and joystick lines change the shared settings. Applying
 * the settings sets the display up again. The suite shares one temporary Files tree filled with
 * the built assets, so files saved by one test stay for the next. Each test resets the framework,
 * loads the panel font and records drawing, so texts can be found where they were drawn. Input is
 * always queued through the rig first, and then Step samples it, begins a frame and runs the
 * panel, in that order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/controls.h"
#include "config/settings.h"
#include "core/game_identity.h"
#include "core/game_values.h"
#include "core/log.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/options.h"
#include "engine/settings_menu.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

using namespace fw;

namespace fs = std::filesystem;

namespace {

// The right column's left edge, logical x 1000: the volume sliders, the audio driver and the
// joystick lines sit here.
constexpr int RightColumn = 1280 - 280;

// A shared files folder of its own, with the built assets when there are any, and the game
// folder current.
fs::path MakeFilesFolder() {
    char pattern[] = "/tmp/settings-menu-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    const fs::path files = root / "Files";
    fs::create_directories(files / "Common");
    fs::create_directories(files / GameFolder());
    // TTB_GAME_DIR overrides the default build folder; copy errors are ignored, so without built
    // assets the folders stay empty.
    const char* built = std::getenv("TTB_GAME_DIR");
    const fs::path source = fs::path(built ? built : "/work/main/build/game") / "Files";
    for (const char* folder : {"Common", "285"}) {
        std::error_code ignored;
        fs::copy(source / folder, files / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 ignored);
    }
    // The game folder is made current, as the panel and GameFilesDir are used from there.
    fs::current_path(files / GameFolder());
    return root;
}

class SettingsMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(OpenSuiteDisplay(1280, 960));
        // Made once for the suite, so Setup.ini and Debug.txt written by one test are still there
        // in later tests.
        root = MakeFilesFolder();
    }
    static void TearDownTestSuite() {
        CloseSuiteDisplay();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void SetUp() override {
        ForgetPresses();
        ResetFramework();
        Display.DisplayWidth = 1280;
        Display.DisplayHeight = 960;
        Draw.DrawLimit[MainSprites] = 50000;
        Draw.DrawLimit[GlowSprites] = 50000;
        Game.MouseControl = 1;
        Game.ControlPlayers = 4;
        // The panel's font as a 1280 x 960 display loads it, so everything is at its nominal place.
        const FontChoice font = FontEntryChoice(2, 1280, LegibleLine(960, 960));
        Assets.Fonts[2] = LoadFontFile(GameFilesDir() + "Common/" + FontFaceFile(font.face, 1280), font.size);
        // Recording lets RigDrawnSoFar report every text the last steps drew, with its box and
        // paint.
        RigRecordDrawing(true);
    }
    void TearDown() override {
        // Everything held is released and the sticks detached, and one more Step lets the panel
        // see that before the next test.
        RigReleaseAll();
        for (int port : ports) RigDetachJoystick(port);
        Step();
        RigRecordDrawing(false);
    }

    // Presses a case left unasked must not reach the next one.
    static void ForgetPresses() { ClearInput(); }
    // One cycle as the panel sees it: the sample that ended the last one, then the panel's step.
    static void Step() {
        SampleInput();
        BeginFrame(1);
        SettingsPanelStep();
    }
    static void OpenPanel() {
        Frame.SettingsPanelOpen = 1;
        // Ten steps of 32 take the panel from the closed -300 to the open 20.
        for (int i = 0; i < 10; ++i) Step();
        ASSERT_EQ(Panel.PanelY, 20);
    }
    static void PointAt(int x, int y) {
        // Logical units are scaled to display pixels, e.g. x 100 on a 320-wide display with a 1280
        // logical width becomes 25.
        RigMovePointer(x * Display.DisplayWidth / Display.LogicalWidth, y * Display.DisplayHeight / Display.LogicalHeight);
        // Sampled at once, so the next Step already sees the pointer there.
        SampleInput();
    }
    // At the middle of a text the last step drew.
    static void PointAtText(const std::string& text) {
        for (const DrawnText& t : RigDrawnSoFar().texts) {
            if (t.text != text) continue;
            // The centre of the drawn box, turned back into logical units by PointAt.
            PointAt(static_cast<int>((t.box.left + t.box.right) / 2), static_cast<int>((t.box.top + t.box.bottom) / 2));
            return;
        }
        ADD_FAILURE() << "\"" << text << "\" is not drawn";
    }
    static void Click(int button = 1) {
        // Down and up both land before one Step, whose sample counts them as a single click.
        RigButtonDown(button);
        RigButtonUp(button);
        Step();
    }
    static void Tap(int key) {
        RigKeyDown(key);
        RigKeyUp(key);
        Step();
    }

    static fs::path root;
    std::vector<int> ports;
};
fs::path SettingsMenu::root;

TEST_F(SettingsMenu, SlidesTenStepsEachWay) {
    Frame.SettingsPanelOpen = 1;
    std::vector<int> seen;
    for (int i = 0; i < 11; ++i) {
        Step();
        seen.push_back(Panel.PanelY);
    }
    // The first step gives -300 + 32 = -268; once at 20 the panel stays there.
    EXPECT_EQ(seen, (std::vector<int>{-268, -236, -204, -172, -140, -108, -76, -44, -12, 20, 20}));
    Frame.SettingsPanelOpen = 0;
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_EQ(Panel.PanelY, -300);
    Step();
    // Closed, the panel rests at -300 and moves no further.
    EXPECT_EQ(Panel.PanelY, -300);
}

// The panel's step puts its own share of the cycle's one sample in the shared clicks, shown or
// not: a screen's stale clicks never reach it, nor does a click no sample has taken in yet.
TEST_F(SettingsMenu, ThePanelReadsItsShareOfTheCycleSampleEvenWhileHidden) {
    auto panelStepAlone = [] {
        BeginFrame(1);
        SettingsPanelStep();
    };
    // Stale counts a screen left behind, which the panel's step must clear without acting on them.
    Frame.ClickLeft = 5;
    Frame.ClickRight = 5;
    // The right button is pressed, but no sample has taken it in yet, so the lone step below must
    // not see it.
    RigButtonDown(2);
    RigButtonUp(2);
    panelStepAlone();
    EXPECT_EQ(Panel.PanelY, -300);
    EXPECT_EQ(Frame.ClickLeft, 0);
    EXPECT_EQ(Frame.ClickRight, 0);
    // Taken in by the sample, and with the panel hidden the screen's, not the panel's.
    SampleInput();
    EXPECT_EQ(Frame.ClickRight, 1);
    panelStepAlone();
    EXPECT_EQ(Frame.ClickRight, 0);
}

TEST_F(SettingsMenu, OptionButtonsStepThroughTheirLabels) {
    struct OptionCase {
        int index;
        int x;
        int y;
        int before;
        int after;
    };
    // y is the panel's 20 plus the option's top plus 16, the middle of its 32-unit icon: 20 + 30 +
    // 16 = 66, 20 + 146 + 16 = 182, 20 + 184 + 16 = 220.
    const OptionCase cases[] = {
        {Fullscreen, 30, 66, 0, 1},
        {Fullscreen, 30, 66, 1, 0},
        {SlowSystem, 30, 182, 0, 1},
        {GfxEngine, 30, 220, 1, 2},
        {GfxEngine, 30, 220, 2, 0},
        // A value without its own label shows the first one and steps on from itself.
        {GfxEngine, 30, 220, 7, 2},
    };
    OpenPanel();
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.index);
        // Each case sets its own starting value, so the cases do not depend on each other's order.
        Settings[c.index] = c.before;
        PointAt(c.x, c.y);
        Click();
        EXPECT_EQ(Settings[c.index], c.after);
    }
}

// What the panel says follows the values: each option its own label (the first when a value has
// none), beside its icon; the chosen mode and a verdict on its height in the verdict's colour.
TEST_F(SettingsMenu, LabelsFollowTheValuesAndTheVerdictItsColour) {
    struct LabelCase {
        int index;
        int value;
        std::vector<std::string> lines;
        int top;  // the option's y in the panel
    };
    const std::vector<LabelCase> labels = {
        {Fullscreen, 0, {"Windowed"}, 30},
        {Fullscreen, 1, {"Fullscreen"}, 30},
        {SlowSystem, 0, {"Draw all Frames", "Decent System"}, 146},
        {SlowSystem, 1, {"Frameskip", "Slow System"}, 146},
        {GfxEngine, 0, {"OpenGL", "Optimum"}, 184},
        {GfxEngine, 1, {"DirectX 9", "Alternative"}, 184},
        {GfxEngine, 2, {"DirectX 7", "Backup"}, 184},
        {GfxEngine, 7, {"OpenGL", "Optimum"}, 184},
        {AudioBackend, 1, {"Audio Driver", "FreeAudio"}, 20},
    };
    // Two names, so value 1 reads "FreeAudio".
    Config.AudioBackendNames = {"OpenAL Soft", "FreeAudio"};
    OpenPanel();
    auto drawn = [](const std::string& text) -> const DrawnText* {
        for (const DrawnText& t : RigDrawnSoFar().texts)
            if (t.text == text) return &t;
        return nullptr;
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.lines[0] + " for " + std::to_string(c.value));
        Settings[c.index] = c.value;
        Step();
        // One line is centred on the 32-unit icon, two lines 16 apart about its middle.
        int centre = 20 + c.top + (c.lines.size() == 1 ? 16 : 8);
        for (const std::string& line : c.lines) {
            const DrawnText* t = drawn(line);
            ASSERT_TRUE(t);
            // Left-column labels start at 58; the audio label starts at RightColumn + 38 = 1038.
            EXPECT_FLOAT_EQ(t->box.left, c.index == AudioBackend ? RightColumn + 38 : 58);
            EXPECT_NEAR((t->box.top + t->box.bottom) / 2, centre, 0.5f);
            centre += 16;
        }
    }
    struct VerdictCase {
        int height;
        const char* verdict;
        RGB colour;
    };
    // The edges: heights below 900 are small, 900 up to 960 are native, and above 960 is bigger.
    const std::vector<VerdictCase> verdicts = {
        {600, "Small (Bit blurry)", {255, 180, 80}},   {899, "Small (Bit blurry)", {255, 180, 80}},
        {900, "Native (Crisp, Clear)", {255, 255, 80}}, {960, "Native (Crisp, Clear)", {255, 255, 80}},
        {961, "Bigger! (High-Definition!)", {180, 255, 80}},
    };
    for (const VerdictCase& c : verdicts) {
        SCOPED_TRACE(c.height);
        Settings[ScreenWidth] = 1600;
        Settings[ScreenHeight] = c.height;
        Step();
        const DrawnText* mode = drawn("1600x" + std::to_string(c.height));
        const DrawnText* verdict = drawn(c.verdict);
        ASSERT_TRUE(mode);
        ASSERT_TRUE(verdict);
        EXPECT_FLOAT_EQ(mode->box.top, 20 + 108);
        EXPECT_FLOAT_EQ(verdict->box.left, 80);
        EXPECT_FLOAT_EQ(verdict->box.top, 20 + 128);
        EXPECT_EQ(verdict->paint.red, c.colour.r);
        EXPECT_EQ(verdict->paint.green, c.colour.g);
        EXPECT_EQ(verdict->paint.blue, c.colour.b);
        int shown = 0;
        for (const char* any : {"Small (Bit blurry)", "Native (Crisp, Clear)", "Bigger! (High-Definition!)"})
            shown += drawn(any) != nullptr;
        // Exactly one verdict is drawn for any height.
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(SettingsMenu, ThePanelAnswersWhileSliding) {
    Frame.SettingsPanelOpen = 1;
    for (int i = 0; i < 5; ++i) Step();
    // Five steps: -300 + 5 x 32 = -140.
    ASSERT_EQ(Panel.PanelY, -140);
    // The panel moves before it is drawn, so the button is where the next step puts it.
    PointAt(30, -108 + 46);
    Click();
    EXPECT_EQ(Settings[Fullscreen], 1);
    EXPECT_EQ(Panel.PanelY, -108);
}

TEST_F(SettingsMenu, ResolutionRowStepsBothWaysAndWraps) {
    struct Mode {
        int w, h;
    };
    const Mode modes[] = {{800, 600}, {1024, 768}, {1280, 720}};
    enum Action { Right, Up, LeftClick, Left, Down, RightClick };
    struct ResolutionCase {
        int count;
        int start;
        Action action;
        int expected;
    };
    // Choices count from 1: Right, Up and a left click step forward, and Left, Down and a right
    // click step back, wrapping 3 to 1 and 1 to 3. A choice of 0 stepped down gives 3, and a
    // single mode stays 1.
    const ResolutionCase cases[] = {
        {3, 1, Right, 2}, {3, 1, Up, 2}, {3, 2, LeftClick, 3}, {3, 3, Right, 1},
        {3, 3, Left, 2}, {3, 2, Down, 1}, {3, 1, RightClick, 3}, {3, 0, Down, 3},
        {1, 1, Right, 1}, {1, 1, Left, 1},
    };
    OpenPanel();
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " modes, from " << c.start << " by " << c.action);
        Display.ModeCount = c.count;
        for (int i = 0; i < c.count; ++i) {
            // The mode tables are indexed from 1, like ResolutionChoice.
            Display.ModeWidths[i + 1] = modes[i].w;
            Display.ModeHeights[i + 1] = modes[i].h;
        }
        Settings[ResolutionChoice] = c.start;
        // Set to 1 each case to see which actions clear it.
        Settings[Widescreen] = 1;
        // The resolution row, 100 below the panel's top.
        PointAt(100, 20 + 100);
        switch (c.action) {
        case Right: Tap(KeyRightArrow); break;
        case Up: Tap(KeyUpArrow); break;
        case Left: Tap(KeyLeftArrow); break;
        case Down: Tap(KeyDownArrow); break;
        case LeftClick: Click(1); break;
        case RightClick: Click(2); break;
        }
        EXPECT_EQ(Settings[ResolutionChoice], c.expected);
        EXPECT_EQ(Settings[ScreenWidth], modes[c.expected - 1].w);
        EXPECT_EQ(Settings[ScreenHeight], modes[c.expected - 1].h);
        // The row is a one-label option: its click also resets the flag display setup owns.
        EXPECT_EQ(Settings[Widescreen], c.action == LeftClick ? 0 : 1);
    }
}

// While this run's command line chose the display, the panel shows the display in use, by the
// design's labels; the player's first change to it shows the saved setting being edited again.
TEST_F(SettingsMenu, ThePanelShowsTheDisplayInUseUntilThePlayerChangesIt) {
    auto drew = [](const std::string& text) { return !TextsReading(RigDrawnSoFar(), text).empty(); };
    const struct {
        int w, h;
    } modes[] = {{800, 600}, {1024, 768}, {1920, 1080}};
    Display.ModeCount = 3;
    for (int i = 0; i < 3; ++i) {
        Display.ModeWidths[i + 1] = modes[i].w;
        Display.ModeHeights[i + 1] = modes[i].h;
    }
    Settings[Fullscreen] = 0;
    Settings[ScreenWidth] = 800;
    Settings[ScreenHeight] = 600;
    Settings[ResolutionChoice] = 1;
    Display.DisplayWidth = 1920;
    Display.DisplayHeight = 1080;
    // The display in use is 1920 x 1080 full screen, while the saved settings ask for 800 x 600
    // windowed.
    Display.FullscreenInUse = 1;
    for (const int chosen : {0, 1}) {
        SCOPED_TRACE(chosen ? "chosen on the command line" : "from the settings file");
        Display.ChosenForThisRun = chosen;
        OpenPanel();
        EXPECT_EQ(drew("Fullscreen"), chosen == 1);
        EXPECT_EQ(drew("Windowed"), chosen == 0);
        EXPECT_EQ(drew("1920x1080"), chosen == 1);
        EXPECT_EQ(drew("Bigger! (High-Definition!)"), chosen == 1);
        EXPECT_EQ(drew("800x600"), chosen == 0);
        EXPECT_EQ(drew("Small (Bit blurry)"), chosen == 0);
    }
    PointAt(100, 20 + 100);
    // One extra Step after the tap draws the panel with the new choice before the labels are
    // checked.
    Tap(KeyRightArrow);
    Step();
    EXPECT_EQ(Settings[ResolutionChoice], 2);
    EXPECT_TRUE(drew("1024x768"));
    EXPECT_TRUE(drew("Windowed"));
    EXPECT_EQ(Settings[Fullscreen], 0);
}

// The panel's full-screen choice takes the desktop's own size, which the stepper may still change.
TEST_F(SettingsMenu, ChoosingFullScreenTakesTheDesktopsOwnSize) {
    // One desktop mode, 1366 x 768, the size full screen is expected to take.
    RigSetModes({{1366, 768, 32, 60}});
    Display.ModeCount = 3;
    const int widths[] = {800, 1024, 1366};
    const int heights[] = {600, 768, 768};
    for (int i = 0; i < 3; ++i) {
        Display.ModeWidths[i + 1] = widths[i];
        Display.ModeHeights[i + 1] = heights[i];
    }
    Settings[Fullscreen] = 0;
    Settings[ScreenWidth] = 800;
    Settings[ScreenHeight] = 600;
    Settings[ResolutionChoice] = 1;
    OpenPanel();
    // Clicking the label toggles it: "Windowed" turns into full screen at 1366 x 768, which is
    // mode 3 in the tables.
    PointAtText("Windowed");
    Click();
    EXPECT_EQ(Settings[Fullscreen], 1);
    EXPECT_EQ(Settings[ScreenWidth], 1366);
    EXPECT_EQ(Settings[ScreenHeight], 768);
    EXPECT_EQ(Settings[ResolutionChoice], 3);
    Step();
    PointAtText("Fullscreen");
    // Going back to windowed keeps the desktop size rather than the earlier 800 x 600.
    Click();
    EXPECT_EQ(Settings[Fullscreen], 0);
    EXPECT_EQ(Settings[ScreenWidth], 1366);
    RigSetModes({});
}

TEST_F(SettingsMenu, ResolutionRowIgnoresTheKeysWhenNotPointedAt) {
    Display.ModeCount = 2;
    Display.ModeWidths[2] = 1024;
    Display.ModeHeights[2] = 768;
    Settings[ResolutionChoice] = 1;
    OpenPanel();
    // Far from the resolution row, so the arrow key must change nothing.
    PointAt(600, 600);
    Tap(KeyRightArrow);
    EXPECT_EQ(Settings[ResolutionChoice], 1);
    EXPECT_EQ(Settings[ScreenWidth], 800);
}

TEST_F(SettingsMenu, ResolutionRowWithoutModesKeepsTheRequest) {
    OpenPanel();
    // With no modes the arrows leave the requested 800 x 600 alone.
    PointAt(100, 120);
    Tap(KeyRightArrow);
    Tap(KeyLeftArrow);
    EXPECT_EQ(Settings[ScreenWidth], 800);
    EXPECT_EQ(Settings[ScreenHeight], 600);
}

TEST_F(SettingsMenu, SlidersSnapToTheirEnds) {
    struct SliderCase {
        int y;
        int index;
        int pointerX;
        int stored;
    };
    // In these cases the raw reading is the offset plus 2; readings of 3 store 0 and readings of
    // 95 and 97 store 100, while 8, 50 and 92 are kept as they are.
    const SliderCase cases[] = {
        {20 + 70, MasterVolume, RightColumn + 1, 0},     {20 + 70, MasterVolume, RightColumn + 95, 100},
        {20 + 70, MasterVolume, RightColumn + 48, 50},   {20 + 120, SoundVolume, RightColumn + 6, 8},
        {20 + 170, MusicVolume, RightColumn + 90, 92},   {20 + 170, MusicVolume, RightColumn + 93, 100},
    };
    OpenPanel();
    for (const SliderCase& c : cases) {
        SCOPED_TRACE(c.pointerX);
        Settings[c.index] = 50;
        // Five below the row's y, inside the bar.
        PointAt(c.pointerX, c.y + 5);
        // The button is held through one Step and then released, so the slider reads the pointer
        // while it is held.
        RigButtonDown(1);
        Step();
        RigButtonUp(1);
        EXPECT_EQ(Settings[c.index], c.stored);
    }
}

TEST_F(SettingsMenu, SliderReturnsTheRawValueItShows) {
    PointAt(RightColumn + 1, 100);
    RigButtonDown(1);
    SampleInput();
    // VolumeSlider gives back the raw 3 and 97 while the button is held; released, it returns the
    // value passed in, 50.
    EXPECT_EQ(VolumeSlider(50, RightColumn, 95, "Master Volume"), 3);
    PointAt(RightColumn + 95, 100);
    EXPECT_EQ(VolumeSlider(50, RightColumn, 95, "Master Volume"), 97);
    RigButtonUp(1);
    SampleInput();
    EXPECT_EQ(VolumeSlider(50, RightColumn, 95, "Master Volume"), 50);
}

TEST_F(SettingsMenu, AudioDriverChoiceCoversTheFirstSixNames) {
    struct AudioCase {
        int names;
        int before;
        int after;
    };
    // With eight names, 5 wraps to 0; with three, 2 wraps to 0; with none the choice ends at 0
    // whatever it was.
    const AudioCase cases[] = {{8, 7, 2}, {8, 5, 0}, {8, 4, 5}, {3, 2, 0}, {3, 1, 2}, {0, 0, 0}, {0, 3, 0}};
    OpenPanel();
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.names << " names, from " << c.before);
        Config.AudioBackendNames.clear();
        for (int k = 0; k < c.names; ++k) Config.AudioBackendNames.push_back("Driver " + std::to_string(k));
        Settings[AudioBackend] = c.before;
        // The audio driver button, 36 below the panel's top in the right column.
        PointAt(RightColumn + 10, 20 + 36);
        Click();
        EXPECT_EQ(Settings[AudioBackend], c.after);
    }
}

TEST_F(SettingsMenu, BindingButtonsCaptureWhatIsHeld) {
    struct BindCase {
        int mouseControl;
        int slot;
        int x, y;
        int key;
        int expected;
    };
    // A key held while a button is pointed at is stored in its slot, and Backspace stores 0. In
    // mouse-driven play slot 0 keeps its default 38.
    const BindCase cases[] = {
        {0, 0, 320, 50, 'Q', 'Q'},
        {0, 0, 320, 50, KeyBackspace, 0},
        {0, 3, 270, 100, KeyUpArrow, KeyUpArrow},
        {0, 60 + 10, 840 + 24, 180 + 60 + 24, 'Q', 'Q'},
        {0, 20 + 13, 440 + 24, 180 + 24, KeyRightArrow, KeyRightArrow},
        // The grid only exists while the game is not mouse-driven.
        {1, 0, 320, 50, 'Q', 38},
    };
    for (const BindCase& c : cases) {
        SCOPED_TRACE(c.slot);
        // Config, the settings tables and the panel are rebuilt so each case starts from the
        // default bindings.
        Config = {};
        CreateSettingsTables();
        Panel = {};
        Game.MouseControl = c.mouseControl;
        OpenPanel();
        PointAt(c.x, c.y);
        // The key is held through one Step, when the capture happens, and then released.
        RigKeyDown(c.key);
        Step();
        RigKeyUp(c.key);
        Step();
        EXPECT_EQ(Bindings[c.slot], c.expected);
    }
}

TEST_F(SettingsMenu, BindingButtonsWaitForTheWholePanel) {
    Game.MouseControl = 0;
    Frame.SettingsPanelOpen = 1;
    // Eight steps leave the panel at -44, and the next step moves it to -12, still sliding.
    for (int i = 0; i < 8; ++i) Step();
    PointAt(320, -12 + 10 + 24);
    RigKeyDown('Q');
    Step();
    ASSERT_EQ(Panel.PanelY, -12);
    // Nothing is captured while the panel slides, even with the pointer on the button and Q held.
    EXPECT_EQ(Bindings[0], 38);
    Step();
    ASSERT_EQ(Panel.PanelY, 20);
    // Open at 20, the same button is now at y 50, and the Q still held is taken.
    PointAt(320, 50);
    Step();
    EXPECT_EQ(Bindings[0], 'Q');
}

TEST_F(SettingsMenu, JoystickLinesToggleTheirStick) {
    ports.push_back(RigAttachJoystick("Test Pad", 4, true));
    ports.push_back(RigAttachJoystick("Other Pad", 4, true));
    InitJoysticks();
    ASSERT_EQ(Joysticks.JoystickCount, 2);
    OpenPanel();
    // The first joystick line; the click turns stick 1 on, and ClickLeft is consumed rather than
    // left for a screen.
    PointAt(RightColumn + 3, 20 + 245 + 7);
    Click();
    EXPECT_EQ(Joysticks.JoyEnabled[1], 1);
    EXPECT_EQ(Joysticks.JoyEnabled[2], 0);
    EXPECT_EQ(Frame.ClickLeft, 0);
    Click();
    EXPECT_EQ(Joysticks.JoyEnabled[2], 1);
}

// "Apply" in a running program: the whole display setup runs again.
TEST_F(SettingsMenu, ApplySavesAndSetsTheDisplayUpAgain) {
    // The log is opened from the Files folder, so Debug.txt is written there, and then the game
    // folder is made current again.
    ChangeDir("..");
    OpenLog();
    ChangeDir(GameFolder());
    // Small modes: the software renderer's cost grows with the display's pixels.
    RigSetModes({{320, 240, 32, 60}, {400, 300, 32, 60}, {480, 360, 32, 60}});
    Settings[ScreenWidth] = 320;
    Settings[ScreenHeight] = 240;
    // A slow clock keeps the self-test to its first judged step.
    RigSetSleepHook([] { RigAdvanceClock(40); });
    ApplyDisplaySettings();
    ASSERT_EQ(Display.DisplayWidth, 320);
    ASSERT_EQ(Display.DisplayShown, 1);

    Panel = {};
    Frame.SettingsPanelOpen = 1;
    for (int i = 0; i < 10; ++i) Step();
    PointAt(100, 120);
    Tap(KeyRightArrow);
    ASSERT_EQ(Settings[ScreenWidth], 400);
    // The panel's lines are 40 units high on a display this small; "Apply" moved down with them.
    PointAtText("Apply");
    Click();
    RigSetSleepHook(nullptr);
    CloseLog();

    // Apply closed the panel, saved Width=400 to Setup.ini and set the display up again, so the
    // log shows a second engine test.
    EXPECT_EQ(Frame.SettingsPanelOpen, 0);
    EXPECT_EQ(Display.DisplayWidth, 400);
    EXPECT_EQ(Display.DisplayHeight, 300);
    const fs::path files = root / "Files";
    EXPECT_NE(FileBytes(files / "Setup.ini").find("Width=400"), std::string::npos);
    const std::string log = FileBytes(files / "Debug.txt");
    EXPECT_NE(log.find("\tChanged Graphics Mode ingame."), std::string::npos);
    const size_t firstTest = log.find("Starting Engine Test");
    ASSERT_NE(firstTest, std::string::npos);
    EXPECT_NE(log.find("Starting Engine Test", firstTest + 1), std::string::npos);
    // The suite's 1280 x 960 display is restored for the tests that follow.
    RigSetModes({});
    OpenDisplay(1280, 960, 0, 60);
    SetLogicalResolution(1280, 960);
}

// Started with --renderer, the panel's renderer button reads the renderer the command line chose,
// not the saved one, and "Apply" with nothing changed keeps it; the saved choice stays in the file.
TEST_F(SettingsMenu, ThePanelShowsTheRendererTheCommandLineChoseAndApplyKeepsIt) {
    ChangeDir("..");
    OpenLog();
    ChangeDir(GameFolder());
    RigSetModes({{320, 240, 32, 60}});
    RigSetSleepHook([] { RigAdvanceClock(40); });
    const char* names[] = {"OpenGL", "DirectX 9", "DirectX 7"};
    const char* filed[] = {"GFX Engine = OpenGL", "GFX Engine = DX9", "GFX Engine = DX7"};
    auto drew = [](const std::string& text) { return !TextsReading(RigDrawnSoFar(), text).empty(); };
    for (int chosen = 0; chosen < 3; ++chosen) {
        // The saved engine always differs from the chosen one: 0 saves 1, 1 saves 2, 2 saves 0.
        const int saved = (chosen + 1) % 3;
        SCOPED_TRACE(names[chosen]);
        Settings[ScreenWidth] = 320;
        Settings[ScreenHeight] = 240;
        Settings[GfxEngine] = saved;
        // Setup.ini now holds the saved engine, which must still be there after Apply.
        ASSERT_TRUE(SaveSettings());
        // Cleared so ApplyDisplaySettings takes the command-line option again in every case.
        Display.DisplayShown = 0;
        Display.CommandLineKept = 0;
        Options = {};
        Options.GfxEngine = chosen;
        ApplyDisplaySettings();
        ASSERT_EQ(Display.AppliedEngine, chosen);
        Panel = {};
        OpenPanel();
        EXPECT_TRUE(drew(names[chosen]));
        EXPECT_FALSE(drew(names[saved]));
        PointAtText("Apply");
        Click();
        EXPECT_EQ(Display.AppliedEngine, chosen);
        EXPECT_EQ(Settings[GfxEngine], saved);
        // Apply with nothing changed still writes the saved engine, not the one in use.
        EXPECT_NE(FileBytes(root / "Files" / "Setup.ini").find(filed[saved]), std::string::npos);
    }
    // Options and the kept flag are cleared so later tests see no command-line choice.
    Options = {};
    Display.CommandLineKept = 0;
    RigSetSleepHook(nullptr);
    CloseLog();
    RigSetModes({});
    OpenDisplay(1280, 960, 0, 60);
    SetLogicalResolution(1280, 960);
}

}  // namespace

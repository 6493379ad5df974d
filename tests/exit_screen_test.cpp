#include <gtest/gtest.h>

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
#include "engine/exit_path.h"
#include "engine/exit_screen.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "scores/records.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

using namespace fw;

namespace fs = std::filesystem;

namespace {

enum EventKind { KeyDown, KeyUp, ButtonDown, JoyButtonDown, CloseWindow };

struct InputEvent {
    int at;  // milliseconds after the thanks screen was shown
    EventKind kind;
    int code;
};

void Apply(const InputEvent& event, int joystickPort) {
    switch (event.kind) {
    case KeyDown: RigKeyDown(event.code); break;
    case KeyUp: RigKeyUp(event.code); break;
    case ButtonDown: RigButtonDown(event.code); break;
    case JoyButtonDown: RigSetJoyButton(joystickPort, event.code, true); break;
    case CloseWindow: RigRequestClose(); break;
    }
}

class ExitScreenRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RigUseHeadless(true);
        RigUseVirtualClock(true);
        ASSERT_TRUE(InitPlatform());
        RigSetVsync(false);
    }
    static void TearDownTestSuite() { ShutdownPlatform(); }

    void SetUp() override {
        char pattern[] = "/tmp/exit-screen-XXXXXX";
        root = mkdtemp(pattern);
        files = root / "Files";
        EnterGameTree(root);
        ResetFramework();
        // As start-up leaves it once the settings are read.
        RememberGameFolder();
        Display.DisplayWidth = 320;
        Display.DisplayHeight = 240;
        ASSERT_TRUE(OpenDisplay(320, 240, 0, 60));
        SetLogicalResolution(1280, 960);
    }
    void TearDown() override {
        RigSetFlipHook(nullptr);
        RigSetSleepHook(nullptr);
        RigReleaseAll();
        if (joystickPort >= 0) RigDetachJoystick(joystickPort);
        PollInput();
        CloseRequested();
        CloseLog();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Runs the exit screen with the keys held on arrival and the later input; returns the
    // milliseconds from the thanks screen to the end, or -1 when it never ended.
    int Run(const std::vector<int>& heldOnArrival, const std::vector<InputEvent>& events) {
        for (int key : heldOnArrival) RigKeyDown(key);
        // As the last frame's sample left them.
        PollInput();
        int64_t shownAt = -1;
        size_t next = 0;
        RigSetFlipHook([&] { shownAt = Millis(); });
        RigSetSleepHook([&] {
            if (shownAt < 0) return;
            // A wait that never ends fails the timing check instead of hanging the run.
            if (Millis() - shownAt > 10000) RigRequestClose();
            while (next < events.size() && Millis() - shownAt >= uint32_t(events[next].at)) Apply(events[next++], joystickPort);
        });
        int elapsed = -1;
        try {
            ExitScreen();
        } catch (const ProgramEnd&) {
            elapsed = int(Millis() - shownAt);
        }
        RigSetFlipHook(nullptr);
        RigSetSleepHook(nullptr);
        return elapsed;
    }

    fs::path root;
    fs::path files;
    int joystickPort = -1;
};

TEST_F(ExitScreenRun, WaitsForReleaseThenForAPress) {
    struct ExitCase {
        const char* name;
        std::vector<int> held;
        std::vector<InputEvent> events;
        int endsAt;
    };
    const ExitCase cases[] = {
        {"Alt+F4 kept down gives up after 120 rounds of 16 ms", {KeyF4, KeyLeftAlt}, {}, 120 * 16},
        {"Escape from the title is let go, then a key", {KeyEscape}, {{300, KeyUp, KeyEscape}, {600, KeyDown, 'A'}},
         600},
        // While either is down nothing else is detected either, so they must be let go first.
        {"F11 alone is no input", {KeyF11}, {{500, KeyDown, 'A'}, {700, KeyUp, KeyF11}}, 700},
        {"F12 alone is no input", {KeyF12}, {{450, KeyUp, KeyF12}, {460, KeyDown, 'A'}}, 460},
        {"left button", {}, {{200, ButtonDown, 1}}, 200},
        {"right button", {}, {{210, ButtonDown, 2}}, 210},
        {"window closed", {}, {{150, CloseWindow, 0}}, 150},
        {"stick button", {}, {{250, JoyButtonDown, 3}}, 250},
    };
    joystickPort = RigAttachJoystick("Pad", 4, true);
    for (int axis = AxisX; axis <= AxisV; ++axis) RigSetJoyAxis(joystickPort, axis, 0.0f);
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        InitJoysticks();
        ASSERT_TRUE(OpenDisplay(320, 240, 0, 60));
        EXPECT_EQ(Run(c.held, c.events), c.endsAt);
        RigReleaseAll();
        for (int b = 0; b < 4; ++b) RigSetJoyButton(joystickPort, b, false);
        PollInput();
        CloseRequested();
    }
}

// With no window to show the thanks in (none could be opened again, or the display is gone), nobody
// could answer them: the exit screen saves and ends at once instead of waiting for a key.
TEST_F(ExitScreenRun, WithoutAWindowItSavesAndEndsAtOnce) {
    CloseDisplay();
    EXPECT_EQ(Run({}, {}), 0);
    EXPECT_TRUE(fs::exists(files / "Setup.ini"));
}

TEST_F(ExitScreenRun, SavesBothFilesAndSaysGoodbye) {
    Settings[MasterVolume] = 73;
    Game.CurrentScore = 4321;
    AddScore(false);
    ASSERT_EQ(Run({}, {{20, KeyDown, 'A'}}), 20);

    EXPECT_NE(FileBytes(files / "Setup.ini").find("Master = 73"), std::string::npos);
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    ASSERT_EQ(Hiscores.LocalScores.size(), 1u);
    EXPECT_EQ(Hiscores.LocalScores[0]->Score, 4321);
    // Each file saved once, before the goodbye.
    EXPECT_NE(FileBytes(files / "Debug.txt")
                  .find("\tSetup.ini saved\r\n\tnuscores.dat saved\r\nClosing Up\r\n\r\nBye!\r\n\r\nPlay again, soon!!\r\n"),
              std::string::npos);
}

// The fonts a 1280 x 960 display loads: there every line fits the nominal spacing, so each
// keeps its place.
TEST_F(ExitScreenRun, ThanksAndEightLinesInTheirPlacesFontsAndColours) {
    struct Shown {
        const char* text;
        int left;  // -1: centred on the screen
        int top;
        int fontEntry;  // in FontGrid
        RGB colour;
    };
    const int cx = 640;
    const int cy = 480;
    Assets.FontGrid[6] = LoadFontFile(GameFilesDir() + "Common/November.ttf", 52);
    Assets.FontGrid[15] = LoadFontFile(GameFilesDir() + "Common/Blue Highway.ttf", 40);
    ASSERT_TRUE(Assets.FontGrid[6] && Assets.FontGrid[15]) << "the asset pack is not built";
    const RGB cream{255, 255, 180};
    const RGB peach{255, 210, 180};
    const RGB ice{180, 255, 255};
    const std::vector<Shown> expected = {
        {"Thanks for Playing", -1, cy - 26, 6, ice},
        {"Why not take the next few minutes to hop back to the site", 40, cy + 40, 15, cream},
        {"where you found this game, and leave a comment.", 40, cy + 80, 15, cream},
        {"Good or bad, every little helps.", 40, cy + 130, 15, cream},
        {"There are so many wonderful homebrew communities", 40, cy + 180, 15, peach},
        {"and developers out there, who bring you hundreds", 40, cy + 220, 15, peach},
        {"of free games, every month.", 40, cy + 260, 15, peach},
        {"Give a little back.", 40, cy + 320, 15, cream},
        {"Feedback is King", 40, cy + 380, 15, ice},
    };
    RigRecordDrawing(true);
    ASSERT_EQ(Run({}, {{20, KeyDown, 'A'}}), 20);
    const std::vector<DrawnText>& texts = RigPresentedFrame().texts;
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Shown& want = expected[i];
        const DrawnText& got = texts[i];
        SCOPED_TRACE(want.text);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.font, Assets.FontGrid[want.fontEntry]);
        if (want.left < 0) {
            EXPECT_NEAR((got.box.left + got.box.right) / 2, cx, 0.5f);
        } else {
            EXPECT_FLOAT_EQ(got.box.left, want.left);
        }
        EXPECT_FLOAT_EQ(got.box.top, want.top);
        EXPECT_EQ(got.paint.red, want.colour.r);
        EXPECT_EQ(got.paint.green, want.colour.g);
        EXPECT_EQ(got.paint.blue, want.colour.b);
        EXPECT_FLOAT_EQ(got.paint.alpha, 1);
    }
}

TEST_F(ExitScreenRun, AFailedSaveDoesNotStopTheExit) {
    // A folder where the settings file belongs: it cannot be replaced, and must survive.
    fs::create_directories(files / "Setup.ini" / "keep");
    Game.CurrentScore = 99;
    AddScore(false);
    EXPECT_EQ(Run({}, {{40, ButtonDown, 1}}), 40);
    EXPECT_TRUE(fs::exists(files / "Setup.ini" / "keep"));
    EXPECT_TRUE(fs::is_regular_file(files / GameFolder() / "nuscores.dat"));
}

}  // namespace

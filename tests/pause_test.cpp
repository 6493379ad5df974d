#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "config/controls.h"
#include "config/settings.h"
#include "core/game_identity.h"
#include "core/messages.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/pause.h"
#include "engine/settings_menu.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

using namespace fw;

namespace fs = std::filesystem;

namespace {

const std::set<int> MenuKeys{KeyEscape, KeySpace, KeyEnter, KeyUpArrow, KeyDownArrow, 'X'};
// Beside the keys: the left button held, and the pointer moved over an item.
constexpr int LeftButton = 1;
constexpr int OverContinue = -1;
constexpr int OverQuit = -2;

// Keys held from a moment of the menu on.
using Held = std::set<int>;

void HoldExactly(const Held& keys) {
    for (int key : MenuKeys) {
        if (keys.contains(key))
            RigKeyDown(key);
        else
            RigKeyUp(key);
    }
    // The items' rows at logical y 420 and 480, a 640 x 480 display at half that.
    if (keys.contains(OverContinue)) RigMovePointer(100, 225);
    if (keys.contains(OverQuit)) RigMovePointer(100, 255);
    if (keys.contains(LeftButton) != ButtonHeld(1)) {
        if (keys.contains(LeftButton))
            RigButtonDown(1);
        else
            RigButtonUp(1);
    }
}

class PauseMenuRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(OpenSuiteDisplay(640, 480));
        char pattern[] = "/tmp/pause-XXXXXX";
        root = mkdtemp(pattern);
        fs::create_directories(root / "Files" / GameFolder());
        fs::current_path(root / "Files" / GameFolder());
    }
    static void TearDownTestSuite() {
        CloseSuiteDisplay();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void SetUp() override {
        ResetFramework();
        // No bindings but the ones a case makes.
        Config = {};
        Frame.FrameStartMillis = Millis();
        Display.DisplayWidth = 640;
        Display.DisplayHeight = 480;
        Draw.DrawLimit[MainSprites] = 50000;
    }
    void TearDown() override {
        RigSetFlipHook(nullptr);
        RigSetSleepHook(nullptr);
        RigReleaseAll();
        PollInput();
    }

    // Opens the menu with Escape from a game, keeps Escape down for escapeSleeps sleeps of the
    // opening wait, then holds frames[k] from menu frame k + 1 on. Escape is let go as soon as
    // the menu has its answer, and held once the script has run out.
    int Run(int escapeSleeps, const std::vector<Held>& frames) {
        menuFrames = 0;
        highlights.clear();
        int sleeps = 0;
        RigSetSleepHook([&] {
            if (menuFrames == 0 && ++sleeps == escapeSleeps) {
                flipsAtOpening = RigFlipCount();
                HoldExactly(frames.empty() ? Held{} : frames[0]);
            }
            if (Pause.result != 0) RigKeyUp(KeyEscape);
        });
        RigSetFlipHook([&] {
            if (Frame.PlayState != 2) return;
            highlights.push_back(Pause.highlighted);
            ++menuFrames;
            if (menuFrames < int(frames.size()))
                HoldExactly(frames[menuFrames]);
            else if (menuFrames > int(frames.size()) + 3)
                HoldExactly({KeyEscape});
        });
        Frame.PlayState = 1;
        // Away from the items, and at rest.
        RigMovePointer(600, 20);
        HoldExactly({KeyEscape});
        SampleInput();
        SampleInput();
        BeginFrame(1);
        const int result = FinishFrame(1);
        RigSetFlipHook(nullptr);
        RigSetSleepHook(nullptr);
        return result;
    }

    static fs::path root;
    int menuFrames = 0;
    int flipsAtOpening = -1;
    std::vector<int> highlights;
};
fs::path PauseMenuRun::root;

TEST_F(PauseMenuRun, Choices) {
    const int None = -1;
    const int Cont = PauseContinue;
    const int Quit = PauseQuit;
    struct PauseCase {
        const char* name;
        int escapeSleeps;
        std::vector<Held> frames;
        int result;
        std::vector<int> highlights;  // the item shown selected, frame by frame
    };
    // frames[0] is held when the menu opens; frames[k] from the picture of frame k on, so an
    // Escape in it answers at the end of frame k.
    const std::vector<PauseCase> cases = {
        {"held Escape keeps the menu shut until let go, then pressed again", 40, {{}, {}, {KeyEscape}}, 1,
         {Cont, Cont}},
        {"select held at opening waits for a release", 1, {{KeySpace}, {KeySpace}, {}, {KeySpace}}, 1,
         {Cont, Cont, Cont, Cont}},
        {"down held at opening waits for a release", 1,
         {{KeyDownArrow}, {KeyDownArrow}, {}, {KeyDownArrow}, {KeyEscape}}, 99, {Cont, Cont, Cont, Quit}},
        {"up from Continue lands on Quit", 1, {{}, {KeyUpArrow}, {}, {KeySpace}}, 99, {Cont, Quit, Quit, Quit}},
        {"down from Quit shows no item for a frame", 1,
         {{}, {KeyUpArrow}, {}, {KeyDownArrow, KeySpace}, {KeySpace}, {}, {KeySpace}}, 1,
         {Cont, Quit, Quit, None, Cont, Cont, Cont}},
        {"Escape on Quit quits", 1, {{}, {KeyUpArrow}, {}, {KeyEscape}}, 99, {Cont, Quit, Quit}},
        {"Escape on Continue continues", 1, {{}, {KeyDownArrow}, {}, {KeyDownArrow}, {KeyEscape}}, 1,
         {Cont, Quit, Quit, None}},
        {"one step per hold", 1, {{}, {KeyDownArrow}, {KeyDownArrow}, {KeyDownArrow}, {}, {KeySpace}}, 99,
         {Cont, Quit, Quit, Quit, Quit, Quit}},
        {"up and select together only move", 1, {{}, {KeyUpArrow, KeySpace}, {KeySpace}, {}, {KeySpace}}, 99,
         {Cont, Quit, Quit, Quit, Quit}},
        {"a bound button of player three selects", 1, {{}, {'X'}}, 1, {Cont, Cont}},
        {"Return selects as Space does", 1, {{}, {KeyUpArrow}, {}, {KeyEnter}}, 99, {Cont, Quit, Quit, Quit}},
        {"the pointer moved over Quit lights it, and a click there quits", 1, {{}, {OverQuit}, {LeftButton}}, 99,
         {Cont, Quit, Quit}},
        // The pointer lights an item only as it moves over it; a click takes the item under it.
        {"a click on Continue continues wherever the keys put the light", 1,
         {{}, {OverContinue}, {KeyUpArrow}, {}, {LeftButton}}, 1, {Cont, Cont, Quit, Quit, Cont}},
        {"the left button held at opening clicks nothing until let go", 1,
         {{OverQuit, LeftButton}, {LeftButton}, {}, {LeftButton}}, 99, {Cont, Quit, Quit, Quit}},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Config = {};
        Bindings[40 + ControlButton2] = 'X';
        const int flipsBefore = RigFlipCount();
        EXPECT_EQ(Run(c.escapeSleeps, c.frames), c.result);
        EXPECT_EQ(highlights, c.highlights);
        EXPECT_EQ(Frame.PlayState, 1);
        // Nothing is drawn while the opening Escape is still down.
        EXPECT_EQ(flipsAtOpening, flipsBefore);
    }
}

// The menu's picture is the game's own screen: the frame cycle takes it before it draws the
// settings panel, the debug overlay and the message lines over it.
TEST_F(PauseMenuRun, ThePictureHoldsTheGameScreenWithoutTheOverlays) {
    SetAutoCentreHandles(true);  // as the game runs
    Frame.DebugOverlay = 1;
    AddMessage("A message line", 1);
    Frame.SettingsPanelOpen = 1;
    Panel.PanelY = 20;
    Pixmap picture;
    RigSetSleepHook([&] {
        if (Frame.PlayState == 2) RigKeyUp(KeyEscape);
    });
    RigSetFlipHook([&] {
        if (Frame.PlayState != 2 || picture) return;
        // The picture alone, stretched back over the whole display it was taken from.
        Cls();
        ResetDrawState();
        ApplyScale(2);
        DrawImageAt(Pause.Picture, 640, 480, 0);
        picture = GrabPixmap(0, 0, 640, 480);
        RigKeyDown(KeyEscape);
    });
    Frame.PlayState = 1;
    RigKeyDown(KeyEscape);
    PollInput();
    // The game's screen: white on the left, black on the right.
    BeginFrame(1);
    ResetDrawState();
    DrawRect(0, 0, 640, 960);
    EXPECT_EQ(FinishFrame(1), 1);
    ASSERT_TRUE(picture);
    struct Spot {
        const char* what;
        int x, y;
        uint32_t colour;
    };
    const Spot spots[] = {
        {"under the debug overlay", 4, 4, 0xFFFFFFFF},     {"under the message line", 4, 476, 0xFFFFFFFF},
        {"under the settings panel", 600, 100, 0xFF000000}, {"under the panel's edge", 600, 159, 0xFF000000},
        {"the game's white", 200, 300, 0xFFFFFFFF},         {"the game's black", 500, 300, 0xFF000000},
    };
    for (const Spot& spot : spots) EXPECT_EQ(ReadPixel(picture, spot.x, spot.y), spot.colour) << spot.what;
    SetAutoCentreHandles(false);
}

TEST_F(PauseMenuRun, GameClockSkipsThePause) {
    Frame.GameStartMillis = Millis();
    const uint32_t before = Millis();
    const int32_t startBefore = Frame.GameStartMillis;
    std::vector<Held> frames(30, Held{});
    frames.push_back({KeySpace});
    ASSERT_EQ(Run(100, frames), 1);
    const uint32_t spent = Millis() - before;
    const int32_t moved = Frame.GameStartMillis - startBefore;
    ASSERT_GT(spent, 30u * 15u);
    // Only the frame that opened the menu still counts as game time.
    EXPECT_LE(uint32_t(moved), spent);
    EXPECT_GE(uint32_t(moved), spent - 20);
}

TEST_F(PauseMenuRun, TheGameIsReseededAfterThePause) {
    // The menu's fixed seed must not leak into the game: two pauses leave different sequences.
    ASSERT_EQ(Run(1, {{}, {KeyEscape}}), 1);
    const int first = RandInt(1, 1000000);
    RigAdvanceClock(777);
    ASSERT_EQ(Run(1, {{}, {KeyEscape}}), 1);
    EXPECT_NE(RandInt(1, 1000000), first);
}

// The cloud of titles is the same picture on every frame: the same places and colours, 140 titles
// behind the box and 40 over it.
TEST_F(PauseMenuRun, TheCloudIsTheSameOnEveryFrame) {
    using Title = std::tuple<float, float, int, int, int>;
    std::vector<std::vector<Title>> clouds;
    RigRecordDrawing(true);
    RigSetFlipHook([&] {
        if (Frame.PlayState != 2) return;
        const DrawnFrame& shown = RigPresentedFrame();
        int box = -1;
        for (const DrawnRect& rect : shown.rects) {
            if (rect.paint.red == 0 && rect.paint.alpha == 0.5f) box = rect.paint.order;
        }
        std::vector<Title> cloud;
        int behind = 0;
        for (const DrawnText& t : shown.texts) {
            if (t.text != WindowTitle()) continue;
            cloud.emplace_back(t.x, t.y, t.paint.red, t.paint.green, t.paint.blue);
            behind += t.paint.order < box;
        }
        EXPECT_EQ(cloud.size(), 180u);
        EXPECT_EQ(behind, 140);
        clouds.push_back(cloud);
        if (clouds.size() == 3) RigKeyDown(KeyEscape);
    });
    RigSetSleepHook([] {
        if (Pause.result != 0 || Pause.phase == 0) RigKeyUp(KeyEscape);
    });
    Frame.PlayState = 1;
    RigKeyDown(KeyEscape);
    PollInput();
    BeginFrame(1);
    EXPECT_EQ(FinishFrame(1), 1);
    RigRecordDrawing(false);
    ASSERT_EQ(clouds.size(), 3u);
    EXPECT_EQ(clouds[1], clouds[0]);
    EXPECT_EQ(clouds[2], clouds[0]);
    EXPECT_NE(std::get<0>(clouds[0][0]), std::get<0>(clouds[0][1]));
}

// Escape that answers the menu may stay down: the menu returns only once it is let go, or the
// game's next frame would see it held and open the menu again.
TEST_F(PauseMenuRun, TheMenuReturnsOnlyOnceEscapeIsLetGo) {
    int menuFrames = 0;
    int sleepsAfterAnswer = 0;
    RigSetSleepHook([&] {
        if (Frame.PlayState == 2 && menuFrames == 0) RigKeyUp(KeyEscape);  // the opening press
        if (Pause.result != 0 && ++sleepsAfterAnswer == 20) RigKeyUp(KeyEscape);
    });
    RigSetFlipHook([&] {
        if (Frame.PlayState == 2 && ++menuFrames == 2) RigKeyDown(KeyEscape);
    });
    Frame.PlayState = 1;
    RigKeyDown(KeyEscape);
    PollInput();
    BeginFrame(1);
    EXPECT_EQ(FinishFrame(1), 1);
    EXPECT_GE(sleepsAfterAnswer, 20) << "the menu returned with Escape still held";
    EXPECT_FALSE(KeyHeld(KeyEscape));
    RigKeyUp(KeyEscape);
}

}  // namespace

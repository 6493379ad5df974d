#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "core/log.h"
#include "core/messages.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/settings_menu.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t White = 0xFFFFFFFF;

// A 1280 x 960 window on the headless rig with the virtual clock, inside a game folder of a fresh
// shared files folder.
class FrameCycle : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ttb-frame-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "Files" / "285");
        previous = fs::current_path();
        ASSERT_TRUE(ChangeDir((root / "Files" / "285").string()));
        RigUseHeadless(true);
        RigUseVirtualClock(true, 1000);
        ASSERT_TRUE(InitPlatform());
        ASSERT_TRUE(OpenDisplay(1280, 960, 0, 60));
        SetLogicalResolution(1280, 960);
        Display = {};
        Display.DisplayWidth = 1280;
        Display.DisplayHeight = 960;
        Draw = {};
        Panel = {};
        Config = {};
        CreateSettingsTables();
        Frame = {};
        Frame.FrameStartMillis = static_cast<int32_t>(Millis());
    }
    void TearDown() override {
        RigSetFlipHook(nullptr);
        RigSetSleepHook(nullptr);
        RigReleaseAll();
        CloseLog();
        ShutdownPlatform();
        fs::current_path(previous);
        fs::remove_all(root);
    }
    // The game's default window, logical space unchanged.
    void UseDefaultWindow() {
        ASSERT_TRUE(OpenDisplay(800, 600, 0, 60));
        SetLogicalResolution(1280, 960);
        Display.DisplayWidth = 800;
        Display.DisplayHeight = 600;
    }
    // One iteration of a screen whose own work takes workMs.
    int Cycle(uint32_t workMs = 0, int showPointer = 0) {
        Cls();
        RigAdvanceClock(workMs);
        return FinishFrame(showPointer);
    }
    // A screen that paints itself white, so every overlay shows as a change.
    int WhiteCycle() {
        SetColor(255, 255, 255);
        SetAlpha(1);
        DrawRect(0, 0, 1280, 960);
        return FinishFrame(0);
    }
    // A tap the previous cycle's sample took in.
    static void Press(int key) {
        RigKeyDown(key);
        RigKeyUp(key);
        PollInput();
    }
    std::vector<fs::path> Screenshots() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(root / "Files")) {
            if (entry.path().extension() == ".png") found.push_back(entry.path());
        }
        return found;
    }
    fs::path root;
    fs::path previous;
};

// The rows of the bottom-left corner that something other than the white screen covers.
struct RowSpan {
    int top = -1;
    int bottom = -1;
};
RowSpan MarkedRows() {
    const Pixmap shot = GrabPixmap(0, 800, 40, 160);
    RowSpan span;
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (ReadPixel(shot, x, y) == White) continue;
            if (span.top < 0) span.top = 800 + y;
            span.bottom = 800 + y;
            break;
        }
    }
    return span;
}

bool AnyPixel(const Pixmap& shot, const std::function<bool(uint32_t)>& test) {
    for (int y = 0; y < PixmapHeightOf(shot); ++y) {
        for (int x = 0; x < PixmapWidthOf(shot); ++x) {
            if (test(ReadPixel(shot, x, y))) return true;
        }
    }
    return false;
}

TEST_F(FrameCycle, CyclesLastAtLeastFifteenMilliseconds) {
    const struct {
        uint32_t work;
        uint32_t cycle;
    } cases[] = {{0, 15}, {5, 15}, {14, 15}, {15, 16}, {40, 41}};
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) {
            const uint32_t start = Millis();
            Cycle(c.work);
            EXPECT_EQ(Millis() - start, c.cycle) << "work " << c.work;
            EXPECT_EQ(Frame.FrameMillis, static_cast<int32_t>(c.cycle)) << "work " << c.work;
        }
    }
}

TEST_F(FrameCycle, PacingSurvivesTheClockWrapping) {
    RigUseVirtualClock(true, 0xFFFFFFF0u);
    Frame.FrameStartMillis = static_cast<int32_t>(Millis());
    for (int i = 0; i < 3; ++i) Cycle();
    EXPECT_EQ(Frame.FrameMillis, 15);
    EXPECT_EQ(Millis(), 0xFFFFFFF0u + 45);
}

TEST_F(FrameCycle, FrameRateIsSmoothedWithIntegerTruncation) {
    const struct {
        int32_t start;
        uint32_t cycle;
        std::vector<int32_t> rates;
    } cases[] = {
        {0, 16, {20, 34, 43, 49, 53, 56, 58, 59, 60, 60, 60, 60}},
        {62, 100, {44}},
        {0, 40, {8, 13, 17, 19, 21, 22, 23, 23, 23, 23}},
        {60, 40, {48, 40, 35, 31, 29, 27, 26, 25, 25, 25, 25}},
    };
    for (const auto& c : cases) {
        Frame.FpsSmoothed = c.start;
        // Presenting takes the rest of the cycle beyond the 15 ms of pacing.
        const uint32_t present = c.cycle - 15;
        RigSetFlipHook([present] { RigAdvanceClock(present); });
        std::vector<int32_t> seen;
        for (size_t i = 0; i < c.rates.size(); ++i) {
            Cycle();
            seen.push_back(Frame.Fps);
        }
        EXPECT_EQ(seen, c.rates) << "from " << c.start << " with " << c.cycle << " ms cycles";
    }
}

// The built-in font's 18-unit lines are taller than the nominal 16 from the bottom and 14 apart,
// but its ink (rows 2 to 15 of the line) is not: the bottom line keeps its ink on screen, 16 units
// up, and a newer one stands 15 above it, one clear unit between their inks.
TEST_F(FrameCycle, MessageLinesStackAndMoveDownWhenOlderOnesExpire) {
    SetTextFont(nullptr);
    const int height = TextHeightOf();
    ASSERT_EQ(height, 18);
    const int bottomLine = 944;
    const int lastRow = 959;  // the backing reaches past the screen's edge
    const int spacing = 15;
    AddMessage("First message", 1);
    for (int cycle = 1; cycle <= 190; ++cycle) {
        if (cycle == 11) AddMessage("Second message", 1);
        const bool looked = cycle <= 12 || (cycle >= 178 && cycle <= 183) || cycle >= 189;
        if (!looked) {
            Cycle();
            continue;
        }
        WhiteCycle();
        const RowSpan rows = MarkedRows();
        if (cycle <= 10 || (cycle > 180 && cycle <= 190)) {
            ASSERT_EQ(rows.top, bottomLine) << "cycle " << cycle;
            ASSERT_EQ(rows.bottom, lastRow) << "cycle " << cycle;
        } else {
            ASSERT_EQ(rows.top, bottomLine - spacing) << "cycle " << cycle;
            ASSERT_EQ(rows.bottom, lastRow) << "cycle " << cycle;
        }
    }
    EXPECT_TRUE(Messages.MessageList.empty());
    WhiteCycle();
    EXPECT_EQ(MarkedRows().top, -1);
}

TEST_F(FrameCycle, NewMessagesAreHighlightedForTheirFirstFiftyNineCycles) {
    auto yellowish = [](uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) < 120; };
    AddMessage("Saved Screenshot", 1);
    for (int cycle = 1; cycle <= 60; ++cycle) {
        if (cycle > 1 && cycle < 58) {
            Cycle();
            continue;
        }
        WhiteCycle();
        const bool highlighted = AnyPixel(GrabPixmap(0, 944, 100, 10), yellowish);
        EXPECT_EQ(highlighted, cycle < 60) << "cycle " << cycle;
    }
    ASSERT_EQ(Messages.MessageList.size(), 1u);
    EXPECT_EQ(Messages.MessageList.front().tick, 60);
    EXPECT_EQ(Messages.MessageList.front().c, 1);
}

TEST_F(FrameCycle, SlowSystemPresentsEverySecondCycle) {
    Settings[SlowSystem] = 1;
    const int flips = RigFlipCount();
    std::vector<bool> presenting;
    for (int i = 0; i < 6; ++i) {
        presenting.push_back(PresentingCycle());
        Cycle();
    }
    EXPECT_EQ(presenting, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_EQ(RigFlipCount() - flips, 3);
    Settings[SlowSystem] = 0;
    Cycle();
    Cycle();
    EXPECT_EQ(RigFlipCount() - flips, 5);
}

// A skipped cycle's frame is not drawn while the cycle waits: the next frame's clear drops it, so
// a slow machine spends nothing on a frame nobody sees, and the frame shown is drawn as ever.
TEST_F(FrameCycle, ASkippedCyclesFrameIsDroppedUndrawn) {
    SelectBackend(Backend::Direct3D7);
    ASSERT_TRUE(OpenDisplay(1280, 960, 0, 60));
    ASSERT_EQ(ActiveRendererName(), "software");
    // Every frame's pixels counted, whether or not it repeats the last.
    RigReuseBands(false);
    // Only a real wait draws ahead.
    RigUseVirtualClock(false);
    Settings[SlowSystem] = 1;
    Frame.FrameParity = 1;
    ASSERT_FALSE(PresentingCycle());
    const int64_t before = RigSoftwarePixels();
    const int flips = RigFlipCount();
    for (int cycle = 0; cycle < 2; ++cycle) {
        Frame.FrameStartMillis = static_cast<int32_t>(Millis());
        Cls();
        WhiteCycle();
    }
    EXPECT_EQ(RigFlipCount() - flips, 1);
    EXPECT_EQ(RigSoftwarePixels() - before, int64_t{1280} * 960);
    EXPECT_EQ(ScreenPixel(640, 480) & 0xFFFFFF, 0xFFFFFFu);
    RigReuseBands(true);
    SelectBackend(Backend::OpenGL);
}

TEST_F(FrameCycle, ScreenshotKeyWaitsForAPresentingCycleAndIsNotLost) {
    Settings[SlowSystem] = 1;
    Cycle();
    ASSERT_FALSE(PresentingCycle());
    Press(KeyF11);
    Cycle();
    EXPECT_TRUE(Screenshots().empty());
    Cycle();
    EXPECT_EQ(Screenshots().size(), 1u);
}

TEST_F(FrameCycle, ScreenshotHoldsTheScreenWithoutOverlays) {
    Frame.DebugOverlay = 1;
    AddMessage("A message line", 1);
    Cycle();
    Cycle();
    // The overlays are in the back buffer now; the next screen clears it before they come back.
    ASSERT_TRUE(AnyPixel(GrabPixmap(0, 0, 200, 200), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }));
    Press(KeyF11);
    Cycle();
    const std::vector<fs::path> shots = Screenshots();
    ASSERT_EQ(shots.size(), 1u);
    const Pixmap picture = LoadPixmap(shots.front().string());
    ASSERT_TRUE(picture);
    EXPECT_FALSE(AnyPixel(picture, [](uint32_t p) { return (p & 0xFFFFFF) != 0; }));
}

TEST_F(FrameCycle, DebugOverlayTogglesOnF12) {
    auto lit = [](uint32_t p) { return (p & 0xFFFFFF) != 0; };
    Cycle();
    EXPECT_FALSE(AnyPixel(GrabPixmap(0, 0, 300, 250), lit));
    Press(KeyF12);
    Cycle();
    EXPECT_EQ(Frame.DebugOverlay, 1);
    EXPECT_TRUE(AnyPixel(GrabPixmap(0, 0, 300, 250), lit));
    Cycle();
    EXPECT_TRUE(AnyPixel(GrabPixmap(0, 0, 300, 250), lit));
    Press(KeyF12);
    Cycle();
    EXPECT_EQ(Frame.DebugOverlay, 0);
    EXPECT_FALSE(AnyPixel(GrabPixmap(0, 0, 300, 250), lit));
}

TEST_F(FrameCycle, PointerIsSampledOncePerCycle) {
    RigMovePointer(101, 51);
    Cycle();
    EXPECT_EQ(Frame.CursorX, 101);
    EXPECT_EQ(Frame.CursorY, 51);
    RigMovePointer(700, 900);
    Cycle();
    EXPECT_EQ(Frame.CursorPrevX, 101);
    EXPECT_EQ(Frame.CursorPrevY, 51);
    EXPECT_EQ(Frame.CursorX, 700);
    EXPECT_EQ(Frame.CursorY, 900);
}

// A press that begins and ends while a cycle waits reaches the next frame: held for that frame
// and counted once, be it a key, a mouse button or a joystick button.
TEST_F(FrameCycle, APressShorterThanACycleIsReadByTheNextFrameOnce) {
    const int pad = RigAttachJoystick("Pad", 4, false);
    ASSERT_EQ(pad, 0);
    struct Case {
        const char* input;
        std::function<void(bool)> press;
        std::function<bool()> held;
        std::function<int()> count;  // null where nothing counts it
    };
    const std::vector<Case> cases = {
        {"key", [](bool down) { down ? RigKeyDown('1') : RigKeyUp('1'); }, [] { return KeyHeld('1'); },
         [] { return KeyHits('1'); }},
        {"left button", [](bool down) { down ? RigButtonDown(1) : RigButtonUp(1); }, [] { return ButtonHeld(1); },
         [] { return Frame.ClickLeft; }},
        {"right button", [](bool down) { down ? RigButtonDown(2) : RigButtonUp(2); }, [] { return ButtonHeld(2); },
         [] { return Frame.ClickRight; }},
        {"joystick button", [pad](bool down) { RigSetJoyButton(pad, 1, down); }, [pad] { return JoyButtonHeld(pad, 1); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        bool tapped = false;
        RigSetSleepHook([&] {
            if (std::exchange(tapped, true)) return;
            c.press(true);
            c.press(false);
        });
        Cycle();
        RigSetSleepHook(nullptr);
        EXPECT_TRUE(c.held());
        if (c.count) {
            EXPECT_EQ(c.count(), 1);
        }
        Cycle();
        EXPECT_FALSE(c.held());
        if (c.count) {
            EXPECT_EQ(c.count(), 0);
        }
    }
    RigDetachJoystick(pad);
}

// The pointer is the soft icon strip's last cell, its 24-unit square's top-left on the pointer
// (the handle is the centre, 12 units on at scale 1.5); it is drawn when the screen asks for it
// or while the settings panel is open.
TEST_F(FrameCycle, PointerIsDrawnOnThePointerWhenAskedOrWhileThePanelIsOpen) {
    SetAutoCentreHandles(true);
    Assets.IconStripSoft = LoadImageStrip(GameFilesDir() + "Common/icons.png", 16, 16, 0, 64, MaskBlack | SmoothScaling);
    ASSERT_TRUE(Assets.IconStripSoft) << "the asset pack is not built";
    RigRecordDrawing(true);
    RigMovePointer(101, 51);
    PollInput();
    struct Case {
        int showPointer;
        int panelOpen;
        bool drawn;
    };
    const Case cases[] = {{1, 0, true}, {0, 1, true}, {1, 1, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "showPointer " << c.showPointer << ", panel " << c.panelOpen);
        Frame.SettingsPanelOpen = c.panelOpen;
        Cycle(0, c.showPointer);
        std::vector<DrawnImage> pointers;
        for (const DrawnImage& image : RigPresentedFrame().images) {
            if (image.image == Assets.IconStripSoft && image.frame == 63) pointers.push_back(image);
        }
        ASSERT_EQ(pointers.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        EXPECT_FLOAT_EQ(pointers[0].x, 101 + 12);
        EXPECT_FLOAT_EQ(pointers[0].y, 51 + 12);
        EXPECT_FLOAT_EQ(pointers[0].paint.scale.x, 1.5f);
        EXPECT_FLOAT_EQ(pointers[0].paint.scale.y, 1.5f);
        EXPECT_FLOAT_EQ(pointers[0].box.left, 101);
        EXPECT_FLOAT_EQ(pointers[0].box.top, 51);
        EXPECT_EQ(pointers[0].paint.red + pointers[0].paint.green + pointers[0].paint.blue, 3 * 255);
    }
    Assets = {};
}

// Every overlay is drawn before the cycle presents: what comes after the flip is wiped by the next
// screen's Cls and never seen.
TEST_F(FrameCycle, OverlaysAreInThePresentedFrame) {
    RigRecordDrawing(true);
    AddMessage("A message line", 1);
    Frame.DebugOverlay = 1;
    Cycle();
    const DrawnFrame& shown = RigPresentedFrame();
    auto find = [&](const std::string& text) -> const DrawnText* {
        for (const DrawnText& t : shown.texts)
            if (t.text == text) return &t;
        return nullptr;
    };
    EXPECT_TRUE(find("Hit F12 to remove this"));
    const DrawnText* message = find("A message line");
    ASSERT_TRUE(message);
    // On its yellow backing, drawn just before it.
    const auto backing = std::find_if(shown.rects.begin(), shown.rects.end(),
                                      [&](const DrawnRect& r) { return r.paint.order == message->paint.order - 1; });
    ASSERT_NE(backing, shown.rects.end());
    EXPECT_EQ(backing->paint.blue, 0);
    EXPECT_FLOAT_EQ(backing->box.top, message->box.top);
    EXPECT_FLOAT_EQ(backing->box.right, message->box.right);
}

TEST_F(FrameCycle, TabTogglesThePanelAndSavesTheSettings) {
    Press(KeyTab);
    Cycle();
    EXPECT_EQ(Frame.SettingsPanelOpen, 1);
    ASSERT_TRUE(fs::exists(root / "Files" / "Setup.ini"));
    Settings[MasterVolume] = 7;
    Cycle();
    Press(KeyTab);
    Cycle();
    EXPECT_EQ(Frame.SettingsPanelOpen, 0);
    std::ifstream saved(root / "Files" / "Setup.ini", std::ios::binary);
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find("Master = 7\r\n"), std::string::npos);
}

// Escape held through the opening and released once the menu waits; pressed again on the third
// menu frame it leaves the menu with "Continue".
void ScriptPauseMenuThatContinues(int& menuFlips) {
    RigSetSleepHook([&menuFlips] {
        if (Frame.PlayState == 2 && (menuFlips == 0 || menuFlips >= 3)) RigKeyUp(KeyEscape);
    });
    RigSetFlipHook([&menuFlips] {
        if (Frame.PlayState == 2 && ++menuFlips == 3) RigKeyDown(KeyEscape);
    });
}

TEST_F(FrameCycle, EscapeDuringAGameRunsThePauseMenuAndStopsTheGameClock) {
    UseDefaultWindow();
    Frame.PlayState = 1;
    Frame.GameStartMillis = static_cast<int32_t>(Millis());
    const int32_t gameStart = Frame.GameStartMillis;
    int menuFlips = 0;
    ScriptPauseMenuThatContinues(menuFlips);
    RigKeyDown(KeyEscape);
    PollInput();
    const uint32_t before = Millis();
    EXPECT_EQ(Cycle(), 1);
    EXPECT_EQ(Frame.PlayState, 1);
    EXPECT_GE(menuFlips, 3);
    const int32_t paused = Frame.GameStartMillis - gameStart;
    EXPECT_GE(paused, 3 * 15);
    EXPECT_LT(paused, static_cast<int32_t>(Millis() - before));
}

TEST_F(FrameCycle, EscapeOpensNothingOutsideAGameOrOnASkippedCycle) {
    UseDefaultWindow();
    int menuFlips = 0;
    ScriptPauseMenuThatContinues(menuFlips);
    RigKeyDown(KeyEscape);
    PollInput();
    EXPECT_EQ(Cycle(), 0);
    EXPECT_EQ(menuFlips, 0);
    Settings[SlowSystem] = 1;
    Frame.PlayState = 1;
    ASSERT_FALSE(PresentingCycle());
    EXPECT_EQ(Cycle(), 0);
    EXPECT_EQ(menuFlips, 0);
    EXPECT_EQ(Frame.PlayState, 1);
    // Still held on the next presenting cycle: now it opens.
    EXPECT_EQ(Cycle(), 1);
    EXPECT_GE(menuFlips, 3);
}

// With frames skipped, an Escape tap sampled for a skipped cycle is up again before the
// presenting one: the press still opens the menu there, and only once.
TEST_F(FrameCycle, AnEscapeTapOnASkippedCycleOpensThePauseMenuOnce) {
    UseDefaultWindow();
    Settings[SlowSystem] = 1;
    Frame.PlayState = 1;
    ASSERT_TRUE(PresentingCycle());
    bool tapped = false;
    RigSetSleepHook([&tapped] {
        if (Frame.PlayState != 1 || std::exchange(tapped, true)) return;
        RigKeyDown(KeyEscape);
        RigKeyUp(KeyEscape);
    });
    EXPECT_EQ(Cycle(), 0);
    ASSERT_FALSE(PresentingCycle());
    EXPECT_EQ(Cycle(), 0);
    int menuFlips = 0;
    ScriptPauseMenuThatContinues(menuFlips);
    EXPECT_EQ(Cycle(), 1);
    EXPECT_GE(menuFlips, 3);
    menuFlips = 0;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Cycle(), 0);
    EXPECT_EQ(menuFlips, 0);
}

TEST_F(FrameCycle, AltF4OrACloseRequestEndsTheProgram) {
    const struct {
        std::vector<int> keys;
        bool close;
    } cases[] = {
        {{KeyF4, KeyLeftAlt}, false},
        {{KeyRightAlt, KeyF4}, false},
        {{}, true},
    };
    for (const auto& c : cases) {
        for (int key : c.keys) RigKeyDown(key);
        // The exit screen waits for a press after the release; a held button gives it one.
        if (c.close) {
            RigRequestClose();
            RigButtonDown(1);
        }
        EXPECT_THROW(Cycle(), ProgramEnd);
        RigReleaseAll();
        ASSERT_TRUE(OpenDisplay(1280, 960, 0, 60));
    }
}

TEST_F(FrameCycle, AltOrF4AloneDoNothing) {
    for (int key : {KeyF4, KeyLeftAlt, KeyRightAlt}) {
        RigKeyDown(key);
        EXPECT_NO_THROW(Cycle());
        RigReleaseAll();
    }
}

TEST_F(FrameCycle, AltF4InsideThePauseMenuStillEndsTheProgram) {
    UseDefaultWindow();
    Frame.PlayState = 1;
    RigSetSleepHook([] {
        if (Frame.PlayState == 2) RigKeyUp(KeyEscape);
    });
    RigSetFlipHook([] {
        if (Frame.PlayState != 2) return;
        RigKeyDown(KeyLeftAlt);
        RigKeyDown(KeyF4);
    });
    RigKeyDown(KeyEscape);
    PollInput();
    EXPECT_THROW(Cycle(), ProgramEnd);
}

}  // namespace

/*
 * Tests joystick capture, input codes, detection, bindings and input names on a headless platform,
 * with virtual sticks attached through the rig. InitJoysticks copies each attached stick into
 * Joysticks: its name, a button mask, whether it has a hat, and each axis's rest reading. So every
 * test attaches, polls, then initialises, and only then moves inputs and polls again. PollInput
 * takes in rig changes, InputDown reads one code, DetectInput picks a single held code by
 * priority, and ControlDown reads a code through Bindings. Joystick codes come in blocks of 50
 * from 300, one block per stick.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/controls.h"
#include "config/settings.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"

using namespace fw;

namespace {


class Controls : public ::testing::Test {
protected:
    // Runs once for the whole suite, so InitPlatform starts after headless mode and the virtual
    // clock are chosen.
    static void SetUpTestSuite() {
        RigUseHeadless(true);
        RigUseVirtualClock(true);
        ASSERT_TRUE(InitPlatform());
    }
    static void TearDownTestSuite() { ShutdownPlatform(); }

    // Config and Joysticks are cleared for every test, so a stick recorded by one test is never
    // seen by the next.
    void SetUp() override {
        Config = {};
        Joysticks = {};
    }
    void TearDown() override {
        RigReleaseAll();
        for (int port : ports) RigDetachJoystick(port);
        KeyHeld('A');  // takes in the releases
        Joysticks = {};
    }

    // Returns the rig port. The final poll takes in the centred axes before any InitJoysticks
    // records them as rest readings.
    int Attach(const std::string& name, int buttons, bool hasHat) {
        const int port = RigAttachJoystick(name, buttons, hasHat);
        EXPECT_GE(port, 0);
        ports.push_back(port);
        // Virtual sticks start their last two axes at -1, as triggers do; these tests want centred.
        for (int axis = AxisX; axis <= AxisV; ++axis) RigSetJoyAxis(port, axis, 0.0f);
        PollInput();
        return port;
    }

    std::vector<int> ports;
};

// Joysticks numbers sticks from 1. JoyButtons has one bit per button, so 4 buttons give 0xF and 12
// give 0xFFF; slot 3 has no stick and stays disabled.
TEST_F(Controls, InitJoysticksRecordsEachStick) {
    const int first = Attach("Pad One", 4, true);
    const int second = Attach("Stick Two", 12, false);
    // Only a hat that reads centred at start-up counts as one; a stick without a hat reads centred.
    RigSetJoyHat(first, 0.25f);
    PollInput();
    InitJoysticks();
    ASSERT_EQ(Joysticks.JoystickCount, 2);
    EXPECT_EQ(Joysticks.JoyNames[1], JoyName(first));
    EXPECT_EQ(Joysticks.JoyNames[2], JoyName(second));
    EXPECT_EQ(Joysticks.JoyButtons[1], 0xFu);
    EXPECT_EQ(Joysticks.JoyButtons[2], 0xFFFu);
    EXPECT_EQ(Joysticks.JoyHasHat[1], 0);
    EXPECT_EQ(Joysticks.JoyHasHat[2], 1);
    EXPECT_EQ(Joysticks.JoyEnabled[1], 1);
    EXPECT_EQ(Joysticks.JoyEnabled[2], 1);
    EXPECT_EQ(Joysticks.JoyEnabled[3], 0);
}

// The turn is a fraction of a circle clockwise from up, and -1 is centred. A diagonal such as
// 0.125 holds both up (320) and right (325), but DetectInput returns 0 unless exactly one hat code
// is held.
TEST_F(Controls, HatDirectionsHoldRangesButAreDetectedOnlyExactly) {
    const int port = Attach("Hat Pad", 2, true);
    InitJoysticks();
    struct HatCase {
        float turn;
        bool up, right, down, left;
        int detected;
    };
    const HatCase cases[] = {
        {-1.0f, false, false, false, false, 0},
        {0.0f, true, false, false, false, 320},
        {0.125f, true, true, false, false, 0},
        {0.25f, false, true, false, false, 325},
        {0.375f, false, true, true, false, 0},
        {0.5f, false, false, true, false, 328},
        {0.625f, false, false, true, true, 0},
        {0.75f, false, false, false, true, 323},
        {0.875f, true, false, false, true, 0},
    };
    for (const HatCase& c : cases) {
        SCOPED_TRACE(c.turn);
        RigSetJoyHat(port, c.turn);
        PollInput();
        EXPECT_EQ(InputDown(320), c.up ? 1 : 0);
        EXPECT_EQ(InputDown(325), c.right ? 1 : 0);
        EXPECT_EQ(InputDown(328), c.down ? 1 : 0);
        EXPECT_EQ(InputDown(323), c.left ? 1 : 0);
        EXPECT_EQ(DetectInput(), c.detected);
    }
}

// The hat reads pushed when InitJoysticks runs, so it is not recorded as a hat and 320 stays
// unheld even once it is centred.
TEST_F(Controls, HatCodesNeedAHatCentredAtStartUp) {
    const int port = Attach("Pushed Hat", 2, true);
    RigSetJoyHat(port, 0.5f);
    PollInput();
    InitJoysticks();
    RigSetJoyHat(port, 0.0f);
    PollInput();
    EXPECT_EQ(InputDown(320), 0);
    EXPECT_EQ(DetectInput(), 0);
}

// Each axis has a below and above code from 300: Y is 300/301, X 302/303, and so on up to R at
// 310/311. A move of 0.6 from rest holds a code, 0.2 does not. Each case re-centres the axis so
// the next InitJoysticks rests it at 0.
TEST_F(Controls, AxesCompareWithTheirRestReading) {
    const int port = Attach("Stick", 2, false);
    struct AxisCase {
        int axis;
        int below;  // offset held below rest; the next one is held above
    };
    const AxisCase cases[] = {{AxisY, 0}, {AxisX, 2}, {AxisZ, 4}, {AxisU, 6}, {AxisV, 8}, {AxisR, 10}};
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.axis);
        InitJoysticks();
        RigSetJoyAxis(port, c.axis, -0.6f);
        PollInput();
        EXPECT_EQ(InputDown(300 + c.below), 1);
        EXPECT_EQ(InputDown(301 + c.below), 0);
        EXPECT_EQ(DetectInput(), 300 + c.below);
        RigSetJoyAxis(port, c.axis, 0.6f);
        PollInput();
        EXPECT_EQ(InputDown(300 + c.below), 0);
        EXPECT_EQ(InputDown(301 + c.below), 1);
        EXPECT_EQ(DetectInput(), 301 + c.below);
        RigSetJoyAxis(port, c.axis, 0.2f);
        PollInput();
        EXPECT_EQ(InputDown(301 + c.below), 0);
        EXPECT_EQ(DetectInput(), 0);
        RigSetJoyAxis(port, c.axis, 0.0f);
        PollInput();
    }
}

// The rest is -0.5, so -0.7 is only 0.2 away and not held, -0.9 is 0.4 below and holds 300, and
// 0.0 is 0.5 above and holds 301.
TEST_F(Controls, AStickDeflectedAtStartUpRestsWhereItWas) {
    const int port = Attach("Worn Stick", 2, false);
    RigSetJoyAxis(port, AxisY, -0.5f);
    PollInput();
    InitJoysticks();
    EXPECT_NEAR(Joysticks.JoyRest[1][AxisY], -0.5f, 0.01f);
    struct ReadingCase {
        float y;
        int up;
        int down;
    };
    const ReadingCase cases[] = {{-0.5f, 0, 0}, {-0.7f, 0, 0}, {-0.9f, 1, 0}, {-0.3f, 0, 0}, {0.0f, 0, 1}};
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.y);
        RigSetJoyAxis(port, AxisY, c.y);
        PollInput();
        EXPECT_EQ(InputDown(300), c.up);
        EXPECT_EQ(InputDown(301), c.down);
    }
}

// Buttons take codes from 330, so button 19 is 349. With buttons 0, 18 and 19 all held, the lowest
// code, 330, is the one detected.
TEST_F(Controls, ButtonNineteenIsHeldButNeverDetected) {
    const int port = Attach("Big Pad", 20, false);
    InitJoysticks();
    RigSetJoyButton(port, 19, true);
    PollInput();
    EXPECT_EQ(InputDown(349), 1);
    EXPECT_EQ(DetectInput(), 0);
    RigSetJoyButton(port, 18, true);
    PollInput();
    EXPECT_EQ(DetectInput(), 348);
    RigSetJoyButton(port, 0, true);
    PollInput();
    EXPECT_EQ(DetectInput(), 330);
}

// The second stick's block starts at 350: X+ is 353, hat down 378 and button 0 is 380. Clearing
// JoyEnabled takes effect at once, without another poll.
TEST_F(Controls, DisabledJoystickHidesEveryCode) {
    Attach("First", 4, true);
    const int second = Attach("Second", 4, true);
    InitJoysticks();
    RigSetJoyButton(second, 0, true);
    RigSetJoyHat(second, 0.5f);
    RigSetJoyAxis(second, AxisX, 0.9f);
    PollInput();
    EXPECT_EQ(InputDown(380), 1);
    EXPECT_EQ(InputDown(378), 1);
    EXPECT_EQ(InputDown(353), 1);
    EXPECT_EQ(DetectInput(), 353);
    Joysticks.JoyEnabled[2] = 0;
    for (int code = 350; code < 400; ++code) EXPECT_EQ(InputDown(code), 0) << code;
    EXPECT_EQ(DetectInput(), 0);
}

// The hat at 0.125 holds 320 and 325 but none of the gaps between them, and no stick code reaches
// 312 to 319.
TEST_F(Controls, CodesOutsideTheTableAreNeverHeld) {
    const int port = Attach("Everything", 20, true);
    InitJoysticks();
    RigSetJoyHat(port, 0.125f);
    for (int b = 0; b < 20; ++b) RigSetJoyButton(port, b, true);
    RigKeyDown(KeyBackspace);
    PollInput();
    const int never[] = {-300, -1, 0, 8, 255, 299, 312, 319, 321, 322, 324, 326, 327, 329, 500, 520, 1000};
    for (int code : never) EXPECT_EQ(InputDown(code), 0) << code;
    // Held but not in the table: found by detection all the same.
    EXPECT_EQ(DetectInput(), KeyBackspace);
}

// Each new input outranks what is already held: hat over button, axis over hat, key over axis, and
// Escape over another key.
TEST_F(Controls, DetectionOrder) {
    const int port = Attach("Pad", 4, true);
    InitJoysticks();
    RigSetJoyButton(port, 1, true);
    PollInput();
    EXPECT_EQ(DetectInput(), 331);
    RigSetJoyHat(port, 0.75f);
    PollInput();
    EXPECT_EQ(DetectInput(), 323);
    RigSetJoyAxis(port, AxisR, 0.8f);
    PollInput();
    EXPECT_EQ(DetectInput(), 311);
    RigKeyDown('Z');
    PollInput();
    EXPECT_EQ(DetectInput(), 'Z');
    RigKeyDown(KeyEscape);
    PollInput();
    EXPECT_EQ(DetectInput(), KeyEscape);
}

// While F11 or F12 is down, detection reports nothing even though 'A' reads as held.
TEST_F(Controls, FunctionKeysElevenAndTwelveSilenceDetection) {
    for (int hot : {KeyF11, KeyF12}) {
        SCOPED_TRACE(hot);
        RigKeyDown('A');
        RigKeyDown(hot);
        PollInput();
        EXPECT_EQ(DetectInput(), 0);
        EXPECT_EQ(InputDown('A'), 1);
        RigKeyUp(hot);
        PollInput();
        EXPECT_EQ(DetectInput(), 'A');
        RigKeyUp('A');
        PollInput();
    }
}

// Player p's control c sits at Bindings[20*(p-1)+c], as player 1's ControlUp at 0 and player 2's
// ControlButton1 at 20+ControlButton1 show.
TEST_F(Controls, ControlDownReadsThePlayersBinding) {
    Bindings[0] = 'A';
    Bindings[20 + ControlButton1] = 330;
    const int port = Attach("Pad", 2, false);
    InitJoysticks();
    EXPECT_EQ(ControlDown(ControlUp, 1), 0);
    RigKeyDown('A');
    PollInput();
    EXPECT_EQ(ControlDown(ControlUp, 1), 1);
    EXPECT_EQ(ControlDown(ControlUp, 2), 0);
    RigSetJoyButton(port, 0, true);
    PollInput();
    EXPECT_EQ(ControlDown(ControlButton1, 2), 1);
    EXPECT_EQ(ControlDown(ControlButton1, 1), 0);
}

// Players are 1 to 4 and controls 0 to 19, as the header says: any other number reads nothing, even
// where it would land on some binding, and is told on stderr once until another wrong call comes.
TEST_F(Controls, AWrongPlayerOrControlIsRefusedAndTold) {
    for (int& binding : Bindings) binding = 'A';
    RigKeyDown('A');
    PollInput();
    ASSERT_EQ(ControlDown(ControlUp, 1), 1);
    const struct {
        int control, player;
    } cases[] = {{ControlUp, 0}, {ControlUp, 5}, {20, 1}, {-1, 2}, {ControlButton1, -1}, {0, 2147483647}};
    for (const auto& c : cases) {
        const std::string call = "ControlDown(" + std::to_string(c.control) + ", " + std::to_string(c.player) + ")";
        testing::internal::CaptureStderr();
        EXPECT_EQ(ControlDown(c.control, c.player), 0) << call;
        EXPECT_EQ(ControlDown(c.control, c.player), 0) << call;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), call + " reads nothing: controls are 0 to 19, players 1 to 4\n");
    }
    // Cleared so the record these refused calls left behind does not carry into later tests.
    ControlReads = {};
    RigKeyUp('A');
    PollInput();
}

// The X axis rests at 0.7, so centring it is 0.7 below rest and holds 302, the code bound to
// ControlLeft. Once the stick is detached, every code in its block reads 0.
TEST_F(Controls, AnUnpluggedStickReadsAsNotHeld) {
    const int port = Attach("Loose Cable", 4, true);
    RigSetJoyAxis(port, AxisX, 0.7f);
    PollInput();
    InitJoysticks();
    Bindings[ControlLeft] = 302;
    RigSetJoyAxis(port, AxisX, 0.0f);
    PollInput();
    ASSERT_EQ(ControlDown(ControlLeft, 1), 1);
    RigSetJoyButton(port, 2, true);
    PollInput();
    RigDetachJoystick(port);
    ports.clear();
    for (int code = 300; code < 350; ++code) EXPECT_EQ(InputDown(code), 0) << code;
    EXPECT_EQ(DetectInput(), 0);
}

// Key codes 96 and 105 also name "0" and "9". For place p within a block of 50, places 0 to 11
// name axes, 20 to 28 the hat and 30 to 49 button p-30. So 47 names "17", 108 (place 8) names "V-"
// and 461 (place 11) names "R+".
TEST(InputName, NamesKeysAndJoystickInputs) {
    struct NameCase {
        int code;
        std::string name;
    };
    const NameCase cases[] = {
        {9, "Tab"}, {12, "Clear"}, {13, "Return"}, {19, "Pause"}, {20, "CapsLock"}, {27, "Escape"},
        {32, "Space"}, {33, "Page Up"}, {34, "Page Down"}, {35, "End"}, {36, "Home"}, {37, "Left"},
        {38, "Up"}, {39, "Right"}, {40, "Down"}, {41, "Select"}, {42, "Print"}, {43, "Execute"},
        {44, "Screen"}, {45, "Insert"}, {46, "Delete"}, {48, "0"}, {57, "9"}, {65, "A"}, {90, "Z"},
        {91, "Sys Left"}, {92, "Sys Right"}, {96, "0"}, {105, "9"}, {106, "*"}, {107, "+"}, {109, "-"},
        {110, "."}, {111, "/"}, {112, "F1"}, {121, "F10"}, {123, "F12"}, {144, "NumLock"},
        {145, "ScrollLock"}, {160, "LShift"}, {161, "RShift"}, {162, "LControl"}, {163, "RControl"},
        {164, "LAlt"}, {165, "RAlt"}, {173, "Mute"}, {174, "Volume Down"}, {175, "Volume Up"},
        {186, ";"}, {187, "="}, {188, ","}, {189, "-"}, {190, "."}, {191, "/"}, {192, "'"}, {219, "["},
        {220, "\\"}, {221, "]"}, {222, "#"}, {223, "`"}, {226, "\\"},
        // Unnamed keys and joystick codes go by their place within a block of 50.
        {47, "17"}, {108, "V-"}, {300, "Y-"}, {301, "Y+"}, {302, "X-"}, {303, "X+"}, {304, "Z-"},
        {305, "Z+"}, {306, "U-"}, {307, "U+"}, {308, "V-"}, {309, "V+"}, {310, "R-"}, {311, "R+"},
        {320, "Up"}, {325, "Right"}, {328, "Down"}, {323, "Left"}, {330, "0"}, {349, "19"}, {480, "0"},
        {461, "R+"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(InputName(c.code), c.name) << c.code;
}

}  // namespace

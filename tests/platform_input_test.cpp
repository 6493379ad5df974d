/*
 * Tests for the platform input layer, driven by Rig calls that feed made-up window-system events
 * into a headless run. A Rig call only queues an event: held states, hit counts, typed text,
 * pointer position and joystick readings change at the next PollInput, and every reader sees that
 * same snapshot until the poll after. Hit counts and the close request reset when they are read.
 * The last test resizes the window and checks the letterboxed picture area and the pointer mapping
 * through the bars.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

class Input : public HeadlessTest {};

// The browser keeps F11, F12 and Alt+F4: its build reads F8, F9 and Alt+Q for them, and every
// other key as itself.
TEST(BrowserKeys, StandInsForTheHotKeysTheBrowserKeeps) {
    struct Case {
        int key;
        bool alt;
        int read;
    };
    const std::array<Case, 9> cases{{{KeyF8, false, KeyF11},
                                     {KeyF9, true, KeyF12},
                                     {'Q', true, KeyF4},
                                     {'Q', false, 'Q'},
                                     {KeyF11, false, KeyF11},
                                     {KeyF12, false, KeyF12},
                                     {KeyF4, true, KeyF4},
                                     {'A', true, 'A'},
                                     {KeyF10, false, KeyF10}}};
    for (const Case& c : cases) {
        EXPECT_EQ(BrowserStandIn(c.key, c.alt), c.read) << "key " << c.key << (c.alt ? " with Alt" : "");
    }
    // What the screen tells a player to press is the key that reads as the hot key there.
    EXPECT_EQ(BrowserStandInName(KeyF11), "F8");
    EXPECT_EQ(BrowserStandInName(KeyF12), "F9");
    EXPECT_EQ(BrowserStandInName(KeyF4), "Alt+Q");
    EXPECT_EQ(BrowserStandInName(KeyF10), "");
    EXPECT_EQ(HotKeyName(KeyF12), "F12");
    EXPECT_EQ(HotKeyName(KeyF4), "F4");
}

// Real keys, as the window system names them, against the key codes the game binds.
TEST_F(Input, SystemKeysArriveAsWindowsKeyCodes) {
    struct Case {
        const char* name;
        int code;
    };
    // Both Return and Keypad Enter arrive as code 13, so bindings cannot tell them apart.
    const std::vector<Case> cases = {
        {"A", 65}, {"Z", 90}, {"0", 48}, {"9", 57}, {"F1", 112}, {"F4", 115}, {"F11", 122}, {"F12", 123},
        {"Left", 37}, {"Up", 38}, {"Right", 39}, {"Down", 40}, {"Tab", 9}, {"Return", 13}, {"Escape", 27},
        {"Space", 32}, {"Backspace", 8}, {"Left Shift", 160}, {"Right Shift", 161}, {"Left Ctrl", 162},
        {"Right Ctrl", 163}, {"Left Alt", 164}, {"Right Alt", 165}, {"Keypad 0", 96}, {"Keypad 9", 105},
        {"Keypad *", 106}, {"Keypad +", 107}, {"Keypad -", 109}, {"Keypad .", 110}, {"Keypad /", 111},
        {"Keypad Enter", 13}, {";", 186}, {"=", 187}, {",", 188}, {"-", 189}, {".", 190}, {"/", 191},
        {"'", 192}, {"[", 219}, {"\\", 220}, {"]", 221}, {"#", 222}, {"`", 223}, {"Insert", 45},
        {"Delete", 46}, {"Home", 36}, {"End", 35}, {"PageUp", 33}, {"PageDown", 34}, {"CapsLock", 20},
        {"Numlock", 144}, {"ScrollLock", 145}, {"Pause", 19}, {"PrintScreen", 44}, {"Left GUI", 91},
        {"Right GUI", 92}, {"Mute", 173}, {"VolumeDown", 174}, {"VolumeUp", 175},
    };
    for (const auto& c : cases) {
        RigSystemKey(c.name, true);
        PollInput();
        EXPECT_TRUE(KeyHeld(c.code)) << c.name;
        // Each press reads as held with exactly one hit after the poll, and releasing clears the
        // held state only at the next poll.
        EXPECT_EQ(KeyHits(c.code), 1) << c.name;
        RigSystemKey(c.name, false);
        PollInput();
        EXPECT_FALSE(KeyHeld(c.code)) << c.name;
    }
}

TEST_F(Input, KeyHitsCountRealPressesNotRepeats) {
    RigKeyDown(KeyEnter);
    RigKeyRepeat(KeyEnter);
    RigKeyRepeat(KeyEnter);
    PollInput();
    EXPECT_TRUE(KeyHeld(KeyEnter));
    // Reading the count empties it, so a second read right after gives 0, and repeats add no hits.
    EXPECT_EQ(KeyHits(KeyEnter), 1);
    EXPECT_EQ(KeyHits(KeyEnter), 0);
    RigKeyUp(KeyEnter);
    RigKeyDown(KeyEnter);
    RigKeyUp(KeyEnter);
    RigKeyDown(KeyEnter);
    PollInput();
    // Two separate presses before one poll count 2, and since the last event is a press, the key
    // is still held.
    EXPECT_EQ(KeyHits(KeyEnter), 2);
    // Codes outside the valid range read as never held and never hit, rather than indexing out of
    // bounds.
    for (int bad : {0, -1, 256, 1000}) {
        EXPECT_FALSE(KeyHeld(bad));
        EXPECT_EQ(KeyHits(bad), 0);
    }
}

TEST_F(Input, ClearInputDropsCountsAndTextButKeepsWhatIsHeld) {
    RigKeyDown(KeyEscape);
    RigButtonDown(1);
    RigTypeText("ab");
    // No PollInput runs before ClearInput, yet the key and button read as held afterwards. The
    // pending presses reach the held state while their hits and the typed text are thrown away.
    ClearInput();
    EXPECT_EQ(KeyHits(KeyEscape), 0);
    EXPECT_EQ(ButtonHits(1), 0);
    EXPECT_EQ(NextChar(), 0);
    EXPECT_TRUE(KeyHeld(KeyEscape));
    EXPECT_TRUE(ButtonHeld(1));
    RigReleaseAll();
    PollInput();
    EXPECT_FALSE(KeyHeld(KeyEscape));
    EXPECT_FALSE(ButtonHeld(1));
}

TEST_F(Input, TypedTextIsDecodedAndKeptToLatin1) {
    // The bytes are UTF-8. A character above 0xFF, like the euro sign, is dropped, while e acute
    // is kept as the single value 0xE9.
    RigTypeText("a\xC3\xA9\xE2\x82\xAC" "b|");  // a, e acute, the euro sign, b, bar
    PollInput();
    std::vector<int> got;
    // NextChar returns 0 once the queue is empty, which ends the loop.
    for (int c = NextChar(); c != 0; c = NextChar()) got.push_back(c);
    EXPECT_EQ(got, (std::vector<int>{'a', 0xE9, 'b', '|'}));
}

TEST_F(Input, TheCharacterQueueHoldsTwoHundredAndFiftySixAndDropsTheRest) {
    std::string text;
    // Typing 300 letters cycling a to z fills the queue; the first 256 come out in order and the
    // other 44 are lost.
    for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>('a' + i % 26));
    RigTypeText(text);
    PollInput();
    int count = 0;
    for (int c = NextChar(); c != 0; c = NextChar()) {
        EXPECT_EQ(c, 'a' + count % 26);
        ++count;
    }
    EXPECT_EQ(count, 256);
}

TEST_F(Input, MouseButtonsAndTheCloseRequest) {
    RigMovePointer(30, 40);
    RigButtonDown(1);
    RigButtonUp(1);
    RigButtonDown(1);
    RigButtonDown(2);
    PollInput();
    // A press, a release and a press before one poll count 2 for button 1, and the last press
    // leaves it held.
    EXPECT_EQ(ButtonHits(1), 2);
    EXPECT_EQ(ButtonHits(1), 0);
    EXPECT_TRUE(ButtonHeld(1));
    EXPECT_EQ(ButtonHits(2), 1);
    EXPECT_EQ(PointerX(), 30);
    EXPECT_EQ(PointerY(), 40);
    // Button 0 and button 7 were never pressed here, so they read as not held and with no hits.
    EXPECT_FALSE(ButtonHeld(0));
    EXPECT_EQ(ButtonHits(7), 0);

    EXPECT_FALSE(CloseRequested());
    RigRequestClose();
    PollInput();
    EXPECT_TRUE(CloseRequested());
    // The close request reads true once and then resets, like a hit count.
    EXPECT_FALSE(CloseRequested());
}

// Every reader between two polls sees the same input; a press let go before the poll is held for
// that one poll and counted once, whatever the device.
TEST_F(Input, APressShorterThanASampleIsHeldOnceAndCountedOnce) {
    // A joystick is attached at port 0 so the joystick case below has a device to press.
    ASSERT_EQ(RigAttachJoystick("Tap Pad", 4, false), 0);
    struct Case {
        const char* device;
        std::function<void(bool)> press;
        std::function<bool()> held;
        std::function<int()> hits;  // null where the device counts nothing
    };
    const std::vector<Case> cases = {
        {"key", [](bool down) { down ? RigKeyDown(KeyF11) : RigKeyUp(KeyF11); }, [] { return KeyHeld(KeyF11); },
         [] { return KeyHits(KeyF11); }},
        {"mouse button", [](bool down) { down ? RigButtonDown(2) : RigButtonUp(2); }, [] { return ButtonHeld(2); },
         [] { return ButtonHits(2); }},
        {"joystick button", [](bool down) { RigSetJoyButton(0, 2, down); }, [] { return JoyButtonHeld(0, 2); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        c.press(true);
        c.press(false);
        // Nothing a Rig call queues is visible before the poll.
        EXPECT_FALSE(c.held()) << "seen before the poll";
        PollInput();
        // A press released before the poll still reads held for that one poll, so a quick tap is
        // never missed.
        EXPECT_TRUE(c.held());
        EXPECT_TRUE(c.held()) << "a second reader sees the same";
        if (c.hits) {
            EXPECT_EQ(c.hits(), 1);
        }
        PollInput();
        EXPECT_FALSE(c.held());
        if (c.hits) {
            EXPECT_EQ(c.hits(), 0);
        }
        // Held across polls as before, and let go at the poll after the release.
        c.press(true);
        PollInput();
        PollInput();
        EXPECT_TRUE(c.held());
        c.press(false);
        // The release is only queued, so the button stays held until the next poll takes it in.
        EXPECT_TRUE(c.held());
        PollInput();
        EXPECT_FALSE(c.held());
    }
}

TEST_F(Input, JoysticksReadThroughTheRealJoystickPath) {
    EXPECT_EQ(JoyCount(), 0);
    int pad = RigAttachJoystick("Test Pad", 12, true);
    int stick = RigAttachJoystick("Flight Stick", 3, false);
    ASSERT_EQ(pad, 0);
    ASSERT_EQ(stick, 1);
    EXPECT_EQ(JoyCount(), 2);
    EXPECT_EQ(JoyName(0), "Test Pad");
    // The mask has one bit per button, so 12 buttons give 0xFFF and 3 buttons give 0x7; a hat with
    // no direction reads -1.
    EXPECT_EQ(JoyButtonMask(0), 0xFFFu);
    EXPECT_EQ(JoyButtonMask(1), 0x7u);
    EXPECT_EQ(JoyHat(0), -1.0f);
    EXPECT_EQ(JoyHat(1), -1.0f);

    struct AxisCase {
        int axis;
        float value;
    };
    // Each axis is set and polled on its own, and it reads back within 0.001 of the value set,
    // over the range -1 to 1.
    for (AxisCase c : {AxisCase{AxisX, -1}, {AxisY, 1}, {AxisZ, 0.5f}, {AxisR, -0.25f}, {AxisU, 0}, {AxisV, 0.75f}}) {
        RigSetJoyAxis(0, c.axis, c.value);
        PollInput();
        EXPECT_NEAR(JoyAxis(0, c.axis), c.value, 0.001) << "axis " << c.axis;
    }
    // Hat positions read back exactly as the turn values set, and -1 means centred.
    for (float turn : {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, -1.0f}) {
        RigSetJoyHat(0, turn);
        PollInput();
        EXPECT_EQ(JoyHat(0), turn);
    }
    RigSetJoyButton(0, 3, true);
    PollInput();
    EXPECT_TRUE(JoyButtonHeld(0, 3));
    EXPECT_FALSE(JoyButtonHeld(0, 2));
    // Button 40 is past the 12 the pad has, so it reads not held.
    EXPECT_FALSE(JoyButtonHeld(0, 40));

    // An unplugged port reads as centred with nothing held, and the others keep their places.
    RigDetachJoystick(0);
    // Unplugging port 0 keeps the count at 2 and the stick stays at port 1; the empty port reads
    // neutral with no name.
    EXPECT_EQ(JoyCount(), 2);
    EXPECT_EQ(JoyName(1), "Flight Stick");
    EXPECT_EQ(JoyAxis(0, AxisX), 0.0f);
    EXPECT_EQ(JoyHat(0), -1.0f);
    EXPECT_FALSE(JoyButtonHeld(0, 3));
    EXPECT_EQ(JoyButtonMask(0), 0u);
    EXPECT_EQ(JoyName(0), "");
    // The next joystick attached takes the freed port 0 again.
    EXPECT_EQ(RigAttachJoystick("Second Pad", 4, true), 0);
    EXPECT_EQ(JoyName(0), "Second Pad");
    for (int port : {-1, 4, 99}) {
        EXPECT_EQ(JoyAxis(port, AxisX), 0.0f);
        EXPECT_EQ(JoyHat(port), -1.0f);
        EXPECT_EQ(JoyName(port), "");
    }
    // Ports and axes outside range read as centred rather than failing; here axis 6 on port 1
    // reads 0.
    EXPECT_EQ(JoyAxis(1, 6), 0.0f);
}

}  // namespace

namespace {

// The player resizes the window (or a HiDPI screen doubles its pixels): the picture keeps its
// shape between black bars, and the pointer maps through them to the display pixel under it.
TEST_F(Input, ResizedWindowsLetterboxAndMapThePointerThroughTheBars) {
    // The 800 by 600 picture scales by the smaller of the two window ratios and is centred. A 1600
    // by 1000 window scales by 1000/600, so the picture is 1333 wide with (1600-1333)/2 = 133 on
    // each side. Pointer x 40 in a 1000-wide window maps to 40-100 = -60, so positions over the
    // bars are not clamped.
    const struct {
        int windowW, windowH;
        float pixelScale;
        std::array<int, 4> shown;
        int windowX, windowY, displayX, displayY;
    } cases[] = {
        {800, 600, 0, {0, 0, 800, 600}, 400, 300, 400, 300},
        {1000, 600, 0, {100, 0, 800, 600}, 100, 0, 0, 0},
        {1000, 600, 0, {100, 0, 800, 600}, 899, 599, 799, 599},
        {1000, 600, 0, {100, 0, 800, 600}, 40, 300, -60, 300},  // over the left bar
        {1000, 600, 0, {100, 0, 800, 600}, 960, 10, 860, 10},   // over the right bar
        {800, 800, 0, {0, 100, 800, 600}, 400, 100, 400, 0},
        {400, 300, 0, {0, 0, 400, 300}, 200, 150, 400, 300},
        {1600, 1000, 0, {133, 0, 1333, 1000}, 800, 500, 400, 300},
        {500, 300, 2, {100, 0, 800, 600}, 250, 150, 400, 300},  // 1000 x 600 drawable pixels
        {400, 400, 2, {0, 100, 800, 600}, 100, 50, 200, 0},
    };
    for (const auto& c : cases) {
        // With a pixel scale of 2, a 500 by 300 window has 1000 by 600 drawable pixels. The shown
        // area is given in those pixels, and window x 250 becomes drawable x 500, then display x
        // 400.
        RigSetPixelScale(c.pixelScale);
        RigResizeWindow(c.windowW, c.windowH);
        const std::string what = std::to_string(c.windowW) + "x" + std::to_string(c.windowH) + " at " +
                                 std::to_string(c.windowX) + "," + std::to_string(c.windowY);
        EXPECT_EQ(RigShownArea(), c.shown) << what;
        RigMovePointerInWindow(c.windowX, c.windowY);
        PollInput();
        EXPECT_EQ(PointerX(), c.displayX) << what;
        EXPECT_EQ(PointerY(), c.displayY) << what;
        // And back: a display pixel the rig points at reads as itself.
        RigMovePointer(c.displayX, c.displayY);
        PollInput();
        EXPECT_EQ(PointerX(), c.displayX) << what;
        EXPECT_EQ(PointerY(), c.displayY) << what;
        Flip(0);
    }
    // The pixel scale is put back to 0, the value the unscaled cases use, so later tests do not
    // run with a scaled window.
    RigSetPixelScale(0);
}

}  // namespace

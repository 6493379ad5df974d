/*
 * Turns input codes into held state. Codes 10 to 254 are keys; codes from 300 are stick inputs in
 * blocks of 50 per port across four ports, each block holding twelve axis directions, four hat
 * directions and buttons from offset 30. Joysticks keeps each port's name, button mask, rest
 * readings, hat flag, enabled flag and serial; RefreshJoysticks fills it, so InitJoysticks must
 * run before InputDown, ControlDown or DetectInput can see a stick. ControlDown reads a player's
 * code from Bindings through InputDown, DetectInput returns the first held input for binding, and
 * InputName turns a code back into text.
 */
#include "config/controls.h"

#include <algorithm>
#include <cstdio>

#include "config/settings.h"
#include "core/log.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace fw {

JoystickRecords Joysticks;

namespace {

constexpr int FirstJoyCode = 300;
constexpr int CodesPerJoystick = 50;
constexpr int JoystickSlots = 4;
constexpr float AxisDeadZone = 0.3f;

// Hat directions sit at offsets 20 to 28 and buttons begin at 30, so a block of 50 has room for
// buttons 0 to 19.
enum JoyOffset { HatUp = 20, HatLeft = 23, HatRight = 25, HatDown = 28, FirstButton = 30 };
constexpr int AxisOffsets = 12;
// Detection offers buttons 0 to 18 only, even where the mask has more.
constexpr int DetectedButtons = 19;

// Offsets come in below/above pairs: Y, X, Z, U, V, R.
constexpr std::array<int, 6> AxisOfPair{AxisY, AxisX, AxisZ, AxisU, AxisV, AxisR};

// offset / 2 picks the axis and the low bit the side. For example, offset 3 is X above rest: with
// a rest reading of 0.05 it counts as held only past 0.35. Stick numbers are 1-based, while ports
// are 0-based.
bool AxisHeld(int j, int offset) {
    const int axis = AxisOfPair[offset / 2];
    const float rest = Joysticks.JoyRest[j][axis];
    const float reading = JoyAxis(j - 1, axis);
    if (offset % 2 == 0) return reading < rest - AxisDeadZone;
    return reading > rest + AxisDeadZone;
}

// The hat reads as a fraction of a turn (0 up, 0.25 right, 0.5 down, 0.75 left). The ranges
// overlap so that a diagonal such as 0.125 holds both up and right. The hat >= 0 test keeps a
// centred reading of -1 from counting as up through hat < 0.2.
bool HatHeld(float hat, int offset) {
    switch (offset) {
    case HatUp: return (hat > 0.8f || hat < 0.2f) && hat >= 0;
    case HatRight: return hat > 0.1f && hat < 0.4f;
    case HatDown: return hat > 0.3f && hat < 0.7f;
    case HatLeft: return hat > 0.6f && hat < 0.9f;
    default: return false;
    }
}

// A stick unplugged since start-up reads centred, which a worn stick's rest reading would take
// for a deflection; the layer names no stick on an empty port.
bool JoystickUsable(int j) {
    if (j < 1 || j > Joysticks.JoystickCount) return false;
    if (Joysticks.JoyEnabled[j] == 0) return false;
    return !JoyName(j - 1).empty();
}

// Offsets 12 to 29 fall to the hat; those that name no hat direction return false through
// HatHeld's default.
bool JoyCodeHeld(int j, int offset) {
    if (!JoystickUsable(j)) return false;
    if (offset < AxisOffsets) return AxisHeld(j, offset);
    if (offset >= FirstButton) return JoyButtonHeld(j - 1, offset - FirstButton);
    if (!Joysticks.JoyHasHat[j]) return false;
    return HatHeld(JoyHat(j - 1), offset);
}

int DetectJoystick(int j) {
    // Port 2's block starts at 350. Axes are tried before the hat, and the hat before buttons, so
    // the first match wins.
    const int base = FirstJoyCode + CodesPerJoystick * (j - 1);
    for (int offset = 0; offset < AxisOffsets; ++offset)
        if (AxisHeld(j, offset)) return base + offset;
    if (Joysticks.JoyHasHat[j]) {
        // Only the four exact directions: a diagonal names no single input.
        const float hat = JoyHat(j - 1);
        if (hat == 0.0f) return base + HatUp;
        if (hat == 0.25f) return base + HatRight;
        if (hat == 0.5f) return base + HatDown;
        if (hat == 0.75f) return base + HatLeft;
    }
    for (int b = 0; b < DetectedButtons; ++b) {
        // A button missing from the mask taken on arrival is never offered.
        if (!(Joysticks.JoyButtons[j] & (1u << b))) continue;
        if (JoyButtonHeld(j - 1, b)) return base + FirstButton + b;
    }
    return 0;
}

std::string KeyName(int code) {
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return std::string(1, char(code));
    // Codes 96 to 105 get the same digit names as '0' to '9', so the two cannot be told apart by
    // name.
    if (code >= 96 && code <= 105) return std::string(1, char('0' + code - 96));
    if (code >= KeyF1 && code <= KeyF12) return "F" + std::to_string(code - KeyF1 + 1);
    switch (code) {
    case KeyTab: return "Tab";
    case 12: return "Clear";
    case KeyEnter: return "Return";
    case 19: return "Pause";
    case 20: return "CapsLock";
    case KeyEscape: return "Escape";
    case KeySpace: return "Space";
    case 33: return "Page Up";
    case 34: return "Page Down";
    case 35: return "End";
    case 36: return "Home";
    case KeyLeftArrow: return "Left";
    case KeyUpArrow: return "Up";
    case KeyRightArrow: return "Right";
    case KeyDownArrow: return "Down";
    case 41: return "Select";
    case 42: return "Print";
    case 43: return "Execute";
    case 44: return "Screen";
    case 45: return "Insert";
    case 46: return "Delete";
    case 91: return "Sys Left";
    case 92: return "Sys Right";
    case 106: return "*";
    case 107: return "+";
    case 109: return "-";
    case 110: return ".";
    case 111: return "/";
    case 144: return "NumLock";
    case 145: return "ScrollLock";
    case 160: return "LShift";
    case 161: return "RShift";
    case 162: return "LControl";
    case 163: return "RControl";
    case KeyLeftAlt: return "LAlt";
    case KeyRightAlt: return "RAlt";
    case 173: return "Mute";
    case 174: return "Volume Down";
    case 175: return "Volume Up";
    case 186: return ";";
    case 187: return "=";
    case 188: return ",";
    case 189: return "-";
    case 190: return ".";
    case 191: return "/";
    case 192: return "'";
    case 219: return "[";
    case 220: return "\\";
    case 221: return "]";
    case 222: return "#";
    case 223: return "`";
    // An empty name is what InputName takes as a sign that the code is not a key.
    case 226: return "\\";
    default: return "";
    }
}

std::string OffsetName(int offset) {
    switch (offset) {
    case 0: return "Y-";
    case 1: return "Y+";
    case 2: return "X-";
    case 3: return "X+";
    case 4: return "Z-";
    case 5: return "Z+";
    case 6: return "U-";
    case 7: return "U+";
    case 8: return "V-";
    case 9: return "V+";
    case 10: return "R-";
    case 11: return "R+";
    case HatUp: return "Up";
    case HatRight: return "Right";
    case HatDown: return "Down";
    case HatLeft: return "Left";
    // Buttons are named by their number from 0, so offset 30 gives "0".
    default: return std::to_string(offset - FirstButton);
    }
}

}  // namespace

namespace {

// Taken when the pad arrives: its rest readings are the centre of each axis from then on.
void RecordJoystick(int j) {
    const int port = j - 1;
    Joysticks.JoyNames[j] = JoyName(port);
    // Every field is cleared first, so a port whose pad has gone keeps no old readings and stays
    // disabled.
    Joysticks.JoyButtons[j] = 0;
    Joysticks.JoyRest[j] = {};
    Joysticks.JoyHasHat[j] = 0;
    Joysticks.JoyEnabled[j] = 0;
    if (Joysticks.JoyNames[j].empty()) return;
    Joysticks.JoyButtons[j] = JoyButtonMask(port);
    for (int axis = AxisX; axis <= AxisV; ++axis) Joysticks.JoyRest[j][axis] = JoyAxis(port, axis);
    Joysticks.JoyEnabled[j] = 1;
    // A hat that reads -1 at arrival, that is centred, marks the stick as having one.
    Joysticks.JoyHasHat[j] = JoyHat(port) == -1.0f ? 1 : 0;
}

}  // namespace

void InitJoysticks() {
    // Clearing the records also clears the stored serials, which the refresh compares against.
    Joysticks = {};
    RefreshJoysticks();
}

void RefreshJoysticks() {
    for (int j = 1; j <= JoystickSlots; ++j) {
        const uint32_t serial = JoyPortSerial(j - 1);
        // An unchanged serial means the same pad, which keeps the rest readings taken when it
        // arrived.
        if (serial == Joysticks.JoySerial[j]) continue;
        Joysticks.JoySerial[j] = serial;
        RecordJoystick(j);
    }
    // The highest plugged port: a loop over 1 to JoystickCount reaches every pad, gaps and all.
    Joysticks.JoystickCount = std::clamp(JoyCount(), 0, JoystickSlots);
}

int InputDown(int code) {
    // Any code outside both ranges, such as 5 or 255, reads as not held.
    if (code >= 10 && code <= 254) return KeyHeld(code) ? 1 : 0;
    if (code < FirstJoyCode || code >= FirstJoyCode + CodesPerJoystick * JoystickSlots) return 0;
    // For example, code 383 gives j = 7 - 5 = 2 and offset 33, which is button 3 of port 2; code
    // 300 gives port 1.
    const int j = code / CodesPerJoystick - 5;
    return JoyCodeHeld(j, code % CodesPerJoystick) ? 1 : 0;
}

ControlReadState ControlReads;

// A wrong number would read another player's binding, or nothing, and say nothing.
static int RefuseControlRead(int control, int player) {
    const std::string call = "ControlDown(" + std::to_string(control) + ", " + std::to_string(player) + ")";
    // Repeating the same bad call each frame reports it once. A different bad call in between
    // makes the first report again.
    if (call == ControlReads.LastRefused) return 0;
    ControlReads.LastRefused = call;
    const std::string told = call + " reads nothing: controls are 0 to 19, players 1 to 4";
    std::fprintf(stderr, "%s\n", told.c_str());
    LogLine(told);
    return 0;
}

int ControlDown(int control, int player) {
    if (control < 0 || control > 19 || player < 1 || player > 4) return RefuseControlRead(control, player);
    // Each player has 20 bindings, so player 3's control 5 is Bindings[45].
    return InputDown(Bindings[(player - 1) * 20 + control]);
}

int DetectInput() {
    // While F11 or F12 is held, nothing is detected.
    if (KeyHeld(KeyF11) || KeyHeld(KeyF12)) return 0;
    for (int key = 1; key <= 255; ++key)
        if (KeyHeld(key)) return key;
    for (int j = 1; j <= Joysticks.JoystickCount; ++j) {
        if (!JoystickUsable(j)) continue;
        if (const int code = DetectJoystick(j)) return code;
    }
    return 0;
}

std::string InputName(int code) {
    // Keys are named first. Any other code is named by its offset within its block alone, so code
    // 383 gives "3" with no port in the name.
    if (std::string name = KeyName(code); !name.empty()) return name;
    return OffsetName(code % CodesPerJoystick);
}

}  // namespace fw

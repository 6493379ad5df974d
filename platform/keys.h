// Key codes: the Windows virtual-key codes that the input operations of platform.h take and the
// rig feeds in, the same on every platform. A letter's code is its capital ('A' to 'Z') and a
// digit's its character ('0' to '9'); the keys below have no character of their own.
#pragma once

namespace fw {

enum KeyCode : int {
    KeyBackspace = 8,
    KeyTab = 9,
    KeyEnter = 13,
    KeyEscape = 27,
    KeySpace = 32,
    KeyLeftArrow = 37,
    KeyUpArrow = 38,
    KeyRightArrow = 39,
    KeyDownArrow = 40,
    KeyF1 = 112,
    KeyF2 = 113,
    KeyF3 = 114,
    KeyF4 = 115,
    KeyF5 = 116,
    KeyF6 = 117,
    KeyF7 = 118,
    KeyF8 = 119,
    KeyF9 = 120,
    KeyF10 = 121,
    KeyF11 = 122,
    KeyF12 = 123,
    KeyLeftAlt = 164,
    KeyRightAlt = 165,
};

}  // namespace fw

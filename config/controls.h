// Controls: input codes over keys, joystick axes, hats and buttons, and the joystick records.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace fw {

struct JoystickRecords {
    int32_t JoystickCount = 0;
    std::array<std::string, 5> JoyNames{};
    std::array<uint32_t, 5> JoyButtons{};
    std::array<std::array<float, 6>, 5> JoyRest{};  // X, Y, Z, R, U, V
    std::array<int32_t, 5> JoyHasHat{};
    std::array<int32_t, 5> JoyEnabled{};
    std::array<uint32_t, 5> JoySerial{};  // the layer's JoyPortSerial when the record was taken
};
extern JoystickRecords Joysticks;

enum Control { ControlUp = 0, ControlLeft = 3, ControlRight = 5, ControlDownDir = 8,
               ControlButton1 = 10, ControlButton2 = 11, ControlButton3 = 12, ControlButton4 = 13 };

void InitJoysticks();
// Once a frame: a pad plugged in takes the record of its port, one pulled out frees it; the
// records of the other ports stay as they are.
void RefreshJoysticks();
int InputDown(int code);
// 1 while the player's binding of the control is held: control 0-19 (Control), player 1-4. Any
// other number reads 0 and is told on stderr and in the log, once until another wrong call.
int ControlDown(int control, int player);
struct ControlReadState {
    std::string LastRefused;  // the last wrong call told, as "ControlDown(control, player)"
};
extern ControlReadState ControlReads;
int DetectInput();
std::string InputName(int code);

}  // namespace fw

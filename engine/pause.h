// The pause menu over a game: Continue or Quit.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "engine/frame.h"

namespace fw {

enum PauseItem { PauseContinue = 0, PauseQuit = 1 };

// One run of the menu; PauseMenu starts it afresh.
struct PauseMenuState {
    Image Picture;
    float PictureScale = 1;  // display pixels a pixel of the picture
    float spin = 0;
    float phase = 0;
    int32_t cursor = PauseContinue;
    PauseResult result = NotPaused;
    int32_t latch = 1;
    int32_t highlighted = -1;  // the item drawn in yellow this frame, -1 for none
};
extern PauseMenuState Pause;

PauseResult PauseMenu();

}  // namespace fw

// The frame cycle every screen ends with: hot keys, overlays, input sampling, pacing, presenting
// and the frame rate; and the message lines at the bottom left.
#pragma once

#include <cstdint>
#include <list>
#include <string>

struct ment {
    int32_t tick = 0;
    std::string txt;
    int32_t c = 0;
};

struct FrameCycleState {
    int32_t FrameParity = 0;
    int32_t FrameStartMillis = 0;
    int32_t FrameMillis = 0;
    int32_t FpsSmoothed = 0;
    int32_t Fps = 0;
    int32_t DebugOverlay = 0;
    int32_t LastCollection = 0;
    int32_t PlayState = 0;  // 0 no game, 1 playing, 2 paused
    int32_t GameStartMillis = 0;
    int32_t CursorX = 0;
    int32_t CursorY = 0;
    int32_t CursorPrevX = 0;
    int32_t CursorPrevY = 0;
    int32_t ClickLeft = 0;
    int32_t ClickRight = 0;
    int32_t SettingsPanelOpen = 0;
    // F11 presses not yet taken: each press gets a shot of its own, one a presenting cycle.
    int32_t ScreenshotsDue = 0;
    int32_t PauseDue = 0;  // an Escape press not yet seen by a presenting cycle
    std::list<ment> MessageList;
};
extern FrameCycleState Frame;

// Returns the pause menu's result (1 continue, 99 quit) when it ran during this cycle, else 0.
int FinishFrame(int showPointer);
// The one input sample of a cycle: takes in the window system's events, then the pointer and the
// clicks every reader of the next frame sees. Clicks on the settings panel go to the panel alone.
void SampleInput();
// The step of a loop that waits on input without frames: sleeps, takes in the window system's
// events (or the loop would never see a key let go) and ends the program on a quit signal.
void WaitAndTakeInput(int ms);
void AddMessage(const std::string& text, int c);
// True on a cycle that presents (every cycle, or every second one on a slow system).
bool PresentingCycle();

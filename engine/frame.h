// The frame cycle every screen ends with: hot keys, overlays (the message lines among them), input
// sampling, pacing, presenting and the frame rate.
#pragma once

#include <cstdint>

namespace fw {

// Whether a game runs: the frame cycle opens the pause menu on Escape only while one is playing.
enum PlayStates : int32_t { NoGame = 0, GamePlaying = 1, GamePaused = 2 };
// What FinishFrame hands back: whether the pause menu ran during the cycle, and how it was left.
enum PauseResult : int32_t { NotPaused = 0, PauseContinued = 1, PauseQuitGame = 99 };

struct FrameCycleState {
    int32_t FrameParity = 0;
    int32_t FrameStartMillis = 0;
    int32_t FrameMillis = 0;
    int32_t FpsSmoothed = 0;
    int32_t Fps = 0;
    int32_t DebugOverlay = 0;
    int32_t LastCollection = 0;
    int32_t PlayState = NoGame;  // PlayStates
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
};
extern FrameCycleState Frame;

// Ends every frame of every screen. NotPaused, or how the pause menu was left when it ran during
// this cycle (a game ends on PauseQuitGame).
PauseResult FinishFrame(int showPointer);
// The one input sample of a cycle: takes in the window system's events, then the pointer and the
// clicks every reader of the next frame sees. Clicks on the settings panel go to the panel alone.
void SampleInput();
// The step of a loop that waits on input without frames: sleeps, takes in the window system's
// events (or the loop would never see a key let go) and ends the program on a quit signal.
void WaitAndTakeInput(int ms);
// After work that stopped for a way out (QuitAsked) before any frame could see it: takes it as
// the frame would (a lost display, a quit signal, the exit screen for a window close).
void TakeTheWayOutAsked();
// True on a cycle that presents (every cycle, or every second one on a slow system).
bool PresentingCycle();

}  // namespace fw

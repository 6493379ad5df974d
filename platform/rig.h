// The headless rig: the same layer with the window system's inputs fed in by a script. Tests and
// the program's own switches (benchmarks, capped runs) use it; game code never does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

// Call before InitPlatform: SDL's offscreen video driver and the software renderer, dummy audio.
void RigUseHeadless(bool on);
// Headless, the selected back-end's own renderer instead of the software one (OpenGL through the
// offscreen driver), so tests can reach the OpenGL paths with no display server.
void RigAllowHeadlessOpenGL(bool on);
// A millisecond clock that only Sleep and RigAdvanceClock move.
void RigUseVirtualClock(bool on, uint32_t start = 0);
void RigAdvanceClock(uint32_t ms);
// Pins what CurrentDateText and CurrentTimeText report (a year of 0 restores the real clock).
void RigSetDate(int year, int month, int day, int hour, int minute, int second);
// The display modes GraphicsModes reports from now on (an empty list restores the real ones).
void RigSetModes(const std::vector<GraphicsMode>& modes);
// The OpenGL kind through SDL's own OpenGL renderer instead of the layer's batched OpenGL path:
// the baseline the sprite benchmark compares against.
void RigUseStockRenderer(bool on);
// Turns off Flip(-1)'s own 60 Hz wait (benchmarks and fast tests).
void RigSetVsync(bool on);

// Scripted input, taken in at the layer's next poll as if the window system had sent it.
void RigKeyDown(int key);
void RigKeyUp(int key);
// The system's auto-repeat of a held key: held, but no new press.
void RigKeyRepeat(int key);
void RigTypeText(const std::string& utf8);
// A key named as the window system names it ("Left Shift", "Keypad 5", "'"), pressed or released,
// so a test sees how real keys arrive as key codes.
void RigSystemKey(const std::string& name, bool down);
void RigMovePointer(int displayX, int displayY);
void RigButtonDown(int button);
void RigButtonUp(int button);
void RigRequestClose();
void RigReleaseAll();

// Virtual joysticks through SDL's virtual joystick API: the real joystick path reads them.
// Returns the port, or -1.
int RigAttachJoystick(const std::string& name, int buttons, bool hasHat);
void RigDetachJoystick(int port);
void RigSetJoyAxis(int port, int axis, float value);
void RigSetJoyHat(int port, float turn);  // -1 centred, else as JoyHat reports it
void RigSetJoyButton(int port, int button, bool held);

// Called on every Flip, after the frame was presented: a test script acts on frame numbers.
void RigSetFlipHook(std::function<void()> hook);
// Called on every Sleep, after the clock advanced.
void RigSetSleepHook(std::function<void()> hook);
// Flips since InitPlatform.
int RigFlipCount();

// Draws the image as DrawImageAt does, but with a renderer call of its own instead of through the
// batch: the one-call-per-sprite baseline the sprite benchmark compares against.
void RigDrawImageAlone(const Image& image, float x, float y, int frame);

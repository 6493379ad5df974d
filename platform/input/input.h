// Platform-internal: the keyboard, mouse and joysticks as the layer's files share them.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

namespace fw {

// ---- Input (input/input.cpp) --------------------------------------------------------------------
void ResetInput();
int KeyCodeOf(const SDL_Keysym& key);
SDL_Keysym KeysymOf(int key);
// The key the browser build reads for key: the stand-ins for the hot keys the browser keeps.
int BrowserStandIn(int key, bool altHeld);
// The name of the key that stands in for key in the browser, "" when none does.
std::string BrowserStandInName(int key);
std::vector<int> HeldKeys();
std::vector<int> HeldButtons();
void ResetJoysticks();
void HandleJoystickEvent(const SDL_Event& event);
void ForgetJoystickPresses();

}  // namespace fw

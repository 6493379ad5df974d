// A scripted player for Pop the Dots on the framework's headless rig: it starts a game from the
// start screen, pops a number of dots, types a name, and leaves through the exit screen. The way a
// game on the framework is tested without a display.
#pragma once

#include <string>

// From now on every frame and every sleep of the program plays the next step; RunProgram then
// plays one whole game and returns.
void ScriptOneGame(int pops, const std::string& name);
// Lets go of the rig's hooks and of anything still held.
void StopScript();

// The frames the player saw, and those of them the title's tune sounded on: on the start screen,
// and in the game once its first second (the tune's fade) was over.
struct TuneTally {
    int titleFrames = 0;
    int titleFramesWithTune = 0;
    int gameFrames = 0;
    int gameFramesWithTune = 0;
};
TuneTally ScriptedTuneTally();

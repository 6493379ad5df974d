// A game's whole run on the framework: start-up from the platform to the first title frame, the
// title loop the player comes back to after every game, and the way out through the exit screen.
#pragma once

#include <cstdint>
#include <string>

struct StartupState {
    // Millis() just before display setup began; the first title frame waits for this + 2500.
    uint32_t DisplaySetupMillis = 0;
};
extern StartupState Startup;

// One frame of the game's title screen: 1 when the player leaves the game, else 0.
using TitleFrameStep = int (*)();

// Runs the whole program for the game whose identity was handed over; returns the exit code.
int RunProgram(TitleFrameStep titleFrame);
// Everything after the platform is up and before the first title frame.
void StartUp();
// Changes into the shared files folder: the one here, or else the one in executableDir.
void EnterFilesFolder(const std::string& executableDir);

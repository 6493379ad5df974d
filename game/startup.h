// From process start to the title loop, and the way out.
#pragma once

#include <cstdint>
#include <string>

struct StartupState {
    // Millis() just before display setup began; the first title frame waits for this + 2500.
    uint32_t DisplaySetupMillis = 0;
};
extern StartupState Startup;

// Runs the whole program; returns the exit code.
int RunProgram(int argc, char** argv);
// Everything after the platform is up and before the first title frame.
void StartUp();
// Calls TitleFrame until it asks to leave.
void RunTitleLoop();
// Changes into the shared files folder: the one here, or else the one in executableDir.
void EnterFilesFolder(const std::string& executableDir);

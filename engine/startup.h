// A game's whole run on the framework: start-up from the platform to the first title frame, the
// title loop the player comes back to after every game, and the way out through the exit screen.
#pragma once

#include <cstdint>
#include <string>

#include "core/game_identity.h"

namespace fw {

struct StartupState {
    // Millis() just before display setup began; the first title frame waits for this + 2500.
    uint32_t DisplaySetupMillis = 0;
    // The folders in use: where every write goes, and where assets are read from when the
    // player's folder has no such file; the same folder when the game runs from its own tree.
    std::string PlayerFolder;
    std::string AssetFolder;
    // Why the game folder could not be used, as told on stderr and on screen; "" when it can. The
    // run then ends with FilesUnusable.
    std::string FolderProblem;
};
extern StartupState Startup;

// One frame of the game's title screen: 1 when the player leaves the game, else 0.
using TitleFrameStep = int (*)();

// Runs the whole program for the game whose identity was handed over (SetGameIdentity); returns
// the exit code: FilesUnusable (3) after a run without a usable game folder.
int RunProgram(TitleFrameStep titleFrame);
// The same after reading the command line: --help and --version answer and return 0, a wrong
// option prints the usage on stderr and returns 2, and the rest holds for this run (Options).
int RunProgram(int argc, char** argv, TitleFrameStep titleFrame);
// Everything after the platform is up and before the first title frame.
void StartUp();
// Changes into the shared files folder: "Files/" here, else the one in executableDir, else the
// installed asset tree. A writable "Files/" is used as it is; an installed or read-only tree is
// read through the player's folder under UserDataDir(), where everything is written.
void EnterFilesFolder(const std::string& executableDir, const std::string& installedAssets);

}  // namespace fw

// Every way out of the program takes this path: the exit screen, a quit signal from the desktop,
// a display that could not be opened or was lost. Each saves "Setup.ini" and the hiscores once,
// logs what it did and leaves no "crash.dat" behind.
#pragma once

#include <string>

namespace fw {

struct ExitPathState {
    // The game folder, absolute, once start-up has read the settings and entered it. Nothing is
    // saved before: the settings in memory would still be the defaults, not the player's.
    std::string GameFolder;
    bool Saved = false;
    // The name of a finished game is being typed; its record is already kept, and a way out now
    // saves it with the name typed so far.
    bool NamingAGame = false;
};
extern ExitPathState ExitPath;

// Start-up calls it once the settings are read and the game folder is current.
void RememberGameFolder();
// Saves both files from the game folder, whatever folder is current; only the first call saves.
void SaveBeforeExit();
// The quit-flag step of every loop that waits: after a quit signal, saves and ends the program at
// once, with no exit screen.
void CheckQuitSignal();
// The exit code when there is no display to run on: none named, none reached, or no window opened.
constexpr int NoDisplay = 2;
// The exit code of a run whose game folder was missing or could not be used: nothing was saved.
constexpr int FilesUnusable = 3;

// Logs the reason, saves and ends the program at once with the exit code.
[[noreturn]] void EndAtOnce(const std::string& reason, int code = 0);
// The platform layer's display-lost handler: saves and logs; the layer then ends the process.
void SaveForLostDisplay();

}  // namespace fw

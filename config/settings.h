// The settings and bindings tables and the settings file "Setup.ini".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../core/locked_save.h"

namespace fw {

enum SettingIndex {
    Fullscreen = 1,
    Widescreen = 2,
    GfxEngine = 3,
    ResolutionChoice = 4,
    ScreenWidth = 5,
    ScreenHeight = 6,
    SlowSystem = 7,
    MasterVolume = 11,
    SoundVolume = 12,
    MusicVolume = 13,
    AudioBackend = 14,
};

struct SettingsTables {
    std::array<int32_t, 100> Settings{};
    std::array<int32_t, 101> Bindings{};
    std::vector<std::string> AudioBackendNames;
    // A failed save was shown on a message line; the next save that succeeds clears it.
    bool SaveFailureShown = false;
    // Both tables as this run last read or wrote the file. An entry still so was not changed by
    // this run, and a save takes the file's value for it: another copy's later change.
    std::array<int32_t, 100> SettingsAsFiled{};
    std::array<int32_t, 101> BindingsAsFiled{};
    // Where this run's changes wait while another copy holds the file ("" before the first
    // wait), and the waiting files (this run's and other copies') the last read took in, each
    // with its version then.
    std::string WaitingFile;
    std::vector<std::pair<std::string, std::string>> WaitingFilesRead;
};
extern SettingsTables Config;

// Shorthands for the two tables: Settings[SlowSystem], Bindings[slot].
extern std::array<int32_t, 100>& Settings;
extern std::array<int32_t, 101>& Bindings;

// Fills both tables with their defaults.
void CreateSettingsTables();
void CreateDefaultTables(std::array<int32_t, 100>& settings, std::array<int32_t, 101>& bindings);
void LoadSettings();
// LoadSettings over a given back-end name list instead of the audio layer's own.
void LoadSettingsWithBackends(const std::vector<std::string>& backendNames);
// Writes "Setup.ini" one folder up (the shared files folder) and returns to the game folder.
// Other copies of the program may have saved it meanwhile: under a lock they honour, the file is
// read again, and each stored entry this run has not changed since it last read or wrote the file
// keeps the file's value. False, with the old file whole, when it cannot be written: logged, and
// shown once on a message line. When another copy holds the lock past waitMillis nothing is
// written: the entries this run changed wait beside the file in "Setup.ini.waiting-<process>",
// which a start takes in and the next save that writes them removes.
bool SaveSettings(int waitMillis = LockWaitMillis);
// True while this run's changes wait in a waiting file for a save.
bool SettingsWaiting();

}  // namespace fw

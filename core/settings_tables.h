// The settings and bindings tables, as the settings file keeps them: the settings layer reads and
// writes them, and the layers beside it read them as they stand (the sound, its volumes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace fw

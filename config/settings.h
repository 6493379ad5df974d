// The settings file "Setup.ini": the tables' defaults, reading and writing them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/locked_save.h"
#include "core/settings_tables.h"

namespace fw {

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

// The start-up log "Debug.txt": section lines at the left margin, detail lines after a tab.
#pragma once

#include <string>
#include <vector>

struct StartupLog {
    // Where "Debug.txt" was created, so lines still reach it after the current folder changes;
    // empty while no log is open.
    std::string LogPath;
    std::vector<std::string> LogLines;
};
extern StartupLog Log;

// Creates "Debug.txt" in the current folder; the program runs on without a log if it cannot.
void OpenLog();
void LogLine(const std::string& text);
void CloseLog();

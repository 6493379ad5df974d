// The start-up log "Debug.txt": section lines at the left margin, detail lines after a tab.
#pragma once

#include <string>
#include <vector>

#include "../platform/platform.h"

struct StartupLog {
    // Empty when "Debug.txt" could not be created: the program runs on without a log.
    TextFile LogStream;
    // Every line of this run, in order.
    std::vector<std::string> LogLines;
};
extern StartupLog Log;

// Creates "Debug.txt" in the current folder, replacing the previous run's log.
void OpenLog();
void LogLine(const std::string& text);
void CloseLog();

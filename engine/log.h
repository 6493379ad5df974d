// The start-up log "Debug.txt": section lines at the left margin, detail lines after a tab.
#pragma once

#include <string>

#include "platform/platform.h"

struct StartupLog {
    TextFile LogStream;
};
extern StartupLog Log;

// Creates "Debug.txt" in the current folder; the program runs on without a log if it cannot.
void OpenLog();
void LogLine(const std::string& text);
void CloseLog();

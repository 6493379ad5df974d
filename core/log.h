// The start-up log "Debug.txt": section lines at the left margin, detail lines after a tab.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace fw {

struct StartupLog {
    // Empty when "Debug.txt" could not be created: the program runs on without a log.
    TextFile LogStream;
    // Every line of this run, in order.
    std::vector<std::string> LogLines;
};
extern StartupLog Log;

// Creates "Debug.txt" in the current folder, replacing the previous run's log. A copy of the
// program that finds it held by another running copy writes "Debug 2.txt" instead ("Debug 3.txt"
// for a third, and so on), so no copy cuts another's log short or writes into it.
void OpenLog();
void LogLine(const std::string& text);
void CloseLog();

}  // namespace fw

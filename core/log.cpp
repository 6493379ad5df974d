/*
 * Writes the log to the first of "Debug.txt", "Debug 2.txt" and so on up to "Debug 99.txt" that no
 * other copy holds, and keeps every line in memory as well.
 */
#include "core/log.h"

namespace fw {

StartupLog Log;

namespace {
constexpr int MaxLogFiles = 99;
}

void OpenLog() {
    CloseLog();
    for (int n = 1; n <= MaxLogFiles; ++n) {
        bool heldElsewhere = false;
        Log.LogStream = OpenWriteAlone(n == 1 ? "Debug.txt" : "Debug " + std::to_string(n) + ".txt", heldElsewhere);
        if (!heldElsewhere) return;
    }
}

void LogLine(const std::string& text) {
    Log.LogLines.push_back(text);
    WriteLine(Log.LogStream, text);
}

void CloseLog() {
    Close(Log.LogStream);
    // Resetting Log clears the kept lines along with the stream.
    Log = {};
}

}  // namespace fw

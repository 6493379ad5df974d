#include "engine/log.h"

#include "platform/platform.h"

StartupLog Log;

namespace {

// The layer's write streams buffer their bytes until closed, so the file is written whole and
// closed at every line: a run that dies still leaves its log up to the last line.
bool WriteLog() {
    const TextFile file = OpenWrite(Log.LogPath);
    if (!file) return false;
    for (const std::string& line : Log.LogLines) WriteLine(file, line);
    Close(file);
    return true;
}

}  // namespace

void OpenLog() {
    CloseLog();
    const std::string folder = CurrentDir();
    Log.LogPath = folder.empty() ? "Debug.txt" : folder + "/Debug.txt";
    if (!WriteLog()) Log.LogPath.clear();
}

void LogLine(const std::string& text) {
    if (Log.LogPath.empty()) return;
    Log.LogLines.push_back(text);
    WriteLog();
}

void CloseLog() { Log = {}; }

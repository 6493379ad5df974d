#include "core/log.h"

StartupLog Log;

void OpenLog() {
    CloseLog();
    Log.LogStream = OpenWrite("Debug.txt");
}

void LogLine(const std::string& text) {
    Log.LogLines.push_back(text);
    WriteLine(Log.LogStream, text);
}

void CloseLog() {
    Close(Log.LogStream);
    Log = {};
}

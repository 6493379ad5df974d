#include "engine/log.h"

StartupLog Log;

void OpenLog() {
    CloseLog();
    Log.LogStream = OpenWrite("Debug.txt");
}

void LogLine(const std::string& text) {
    if (!Log.LogStream) return;
    WriteLine(Log.LogStream, text);
}

void CloseLog() {
    if (!Log.LogStream) return;
    Close(Log.LogStream);
    Log.LogStream = nullptr;
}

#include "engine/exit_path.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "core/log.h"
#include "engine/display.h"
#include "engine/game_flow.h"
#include "platform/platform.h"
#include "scores/records.h"

namespace fw {

ExitPathState ExitPath;

namespace {

// Without "Debug.txt" (a game folder that cannot be written) no frame and no log would tell what
// the way out saved: the lines go to stderr instead.
void TellWithoutALog(size_t firstLine) {
    if (Log.LogStream) return;
    for (size_t i = firstLine; i < Log.LogLines.size(); ++i) {
        const std::string& line = Log.LogLines[i];
        std::fprintf(stderr, "%s\n", line.substr(std::min(line.find_first_not_of('\t'), line.size())).c_str());
    }
    // A lost display ends with _exit, which flushes nothing.
    std::fflush(stderr);
}

// Another copy held the files through each save's bounded wait: what this run changed waits
// beside them, and the player should know where.
void TellWhatWaits() {
    std::string waiting;
    if (SettingsWaiting()) waiting = "the settings changed";
    if (HiscoresWaiting()) waiting += std::string(waiting.empty() ? "" : " and ") + "the games played";
    if (waiting.empty()) return;
    const std::string told = "Another copy of the game was saving: " + waiting +
                             " wait beside the files, and the next copy to start or save takes them in";
    LogLine("\t" + told);
    if (Log.LogStream) std::fprintf(stderr, "%s\n", told.c_str());
}

void SaveBothFiles() {
    if (ExitPath.GameFolder.empty()) {
        LogLine("\tNothing saved: the settings had not been read yet");
        return;
    }
    // A signal or a lost display may come while a screenshot or the asset loader is elsewhere.
    if (!ChangeDir(ExitPath.GameFolder)) {
        LogLine("\tNothing saved: the game folder is gone");
        return;
    }
    if (SaveSettings()) LogLine("\tSetup.ini saved");
    NameFinishedGameSoFar();
    if (SaveHiscores()) LogLine("\tnuscores.dat saved");
    TellWhatWaits();
    // A way out while the display was being set up is no crash of the renderer.
    if (LetGoOfCrashMarker()) LogLine("\tcrash.dat removed");
}

}  // namespace

void RememberGameFolder() { ExitPath.GameFolder = CurrentDir(); }

void SaveBeforeExit() {
    if (ExitPath.Saved) return;
    ExitPath.Saved = true;
    const size_t firstLine = Log.LogLines.size();
    SaveBothFiles();
    TellWithoutALog(firstLine);
}

void CheckQuitSignal() {
    const int signal = QuitSignal();
    if (signal == 0) return;
#ifdef __GLIBC__
    const char* name = sigabbrev_np(signal);
#else
    const char* name = nullptr;
#endif
    LogLine("");
    EndAtOnce("Ending on signal SIG" + std::string(name ? name : std::to_string(signal)));
}

void EndAtOnce(const std::string& reason, int code) {
    LogLine(reason);
    SaveBeforeExit();
    EndProgram(code);
}

void SaveForLostDisplay() {
    LogLine("");
    LogLine("Display lost");
    SaveBeforeExit();
    CloseLog();
}

}  // namespace fw

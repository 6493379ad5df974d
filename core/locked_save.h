// The one way a file other running copies also write is saved: under the lock they all honour,
// the file is read again and merged with this run's changes, written crash-safely, and the outcome
// told.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fw {

// How long a save waits for another copy's lock before it leaves its changes waiting.
constexpr int LockWaitMillis = 2000;

enum class SaveOutcome {
    Saved,
    Waiting,  // nothing written, this run's changes kept for later: another copy holds the lock,
              // or the program is ending before the file was read whole
    Failed,   // logged, and shown once on a message line
};

struct MergeOutcome {
    bool cutShort = false;  // the program is ending and the read stopped: nothing merged
    std::string refusal;    // why nothing may be written, or ""
};

struct LockedSave {
    std::string file;     // as the log names it
    std::string path;     // from the current folder
    std::string shownAs;  // the message line's subject: "Scores", "Settings"
    int waitMillis = 0;   // for another copy's lock
    // Reads the file again and merges it into this run's tables.
    std::function<MergeOutcome()> merge;
    // The merged tables as the file's lines.
    std::function<std::vector<std::string>()> lines;
};

// failureShown: a failure was on a message line already; a save that succeeds clears it.
SaveOutcome SaveUnderLock(const LockedSave& save, bool& failureShown);

}  // namespace fw

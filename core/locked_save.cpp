#include "core/locked_save.h"

#include "core/log.h"
#include "core/messages.h"
#include "platform/platform.h"

namespace fw {

namespace {

SaveOutcome Fail(const LockedSave& save, const std::string& reason, bool& failureShown) {
    LogLine("\t" + save.file + " could not be written: " + reason);
    if (!failureShown) AddMessage(save.shownAs + " cannot be saved: " + reason, 1);
    failureShown = true;
    return SaveOutcome::Failed;
}

}  // namespace

SaveOutcome SaveUnderLock(const LockedSave& save, bool& failureShown) {
    FileLock lock;
    switch (LockForSaving(save.path, save.waitMillis, lock)) {
        case LockOutcome::Held: break;
        // Writing now would replace the file the holder is about to replace with what it read
        // before this run's changes existed: one of the two would lose them.
        case LockOutcome::HeldElsewhere:
            LogLine("\t" + save.file + " is being saved by another copy: this run's changes wait");
            return SaveOutcome::Waiting;
        // Only a file system that keeps no locks at all is written without one.
        case LockOutcome::NotKept:
            LogLine("\t" + save.file + " not locked against other copies: " + FileErrorText());
            break;
    }
    const MergeOutcome merged = save.merge();
    if (merged.cutShort) {
        LogLine("\t" + save.file + " not read whole before the end: this run's changes wait");
        return SaveOutcome::Waiting;
    }
    if (!merged.refusal.empty()) return Fail(save, merged.refusal, failureShown);
    if (!SaveTextFileSafely(save.path, save.lines())) return Fail(save, FileErrorText(), failureShown);
    failureShown = false;
    return SaveOutcome::Saved;
}

}  // namespace fw

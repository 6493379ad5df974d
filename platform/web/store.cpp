// The file store in the browser: the files live in memory and are kept in IndexedDB for the page's
// address, shared by its tabs; a save is done only once they have reached it.
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/system/system.h"

namespace fw {

// What was written (the log among them) is kept past a reload.
void KeepWrittenFiles() {
    PersistFiles();
}

int SyncFolderOfNewFile(const std::string&) {
    return PersistFiles();
}

// The page's lock keeps its tabs' saves one at a time; once it is held, the folder holds what the
// other tabs stored.
LockOutcome HoldStoreLock(const std::string& folder, int waitMillis, int& handle) {
    return HoldPageLock(folder, waitMillis, handle);
}

void LetGoOfStoreLock(int handle) {
    if (handle > 0) LetGoOfPageLock(handle);
}

// The browser's file system has no hard links, and only this program writes in it.
int PlaceNewFile(const std::string& temp, const std::string& to) {
    return std::rename(temp.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The page names the program as if it lay in /game/ beside the packed Files/.
std::string ExecutablePath() {
    return PageProgramPath();
}

}  // namespace fw

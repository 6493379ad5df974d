// The file store on the desktop: files on disk, synced so that a save survives a power cut.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/system/system.h"

namespace fw {

void KeepWrittenFiles() {}

// Syncing the folder makes the rename itself survive a power cut.
int SyncFolderOfNewFile(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 0;
    fsync(fd);
    close(fd);
    return 0;
}

// A link, unlike a rename, never replaces a file that appeared under the name meanwhile.
int PlaceNewFile(const std::string& temp, const std::string& to) {
    return link(temp.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Only other copies of the program share the files, and the folder's lock holds them off.
LockOutcome HoldStoreLock(const std::string&, int, int& handle) {
    handle = 0;
    return LockOutcome::Held;
}

void LetGoOfStoreLock(int) {}

bool StoredFilesChangedElsewhere() {
    return false;
}

std::string ExecutablePath() {
    std::string buffer(PATH_MAX, '\0');
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return "";
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

}  // namespace fw

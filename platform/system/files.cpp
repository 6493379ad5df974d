// Files: relative paths, one byte a character, lines read up to LF and written with CR LF.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/system/system.h"

namespace fw {

// The errno of the last file operation that failed; 0 when it failed for no reason of the system's,
// or one of the layer's own reasons below.
static int LastFileError = 0;
constexpr int LinkLeadsNowhere = -1;
constexpr int WritesRefused = -2;
constexpr int LinkGoesRound = -3;
constexpr int LinkIntoTheSystem = -4;
// Why every write fails, while the folder the game writes into is unusable.
static std::string WriteRefusal;

static bool Failed(int error) {
    LastFileError = error;
    return false;
}

static bool WritesAllowed() {
    return WriteRefusal.empty() || Failed(WritesRefused);
}

void RefuseWrites(const std::string& reason) { WriteRefusal = reason; }

namespace {
// Absolute and without a closing "/"; both empty while the game runs from its own tree.
struct FileRootsState {
    std::string player;
    std::string assets;
};
FileRootsState FileRoots;

int TypeOfExactly(const std::string& path) {
    if (path.empty()) return 0;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    if (S_ISDIR(info.st_mode)) return 2;
    if (S_ISREG(info.st_mode)) return 1;
    return 0;
}

// Where path stands in the asset tree, or "" when it does not lie under the player's folder.
std::string AssetCounterpart(const std::string& path) {
    if (FileRoots.player.empty() || path.empty()) return "";
    std::filesystem::path full(path);
    if (full.is_relative()) full = std::filesystem::path(CurrentDir()) / full;
    const std::string normal = full.lexically_normal().string();
    const std::string& root = FileRoots.player;
    if (normal.compare(0, root.size(), root) != 0) return "";
    if (normal.size() > root.size() && normal[root.size()] != '/') return "";
    return FileRoots.assets + normal.substr(root.size());
}
}  // namespace

void SetFileRoots(const std::string& playerFolder, const std::string& assetFolder) {
    FileRoots = {};
    if (playerFolder.empty() || assetFolder.empty()) return;
    // The player's root as getcwd will report it, links resolved, so paths under it are seen so.
    const auto plain = [](const std::string& folder) {
        std::error_code error;
        std::string path = std::filesystem::weakly_canonical(folder, error).string();
        if (error) path = std::filesystem::path(folder).lexically_normal().string();
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return path;
    };
    FileRoots = {plain(playerFolder), plain(assetFolder)};
}

std::string ReadablePath(const std::string& path) {
    if (TypeOfExactly(path) != 0) return path;
    const std::string asset = AssetCounterpart(path);
    return !asset.empty() && TypeOfExactly(asset) != 0 ? asset : path;
}

bool MakeFolders(const std::string& path) {
    if (TypeOfExactly(path) == 2) return true;
    if (!WritesAllowed()) return false;
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return TypeOfExactly(path) == 2;
}

bool RemoveEmptyFolder(const std::string& path) {
    return TypeOfExactly(path) == 2 && rmdir(path.c_str()) == 0;
}

bool FolderWritable(const std::string& path) {
    return TypeOfExactly(path) == 2 && access(path.c_str(), W_OK | X_OK) == 0;
}

std::string UserDataDir() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/";
    return "";
}


struct TextFileData {
    FILE* handle = nullptr;
    bool written = false;
    ~TextFileData() {
        if (handle) fclose(handle);
    }
};

int FileTypeOf(const std::string& path) {
    return TypeOfExactly(ReadablePath(path));
}

static TextFile OpenWith(const std::string& path, const char* mode) {
    if (path.empty() || TypeOfExactly(path) == 2) return nullptr;
    FILE* handle = fopen(path.c_str(), mode);
    if (!handle) {
        Failed(errno);
        return nullptr;
    }
    auto file = std::make_shared<TextFileData>();
    file->handle = handle;
    return file;
}

TextFile OpenRead(const std::string& path) {
    const std::string file = ReadablePath(path);
    if (TypeOfExactly(file) != 1) return nullptr;
    return OpenWith(file, "rb");
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    bytes.clear();
    const std::string file = ReadablePath(path);
    if (TypeOfExactly(file) != 1) return false;
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

TextFile OpenWrite(const std::string& path) {
    if (!WritesAllowed()) return nullptr;
    TextFile file = OpenWith(path, "wb");
    if (file) file->written = true;
    return file;
}

std::string ReadLine(const TextFile& file) {
    std::string line;
    if (!file || !file->handle) return line;
    // Gathered in blocks, and unlocked: a file handle belongs to one thread, and a lock or a
    // growth of the line for each character would cost more than the read.
    std::array<char, 256> block;
    size_t held = 0;
    for (;;) {
        int c = getc_unlocked(file->handle);
        if (c == EOF || c == '\n' || c == '\0') break;
        if (c == '\r') continue;
        block[held++] = static_cast<char>(c);
        if (held < block.size()) continue;
        line.append(block.data(), held);
        held = 0;
    }
    return line.append(block.data(), held);
}

void WriteLine(const TextFile& file, const std::string& text) {
    if (!file || !file->handle) return;
    fwrite(text.data(), 1, text.size(), file->handle);
    fwrite("\r\n", 1, 2, file->handle);
    // Each line reaches the system at once: a program that dies still leaves what it wrote.
    fflush(file->handle);
}

bool Eof(const TextFile& file) {
    if (!file || !file->handle) return true;
    int c = getc(file->handle);
    if (c == EOF) return true;
    ungetc(c, file->handle);
    return false;
}

void Close(const TextFile& file) {
    if (!file || !file->handle) return;
    fclose(file->handle);
    file->handle = nullptr;
    if (file->written) KeepWrittenFiles();
}

bool RemoveFile(const std::string& path) {
    if (TypeOfExactly(path) != 1 || !WritesAllowed()) return false;
    return unlink(path.c_str()) == 0;
}

// A folder only the asset tree has is made in the player's folder, where its writes will go.
bool ChangeDir(const std::string& path) {
    if (path.empty()) return false;
    if (chdir(path.c_str()) == 0) return true;
    const std::string asset = AssetCounterpart(path);
    if (asset.empty() || TypeOfExactly(asset) != 2 || !MakeFolders(path)) return false;
    return chdir(path.c_str()) == 0;
}

std::string CurrentDir() {
    std::string buffer(PATH_MAX, '\0');
    if (!getcwd(buffer.data(), buffer.size())) return "";
    buffer.resize(buffer.find('\0'));
    return buffer;
}

static std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(errno);
        if (n == 0) return Failed(ENOSPC);
        done += static_cast<size_t>(n);
    }
    return true;
}

static bool SyncFolder(const std::string& folder) {
    const int error = SyncFolderOfNewFile(folder);
    return error == 0 || Failed(error);
}

static mode_t NewFileMode(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return info.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The bytes in a new temporary file beside path, flushed to disk; its name, or empty.
static std::string WriteTemporaryBeside(const std::string& path, const std::string& bytes, mode_t mode) {
    std::string temp = path + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        Failed(errno);
        return "";
    }
    bool ok = WriteAll(fd, bytes) && (fchmod(fd, mode) == 0 || Failed(errno)) && (fsync(fd) == 0 || Failed(errno));
    ok = (close(fd) == 0 || Failed(errno)) && ok;
    if (ok) return temp;
    unlink(temp.c_str());
    return "";
}

// The kernel's own file systems (/proc, /sys): files there are no place for a player's data. Their
// statfs numbers are Linux's, written here as the browser build has no <linux/magic.h>.
static bool InSystemFiles(const std::string& folder) {
    constexpr unsigned long ProcFiles = 0x9fa0;
    constexpr unsigned long SystemFiles = 0x62656572;
    struct statfs info {};
    if (statfs(folder.c_str(), &info) != 0) return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == ProcFiles || type == SystemFiles;
}

// Where a write to path really goes: a link is followed to the file it names, so that the rename
// of a crash-safe save replaces that file and the link stays. False for a link that leads to no
// file, round in a loop, or into the kernel's own files.
static bool WrittenPath(const std::string& path, std::string& target) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        target = path;
        return true;
    }
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return Failed(errno == ELOOP ? LinkGoesRound : LinkLeadsNowhere);
    target = real;
    free(real);
    return !InSystemFiles(FolderOf(target)) || Failed(LinkIntoTheSystem);
}

bool ReplaceFileWith(const std::string& path, const std::string& bytes) {
    if (!WritesAllowed()) return false;
    std::string target;
    if (!WrittenPath(path, target)) return false;
    if (target.empty() || TypeOfExactly(target) == 2) return Failed(EISDIR);
    const std::string temp = WriteTemporaryBeside(target, bytes, NewFileMode(target));
    if (temp.empty()) return false;
    if (rename(temp.c_str(), target.c_str()) != 0) {
        Failed(errno);
        unlink(temp.c_str());
        return false;
    }
    return SyncFolder(FolderOf(target));
}

static bool ReadWhole(const std::string& path, std::string& bytes) {
    TextFile file = OpenRead(path);
    if (!file) return FileTypeOf(path) == 1 ? false : Failed(ENOENT);
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, file->handle)) > 0) bytes.append(buffer, n);
    if (ferror(file->handle)) return Failed(EIO);
    return true;
}

bool CopyFileSafely(const std::string& from, const std::string& to) {
    if (!WritesAllowed()) return false;
    if (to.empty() || TypeOfExactly(to) != 0) return Failed(EEXIST);
    std::string bytes;
    if (!ReadWhole(from, bytes)) return false;
    const std::string temp = WriteTemporaryBeside(to, bytes, NewFileMode(from));
    if (temp.empty()) return false;
    const int error = PlaceNewFile(temp, to);
    const bool linked = error == 0 || Failed(error);
    unlink(temp.c_str());
    return linked && SyncFolder(FolderOf(to));
}

int ProcessId() { return static_cast<int>(getpid()); }

int64_t FileSize(const std::string& path) {
    struct stat info {};
    if (stat(ReadablePath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

bool MoveFileAside(const std::string& from, const std::string& to) {
    if (!WritesAllowed()) return false;
    if (to.empty() || TypeOfExactly(to) != 0) return Failed(EEXIST);
    if (const int error = PlaceNewFile(from, to)) return Failed(error);
    // Where placing is a rename (the browser's store) the old name is gone already.
    if (unlink(from.c_str()) != 0 && errno != ENOENT) return Failed(errno);
    return SyncFolder(FolderOf(to));
}

std::vector<std::string> FilesBeginningWith(const std::string& prefix) {
    const size_t slash = prefix.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : prefix.substr(0, slash + 1);
    const std::string start = prefix.substr(folder.size());
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, start.size(), start) == 0 && entry.is_regular_file(error)) names.push_back(folder + name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string FileVersion(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) +
           ":" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

std::string FileErrorText() {
    switch (LastFileError) {
        case EROFS:
        case EACCES:
        case EPERM: return "the folder is read-only";
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return "the disk is full";
        case ENOENT:
        case ENOTDIR: return "the folder is missing";
        case EISDIR: return "a folder stands in its place";
        case EWOULDBLOCK: return "another copy of the game holds it";
        case ENOLCK:
        case EOPNOTSUPP: return "the file system keeps no locks";
        case LinkLeadsNowhere: return "it is a link to no file";
        case LinkGoesRound: return "it is a link that leads round in a loop";
        case LinkIntoTheSystem: return "it is a link into the system's own files";
        case WritesRefused: return WriteRefusal;
        case StoreRefused: return "the browser keeps no files for this page";
        case StoreFull: return "the browser's storage for this page is full";
        case 0: return "the file could not be written";
        default: return strerror(LastFileError);
    }
}

bool SaveTextFileSafely(const std::string& path, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return ReplaceFileWith(path, bytes);
}

std::string ExecutableDir() {
    const std::string path = ExecutablePath();
    if (path.empty()) return "./";
    return FolderOf(path) == "/" ? "/" : FolderOf(path) + "/";
}

std::string ExecutableName() {
    const std::string path = ExecutablePath();
    return path.substr(path.find_last_of('/') + 1);
}

// ---- Files shared with other running copies ----------------------------------------------------

struct FileLockData {
    int fd = -1;
    std::string path;
    int storeLock = 0;
    ~FileLockData() {
        LetGoOfStoreLock(storeLock);
        if (fd >= 0) close(fd);
    }
};

static FileLock LockHandle(int fd, const std::string& path) {
    auto lock = std::make_shared<FileLockData>();
    lock->fd = fd;
    lock->path = path;
    return lock;
}

// Whether the name still leads to the open file: its last holder may have removed it meanwhile.
static bool StillNamed(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

namespace {
constexpr int LockRetryMillis = 5;
constexpr char TemporaryMark[] = ".tmp-";
constexpr size_t TemporaryTail = 6;  // mkstemp's XXXXXX
}  // namespace

// Every write of target goes through a temporary file beside it while the lock is held, so a
// temporary file found by the holder was left by a copy that died before its rename. Other files'
// temporaries (a marker made outside the lock among them) are not target's and stay.
static void RemoveStaleTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string prefix = target.substr(target.find_last_of('/') + 1) + TemporaryMark;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + TemporaryTail || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (entry.is_regular_file(error) && !entry.is_symlink(error)) unlink(entry.path().c_str());
    }
}

// On the folder rather than the file: a save replaces the file by a rename, and a lock on the
// replaced file would stop no one who opens the new one.
LockOutcome LockForSaving(const std::string& path, int waitMillis, FileLock& lock) {
    lock.reset();
    std::string target;
    if (!WrittenPath(path, target)) return LockOutcome::NotKept;
    const int fd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        Failed(errno);
        return LockOutcome::NotKept;
    }
    // Real time, not the program's clock: a copy stopped while it holds the lock must not stop
    // this one for good, whatever the clock does.
    for (int waited = 0;; waited += LockRetryMillis) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lock = LockHandle(fd, target);
            const LockOutcome store = HoldStoreLock(FolderOf(target), waitMillis, lock->storeLock);
            if (store != LockOutcome::Held) {
                lock.reset();
                Failed(store == LockOutcome::HeldElsewhere ? EWOULDBLOCK : ENOLCK);
                return store;
            }
            RemoveStaleTemporaries(target);
            return LockOutcome::Held;
        }
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK || waited >= waitMillis) {
            Failed(error);
            close(fd);
            return error == EWOULDBLOCK ? LockOutcome::HeldElsewhere : LockOutcome::NotKept;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(LockRetryMillis));
    }
}

static int OpenHeldShared(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    return fd;
}

FileLock HoldMarkerFile(const std::string& relativePath) {
    if (!WritesAllowed() || relativePath.empty()) return nullptr;
    // Let go of by its full name, whatever folder is current then.
    const std::string path = relativePath.front() == '/' ? relativePath : CurrentDir() + "/" + relativePath;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Made under a name of its own and held before it takes its real name, so no other copy
        // ever finds it unheld.
        std::string temp = path + ".tmp-XXXXXX";
        int fd = mkstemp(temp.data());
        if (fd < 0) {
            Failed(errno);
            return nullptr;
        }
        flock(fd, LOCK_SH);
        const bool named = link(temp.c_str(), path.c_str()) == 0;
        const int error = errno;
        unlink(temp.c_str());
        if (named) return LockHandle(fd, path);
        close(fd);
        // A file system without hard links: made in place, with a moment unheld.
        if (error != EEXIST) {
            fd = OpenHeldShared(path, O_RDWR | O_CREAT);
            if (fd >= 0) return LockHandle(fd, path);
            Failed(errno);
            return nullptr;
        }
        // Another copy's marker, or a dead one's: held with it.
        fd = OpenHeldShared(path, O_RDONLY);
        if (fd >= 0 && StillNamed(fd, path)) return LockHandle(fd, path);
        if (fd >= 0) close(fd);
    }
    return nullptr;
}

bool LetGoOfMarkerFile(FileLock& marker) {
    if (!marker) return false;
    // Only the last copy holding it can have it alone.
    const bool alone = flock(marker->fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(marker->fd, marker->path);
    const bool removed = alone && unlink(marker->path.c_str()) == 0;
    marker.reset();
    return removed;
}

bool MarkerFileAbandoned(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool abandoned = false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        abandoned = StillNamed(fd, path);
    } else {
        // Where the file system keeps no locks, the marker's presence is all there is to go by.
        abandoned = errno != EWOULDBLOCK;
    }
    close(fd);
    return abandoned;
}

TextFile OpenWriteAlone(const std::string& path, bool& heldElsewhere) {
    heldElsewhere = false;
    if (!WritesAllowed() || path.empty() || TypeOfExactly(path) == 2) return nullptr;
    // Emptied only once held: a copy that finds it held must not cut the holder's file short.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        Failed(errno);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        heldElsewhere = true;
        close(fd);
        return nullptr;
    }
    FILE* handle = ftruncate(fd, 0) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!handle) {
        Failed(errno);
        close(fd);
        return nullptr;
    }
    auto file = std::make_shared<TextFileData>();
    file->handle = handle;
    return file;
}

}  // namespace fw

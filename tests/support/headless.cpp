/*
 * Supplies tests with a headless display, scratch folders, file helpers and child-process runners.
 * HeadlessDisplay sets rig switches before InitPlatform and sets them back in its destructor. The
 * one live display sits in Current, owned either per test by HeadlessTest or per suite by
 * OpenSuiteDisplay and CloseSuiteDisplay. InChild forks and polls the child against a deadline;
 * InChildReporting adds a pipe so the child's report text reaches the parent, and MountReadOnly is
 * meant to run inside such a child.
 */
#include "tests/support/headless.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace fw {

namespace fs = std::filesystem;

HeadlessDisplay::HeadlessDisplay(int width, int height) {
    RigUseHeadless(true);
    RigUseVirtualClock(true, 0);
    RigSetVsync(false);
    // When the platform does not start, opened stays false; the destructor still shuts down and
    // resets the rig.
    if (!InitPlatform()) return;
    opened = OpenDisplay(width, height, 0, 60);
}

HeadlessDisplay::~HeadlessDisplay() {
    // The platform shuts down first, then each rig switch a test may have changed is set back, so
    // nothing carries into the next display.
    ShutdownPlatform();
    RigAllowHeadlessOpenGL(false);
    RigKeepSoftwareOpenGL(false);
    RigForceSse2(false);
    RigSplitSoftwareFrame(0, 0);
    RigSkipClearTexels(true);
    RigSkipCoveredPixels(true);
    RigReuseBands(true);
    RigUseStockRenderer(false);
    RigSetPixelScale(0);
    SelectBackend(Backend::OpenGL);
    RigSetFlipHook(nullptr);
    RigSetSleepHook(nullptr);
    RigSetModes({});
    RigRecordDrawing(false);
    RigDrawNothing(false);
    RigSetVsync(true);
    RigSetDate(0, 0, 0, 0, 0, 0);
    RigUseVirtualClock(false);
}

namespace {
// Shared by HeadlessTest and the suite functions; resetting it runs the destructor that restores
// the rig.
std::unique_ptr<HeadlessDisplay> Current;
}

void HeadlessTest::SetUp() {
    Current = std::make_unique<HeadlessDisplay>();
    ASSERT_TRUE(Current->Opened()) << "the headless display did not open";
}

void HeadlessTest::TearDown() {
    Current.reset();
}

bool OpenSuiteDisplay(int width, int height) {
    Current = std::make_unique<HeadlessDisplay>(width, height);
    // The logical screen is set only on success; on a 160 x 120 display each pixel then covers 8
    // logical units.
    if (Current->Opened()) SetLogicalResolution(1280, 960);
    return Current->Opened();
}

void CloseSuiteDisplay() {
    Current.reset();
}

ScratchFolder::ScratchFolder() {
    previous = CurrentDir();
    std::string pattern = (fs::temp_directory_path() / "ttb-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and returns null on failure; path then stays empty and
    // the current folder is left as it was.
    if (mkdtemp(pattern.data())) path = pattern;
    if (!path.empty()) ChangeDir(path);
}

ScratchFolder::~ScratchFolder() {
    // The previous folder is entered again before removal, so the process is not sitting inside
    // the folder being deleted.
    if (!previous.empty()) ChangeDir(previous);
    if (path.empty()) return;
    // A test may have made a folder read-only; open everything up again so it can go.
    std::error_code ignored;
    // Owner rights are added to the folder and to every directory below it, because entries in a
    // directory without write permission cannot be removed; errors are ignored so the destructor
    // does not throw.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        if (it->is_directory(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ignored);
}

std::string GameFilesDir() {
    const char* game = std::getenv("TTB_GAME_DIR");
    // An unset or empty TTB_GAME_DIR falls back to ../game beside the executable's folder;
    // TTB_GAME_DIR=/x gives "/x/Files/".
    return (game && *game ? std::string(game) : ExecutableDir() + "../game") + "/Files/";
}

std::string SourceDir() {
    const char* source = std::getenv("TTB_SOURCE_DIR");
    return source && *source ? source : TTB_BUILT_FROM;
}

uint32_t ScreenPixel(int x, int y) {
    // A 1 x 1 pixmap is grabbed at the point and its only pixel is read.
    return ReadPixel(GrabPixmap(x, y, 1, 1), 0, 0);
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // Streaming rdbuf copies the whole file; when the file could not be opened, nothing is copied
    // and the result is empty.
    bytes << in.rdbuf();
    return bytes.str();
}

void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    size_t at = 0;
    for (const std::string& want : expected) {
        while (at < lines.size() && lines[at] != want) ++at;
        ASSERT_LT(at, lines.size()) << "missing or out of order: \"" << want << "\"";
        ++at;
    }
}

std::vector<std::string> FileLines(const std::filesystem::path& path) {
    std::istringstream text(FileBytes(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        // Only a trailing CR is dropped, so CR LF files read the same as LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream truncates, writes and closes the file within this one statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Only a guard against a hung child: a sanitized build runs several times slower.
#if defined(TTB_SANITIZED)
constexpr auto ChildGuard = std::chrono::minutes(4);
#else
constexpr auto ChildGuard = std::chrono::minutes(1);
#endif

int InChild(const std::function<int()>& body) {
    const pid_t child = fork();
    // The child leaves through _exit, so the forked copy runs no atexit handlers and no gtest
    // teardown.
    if (child == 0) _exit(body());
    // A failed fork reports -1, the same value as a hung child.
    if (child < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + ChildGuard;
    int status = 0;
    // Polling with WNOHANG every 5 ms lets the deadline be checked; a child past it is killed and
    // then reaped.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal gives 100 plus its number: SIGSEGV (11) gives 111.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

bool MountReadOnly(const std::string& folder) {
    // The current folder is noted before the mounts so it can be entered again through them.
    const std::string here = CurrentDir();
    if (unshare(CLONE_NEWNS) != 0) return false;
    // Making every mount private first keeps the new bind mount from propagating out of the
    // child's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
    // A bind mount is not read-only when first made, so it is remounted with MS_RDONLY in a second
    // step.
    if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return false;
    return chdir(here.c_str()) == 0;
}

ChildRun InChildReporting(const std::function<int(std::string& report)>& body) {
    int channel[2];
    // Without a pipe the default ChildRun (code -1, empty report) is returned and nothing is
    // forked.
    if (pipe(channel) != 0) return {};
    ChildRun run;
    run.code = InChild([&] {
        close(channel[0]);
        std::string report;
        const int code = body(report);
        for (size_t done = 0; done < report.size();) {
            const ssize_t n = write(channel[1], report.data() + done, report.size() - done);
            // A failed write makes the child exit with 1 in place of body's code.
            if (n <= 0) return 1;
            done += static_cast<size_t>(n);
        }
        return code;
    });
    // The parent closes its write end, so read sees end of file once the child's end is gone too.
    close(channel[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) run.report.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    return run;
}

std::vector<DrawnText> TextsReading(const DrawnFrame& frame, const std::string& text) {
    std::vector<DrawnText> found;
    for (const DrawnText& t : frame.texts) {
        // Only texts exactly equal to the given text match, and they keep the frame's drawing
        // order.
        if (t.text == text) found.push_back(t);
    }
    return found;
}

}  // namespace fw

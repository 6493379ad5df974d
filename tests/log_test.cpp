/*
 * Tests the startup log by calling OpenLog, LogLine and CloseLog directly and reading the file's
 * bytes back with FileBytes. Each test works in a fresh temporary folder: the fixture moves the
 * working folder there first and back afterwards. It also closes any open log on both sides, so no
 * test writes into another's file. One test forks a second process and uses two pipes to keep the
 * first copy's log open while the parent opens its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "core/log.h"
#include "platform/platform.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

namespace fs = std::filesystem;

class StartupLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so pattern then names the folder it created.
        char pattern[] = "/tmp/ttb-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The subfolder exists for the test that changes folder after opening the log.
        fs::create_directories(root / "285");
        previous = fs::current_path();
        ASSERT_TRUE(ChangeDir(root.string()));
        CloseLog();
    }
    void TearDown() override {
        CloseLog();
        fs::current_path(previous);
        fs::remove_all(root);
    }
    fs::path root;
    fs::path previous;
};

// A second copy running beside the first writes "Debug 2.txt": neither log is cut short or mixed
// into the other, and a copy running alone again writes "Debug.txt".
TEST_F(StartupLogFile, ASecondCopyRunningAtTheSameTimeWritesALogOfItsOwn) {
    // ready tells the parent that the child has opened and written its log; goOn holds the child
    // until the parent has closed its own.
    int ready[2];
    int goOn[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(goOn), 0);
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        OpenLog();
        LogLine("first copy starts");
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        (void)!read(goOn[0], &byte, 1);
        LogLine("first copy ends");
        CloseLog();
        // std::_Exit ends the child without returning into the test framework, so only the parent
        // runs TearDown, which deletes the folder.
        std::_Exit(0);
    }
    char byte = 0;
    // Blocks until the child holds its log open, so the parent's OpenLog happens while the first
    // copy is still running.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    OpenLog();
    LogLine("second copy");
    CloseLog();
    (void)!write(goOn[1], &byte, 1);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_EQ(FileBytes(root / "Debug.txt"), "first copy starts\r\nfirst copy ends\r\n");
    EXPECT_EQ(FileBytes(root / "Debug 2.txt"), "second copy\r\n");
    OpenLog();
    LogLine("alone");
    EXPECT_EQ(FileBytes(root / "Debug.txt"), "alone\r\n");
}

TEST_F(StartupLogFile, EachLineReachesTheFileAtOnceWithCrLf) {
    OpenLog();
    EXPECT_EQ(FileBytes(root / "Debug.txt"), "");
    LogLine("Loading");
    // Read back while the log is still open: a run that dies here still leaves this much.
    EXPECT_EQ(FileBytes(root / "Debug.txt"), "Loading\r\n");
    LogLine("\tSetup Loaded");
    LogLine("");
    EXPECT_EQ(FileBytes(root / "Debug.txt"), "Loading\r\n\tSetup Loaded\r\n\r\n");
}

TEST_F(StartupLogFile, LinesFollowTheLogWhenTheFolderChanges) {
    OpenLog();
    LogLine("Grabbing Previous Scores");
    // The log stays on the file opened in the root, so the next line must not appear under 285.
    ASSERT_TRUE(ChangeDir("285"));
    LogLine("-=-=-=-=-=-=-=-=-=-=-=-=-=-");
    EXPECT_FALSE(fs::exists(root / "285" / "Debug.txt"));
    EXPECT_EQ(FileBytes(root / "Debug.txt"), "Grabbing Previous Scores\r\n-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n");
}

TEST_F(StartupLogFile, EveryRunStartsAFreshLog) {
    {
        std::ofstream(root / "Debug.txt", std::ios::binary) << "last run\r\nmore\r\n";
    }
    OpenLog();
    LogLine("Loading");
    EXPECT_EQ(FileBytes(root / "Debug.txt"), "Loading\r\n");
    CloseLog();
    OpenLog();
    LogLine("Second");
    EXPECT_EQ(FileBytes(root / "Debug.txt"), "Second\r\n");
}

TEST_F(StartupLogFile, WithoutALogFileTheProgramRunsOn) {
    // A folder named Debug.txt blocks the file from being opened; the log calls must still return
    // normally and leave the folder empty.
    fs::create_directories(root / "Debug.txt");
    OpenLog();
    LogLine("Loading");
    LogLine("\tdetail");
    CloseLog();
    EXPECT_TRUE(fs::is_directory(root / "Debug.txt"));
    EXPECT_TRUE(fs::is_empty(root / "Debug.txt"));
}

TEST_F(StartupLogFile, NothingIsWrittenAfterClosing) {
    OpenLog();
    LogLine("Play again, soon!!");
    CloseLog();
    LogLine("late");
    EXPECT_EQ(FileBytes(root / "Debug.txt"), "Play again, soon!!\r\n");
}

}  // namespace

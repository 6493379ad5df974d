// The two files a player cannot afford to lose, "Setup.ini" and "nuscores.dat", survive a process
// killed at any moment of a save, a folder that cannot be written and a full disk.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <thread>

#include "config/settings.h"
#include "scores/records.h"
#include "tests/support/headless.h"

namespace {

// Two whole versions of each file; a save alternates between them.
void SetVersion(int v) {
    CreateSettingsTables();
    Settings[ScreenWidth] = v ? 1024 : 800;
    Settings[ScreenHeight] = v ? 768 : 600;
    Settings[MasterVolume] = v ? 90 : 10;
    const std::string key = Hiscores.ScrambleKey;
    Hiscores = {};
    Hiscores.ScrambleKey = key;
    // As after the start-up load: the table in memory is the one to write.
    Hiscores.FileState = HiscoreFileState::Read;
    for (int i = 0; i < 40; ++i) {
        auto r = std::make_shared<Scores>();
        r->Score = 1000 * v + i;
        r->Timestamp = 64700258707 + i;
        r->Name = (v ? "New" : "Old") + std::to_string(i);
        Hiscores.LocalScores.push_back(r);
    }
}

struct Versions {
    std::string settings[2];
    std::string scores[2];
};

// Lays out Files/285/ in the scratch folder, enters the game folder and saves both versions once
// to learn their exact bytes; leaves version 0 on disk.
Versions MakeVersions() {
    mkdir("Files", 0755);
    mkdir("Files/285", 0755);
    EXPECT_TRUE(ChangeDir("Files/285/"));
    Versions out;
    for (int v : {1, 0}) {
        SetVersion(v);
        EXPECT_TRUE(SaveSettings());
        EXPECT_TRUE(SaveHiscores());
        out.settings[v] = FileBytes("../Setup.ini");
        out.scores[v] = FileBytes("nuscores.dat");
    }
    EXPECT_NE(out.settings[0], out.settings[1]);
    EXPECT_NE(out.scores[0], out.scores[1]);
    return out;
}

// The loaded table is one whole version: all 40 records, every name of the same version.
int LoadedScoresVersion() {
    LoadHiscores();
    if (Hiscores.LocalScores.size() != 40) return -1;
    int version = Hiscores.LocalScores.front()->Name.rfind("New", 0) == 0 ? 1 : 0;
    for (const ScoresRef& r : Hiscores.LocalScores)
        if ((r->Name.rfind("New", 0) == 0 ? 1 : 0) != version) return -1;
    return version;
}

class CrashSafety : public ::testing::Test {
protected:
    void SetUp() override { BuildScrambleKey(); }
    ScratchFolder scratch;
};

TEST_F(CrashSafety, KilledMidSaveLeavesOldOrNewFileWhole) {
    const Versions versions = MakeVersions();
    std::mt19937 random(20121209);
    for (int round = 0; round < 40; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                SetVersion(i % 2);
                SaveSettings();
                SaveHiscores();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        const std::string settings = FileBytes("../Setup.ini");
        EXPECT_TRUE(settings == versions.settings[0] || settings == versions.settings[1])
            << "torn Setup.ini in round " << round;
        const std::string scores = FileBytes("nuscores.dat");
        EXPECT_TRUE(scores == versions.scores[0] || scores == versions.scores[1])
            << "torn nuscores.dat in round " << round;
        EXPECT_NE(LoadedScoresVersion(), -1) << "round " << round;
    }
}

// Runs body in a child process and returns its exit code (77: the child could not set up).
template <typename Body>
int InChild(Body body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Both saves fail cleanly and the game goes on: exit code 0 when they reported failure.
int SaveNewVersionExpectingFailure() {
    SetVersion(1);
    const bool settingsSaved = SaveSettings();
    const bool scoresSaved = SaveHiscores();
    return settingsSaved || scoresSaved ? 1 : 0;
}

TEST_F(CrashSafety, FullDiskKeepsBothFiles) {
    const Versions versions = MakeVersions();
    // A file-size limit below either file makes every write fail as a full disk would.
    const int code = InChild([] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 77;
        return SaveNewVersionExpectingFailure();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes("../Setup.ini"), versions.settings[0]);
    EXPECT_EQ(FileBytes("nuscores.dat"), versions.scores[0]);
}

TEST_F(CrashSafety, ReadOnlyFolderKeepsBothFiles) {
    const Versions versions = MakeVersions();
    const std::string here = CurrentDir();
    const std::string shared = here + "/..";
    // A read-only bind of the shared files folder, private to the child, so root is stopped too.
    const int code = InChild([&] {
        if (unshare(CLONE_NEWNS) != 0) return 77;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
        if (mount(shared.c_str(), shared.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return 77;
        if (mount(nullptr, shared.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return 77;
        // Enter the folder again so relative paths resolve through the read-only mount.
        if (chdir(here.c_str()) != 0) return 77;
        return SaveNewVersionExpectingFailure();
    });
    if (code == 77) GTEST_SKIP() << "no mount namespace for a read-only folder here";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes("../Setup.ini"), versions.settings[0]);
    EXPECT_EQ(FileBytes("nuscores.dat"), versions.scores[0]);
}

}  // namespace

// The two files a player cannot afford to lose, "Setup.ini" and "nuscores.dat", survive a process
// killed at any moment of a save, a folder that cannot be written and a full disk.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "core/log.h"
#include "core/messages.h"
#include "scores/records.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

// Two whole versions of each file; a save alternates between them. Every value a version sets
// differs from the default, so each is this run's change and written as it stands.
void SetVersion(int v) {
    CreateSettingsTables();
    Settings[ScreenWidth] = v ? 1024 : 640;
    Settings[ScreenHeight] = v ? 768 : 480;
    Settings[MasterVolume] = v ? 90 : 10;
    const std::string key = Hiscores.ScrambleKey;
    Hiscores = {};
    Hiscores.ScrambleKey = key;
    // As after the start-up load, with every game replaced since: the table in memory is the one
    // to write.
    LoadHiscores();
    Hiscores.LocalScores.clear();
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
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return ChildCannotSetUp;
        return SaveNewVersionExpectingFailure();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes("../Setup.ini"), versions.settings[0]);
    EXPECT_EQ(FileBytes("nuscores.dat"), versions.scores[0]);
}

TEST_F(CrashSafety, ReadOnlyFolderKeepsBothFiles) {
    const Versions versions = MakeVersions();
    const std::string shared = CurrentDir() + "/..";
    const int code = InChild([&] {
        if (!MountReadOnly(shared)) return ChildCannotSetUp;
        return SaveNewVersionExpectingFailure();
    });
    if (code == ChildCannotSetUp) GTEST_SKIP() << "no mount namespace for a read-only folder here";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes("../Setup.ini"), versions.settings[0]);
    EXPECT_EQ(FileBytes("nuscores.dat"), versions.scores[0]);
}

// What a child was told: its exit code, the message lines posted and the lines it logged.
struct Told {
    int code = 0;
    std::vector<std::string> messages;
    std::vector<std::string> logged;
};

// Runs the breakage, then two settings saves and two finished games, in a child.
Told SaveTwiceEachIn(const std::function<bool()>& breakage) {
    const ChildRun run = InChildReporting([&](std::string& report) {
        if (!breakage()) return ChildCannotSetUp;
        SetVersion(1);
        Messages.MessageList.clear();
        Log = {};
        SaveSettings();
        SaveSettings();
        AddScore(false);
        AddScore(false);
        for (const ment& line : Messages.MessageList) report += "M" + line.txt + "\n";
        for (const std::string& line : Log.LogLines) report += "L" + line + "\n";
        return 0;
    });
    Told told{run.code, {}, {}};
    std::istringstream lines(run.report);
    for (std::string line; std::getline(lines, line);) {
        (line[0] == 'M' ? told.messages : told.logged).push_back(line.substr(1));
    }
    return told;
}

// Each failure is told once on a message line, saying what was not saved and why, and logged at
// every save; nothing on disk is harmed.
TEST_F(CrashSafety, AFolderThatCannotBeWrittenIsToldOnceAndLosesNothing) {
    const Versions versions = MakeVersions();
    const std::string shared = CurrentDir() + "/..";
    const struct {
        const char* name;
        std::function<bool()> breakage;
        std::string reason;
    } cases[] = {
        {"read-only folder", [&] { return MountReadOnly(shared); }, "the folder is read-only"},
        {"full disk",
         [] {
             signal(SIGXFSZ, SIG_IGN);
             rlimit limit{64, 64};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         "the disk is full"},
        // The game folder and the one above it removed while the game runs in them.
        {"folders gone",
         [] {
             return mkdir("gone", 0755) == 0 && mkdir("gone/game", 0755) == 0 && chdir("gone/game") == 0 &&
                    rmdir("../game") == 0 && rmdir("../../gone") == 0;
         },
         "the folder is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Told told = SaveTwiceEachIn(c.breakage);
        if (told.code == ChildCannotSetUp) {
            std::cerr << "skipped " << c.name << ": this machine cannot set it up\n";
            continue;
        }
        EXPECT_EQ(told.code, 0);
        EXPECT_EQ(told.messages, (std::vector<std::string>{"Settings cannot be saved: " + c.reason,
                                                             "Scores cannot be saved: " + c.reason}));
        const auto count = [&](const std::string& line) { return std::count(told.logged.begin(), told.logged.end(), line); };
        EXPECT_EQ(count("\tSetup.ini could not be written: " + c.reason), 2);
        EXPECT_EQ(count("\tnuscores.dat could not be written: " + c.reason), 2);
        EXPECT_EQ(FileBytes("../Setup.ini"), versions.settings[0]);
        EXPECT_EQ(FileBytes("nuscores.dat"), versions.scores[0]);
    }
}

}  // namespace

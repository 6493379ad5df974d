// Every way out of the program: the exit screen, a quit signal, a lost display. Each saves
// "Setup.ini" and the hiscores once, logs what it did and leaves no "crash.dat", whatever the
// program was doing. The whole program runs in a child process on the headless rig, and the test
// reads what reached the disk. The player's settings ask for a master volume of 37, so a save made
// before they were read would show.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/game_values.h"
#include "core/log.h"
#include "core/messages.h"
#include "engine/display.h"
#include "engine/exit_path.h"
#include "engine/game_flow.h"
#include "engine/name_entry.h"
#include "engine/pause.h"
#include "engine/startup.h"
#include "game/title.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "scores/datetime.h"
#include "scores/records.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

using namespace fw;

namespace fs = std::filesystem;

namespace {

const std::string PlayerSettings = "Width=640\r\nHeight=480\r\nMaster = 37\r\n";

long Count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

// The index of the first line equal to line, or the number of lines.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

class ProgramExit : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(files / "285");
        fs::create_directories(files / "Common");
        WriteBytes(files / "Setup.ini", PlayerSettings);
    }

    // Runs the whole program in a child: script sets up its hooks first, and what the child
    // reports of itself (frames presented after the way out began) comes back in the report.
    ChildRun Run(const std::function<void()>& script) {
        return InChildReporting([&](std::string& report) {
            if (!ChangeDir(start.string())) return ChildCannotSetUp;
            RigSetModes({{640, 480, 32, 60}});
            RigUseHeadless(true);
            RigUseVirtualClock(true, 5000);
            script();
            const int code = RunProgram(TitleFrame);
            report = "title frames: " + std::to_string(TitleFrames) +
                     ", frames after the way out: " + std::to_string(FramesAfterTheWayOut);
            return code;
        });
    }

    // Every presented frame takes 20 ms of the virtual clock, so the self-test ends early; once
    // the title screen has shown `frames` frames, the way out is taken.
    static void OnTitleFrame(int frames, const std::function<void()>& wayOut) {
        RigSetFlipHook([frames, wayOut] {
            RigAdvanceClock(20);
            if (WayOutTaken) ++FramesAfterTheWayOut;
            if (Game.BadgeSlots == 0 || ++TitleFrames != frames) return;
            WayOutTaken = true;
            wayOut();
        });
    }

    // Saved once each, after the settings were read: "Setup.ini" is written whole, with the
    // player's volume rather than the default.
    void ExpectBothSavedOnce() {
        const std::string setup = FileBytes(files / "Setup.ini");
        EXPECT_NE(setup.find("[Graphics]"), std::string::npos) << setup;
        EXPECT_NE(setup.find("Master = 37"), std::string::npos) << setup;
        EXPECT_TRUE(fs::is_regular_file(files / "285" / "nuscores.dat"));
        EXPECT_FALSE(fs::exists(files / "285" / "crash.dat"));
        const std::vector<std::string> log = DebugLines();
        EXPECT_EQ(Count(log, "\tSetup.ini saved"), 1);
        EXPECT_EQ(Count(log, "\tnuscores.dat saved"), 1);
    }

    std::vector<std::string> DebugLines() const { return FileLines(files / "Debug.txt"); }

    ScratchFolder scratch;
    const fs::path start = fs::path(scratch.Path()) / "start";
    const fs::path files = start / "Files";
    static inline int TitleFrames = 0;
    static inline bool WayOutTaken = false;
    static inline int FramesAfterTheWayOut = 0;
};

TEST_F(ProgramExit, EveryWayOutFromTheTitleScreenSavesOnceAndEndsWithCodeZero) {
    const struct {
        const char* name;
        std::function<void()> wayOut;
        const char* logged;  // the line saying why, or the exit screen's goodbye
        bool exitScreen;
    } cases[] = {
        // The exit screen waits for a press: the button down since the request gives it one.
        {"window close request",
         [] {
             RigRequestClose();
             RigButtonDown(1);
         },
         "Bye!", true},
        {"SIGTERM", [] { raise(SIGTERM); }, "Ending on signal SIGTERM", false},
        {"SIGINT", [] { raise(SIGINT); }, "Ending on signal SIGINT", false},
        {"SIGHUP", [] { raise(SIGHUP); }, "Ending on signal SIGHUP", false},
        {"window destroyed", [] { RigLoseDisplay(); }, "Display lost", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(files / "Setup.ini", PlayerSettings);
        fs::remove(files / "285" / "nuscores.dat");
        const ChildRun run = Run([&] { OnTitleFrame(5, c.wayOut); });
        EXPECT_EQ(run.code, 0);
        ExpectBothSavedOnce();
        const std::vector<std::string> log = DebugLines();
        EXPECT_EQ(Count(log, c.logged), 1);
        EXPECT_EQ(Count(log, "Bye!"), c.exitScreen ? 1 : 0);
        // No screen waits on a signal: the frame that saw it was the last.
        if (!c.exitScreen && !run.report.empty()) {
            EXPECT_EQ(run.report, "title frames: 5, frames after the way out: 0");
        }
    }
}

// A signal that comes before the settings file was read waits for it: saving then would have
// written the defaults over the player's settings.
TEST_F(ProgramExit, ASignalBeforeTheSettingsAreReadEndsOnceTheyAre) {
    const ChildRun run = Run([] {
        InitPlatform();
        raise(SIGTERM);
    });
    EXPECT_EQ(run.code, 0);
    ExpectBothSavedOnce();
    const std::vector<std::string> log = DebugLines();
    EXPECT_LT(IndexOf(log, "\tSetup Loaded"), IndexOf(log, "Ending on signal SIGTERM"));
    EXPECT_EQ(Count(log, "Finished Loading"), 0);
}

// The start-up wait draws nothing: it checks for the signal itself.
TEST_F(ProgramExit, ASignalDuringTheStartUpWaitEndsItAtOnce) {
    const ChildRun run = Run([] {
        OnTitleFrame(1, [] {});
        RigSetSleepHook([] {
            if (WayOutTaken || Game.BadgeSlots == 0) return;
            WayOutTaken = true;
            raise(SIGTERM);
        });
    });
    EXPECT_EQ(run.code, 0);
    ExpectBothSavedOnce();
    const std::vector<std::string> log = DebugLines();
    EXPECT_LT(IndexOf(log, "Finished Loading"), IndexOf(log, "Ending on signal SIGTERM"));
    EXPECT_EQ(run.report, "title frames: 0, frames after the way out: 0");
}

// The display lost while the asset loader works in "Common/": the files still go to their own
// folders, the hiscore file keeps the games it held, and "crash.dat" does not survive to switch
// the next run's renderer.
TEST_F(ProgramExit, ADisplayLostWhileLoadingSavesIntoTheRightFolders) {
    fs::copy_file(fs::path(SourceDir()) / "tests/fixtures/285/nuscores.dat", files / "285" / "nuscores.dat");
    const ChildRun run = Run([] {
        RigSetFlipHook([] {
            if (CurrentDir().ends_with("/Common")) RigLoseDisplay();
        });
    });
    EXPECT_EQ(run.code, 0);
    ExpectBothSavedOnce();
    EXPECT_FALSE(fs::exists(files / "Common" / "nuscores.dat"));
    EXPECT_EQ(Count(DebugLines(), "Display lost"), 1);
    Hiscores = {};
    BuildScrambleKey();
    ChangeDir((files / "285").string());
    LoadHiscores();
    EXPECT_EQ(Hiscores.LocalScores.size(), 4u);
}

// A quit signal while a long hiscore file loads ends the run from the loader itself, at start-up
// and again in the exit save: nothing half-read is taken in or written, and the file stays whole.
// A valid hiscore file of that many games in the player's folder.
void WriteManyGames(const fs::path& folder, int games) {
    const std::string here = CurrentDir();
    ASSERT_TRUE(ChangeDir(folder.string()));
    Hiscores = {};
    BuildScrambleKey();
    for (int i = 0; i < games; ++i) {
        auto r = std::make_shared<Scores>();
        r->Score = i;
        r->Name = "Many";
        r->Timestamp = 64700000000 + i;
        Hiscores.LocalScores.push_back(r);
    }
    ASSERT_TRUE(SaveHiscores());
    Hiscores = {};
    ChangeDir(here);
}

TEST_F(ProgramExit, ASignalDuringALongHiscoreLoadEndsTheRunWithTheFileWhole) {
    const fs::path scores = files / "285" / "nuscores.dat";
    WriteManyGames(files / "285", 100000);
    const std::string before = FileBytes(scores);
    const ChildRun run = Run([] {
        RigSetFlipHook([] {
            RigAdvanceClock(20);
            if (WayOutTaken || !CurrentDir().ends_with("/Common")) return;
            WayOutTaken = true;
            raise(SIGTERM);
        });
    });
    EXPECT_EQ(run.code, 0);
    const std::vector<std::string> log = DebugLines();
    EXPECT_EQ(Count(log, "Ending on signal SIGTERM"), 1);
    EXPECT_EQ(Count(log, "Finished Loading"), 0);
    EXPECT_EQ(Count(log, "\tnuscores.dat not read whole before the end: this run's changes wait"), 1);
    EXPECT_EQ(Count(log, "\tSetup.ini saved"), 1);
    EXPECT_TRUE(FileBytes(scores) == before);
    EXPECT_FALSE(fs::exists(files / "285" / "crash.dat"));
}

// A window closed or a display lost just as a long hiscore file starts loading stops the load as
// a signal does: the run ends with nothing half-read taken in. The exit screen after a close
// reads the file whole again and keeps every game; with the display gone the save stops too.
TEST_F(ProgramExit, AWindowCloseOrLostDisplayDuringALongHiscoreLoadStopsIt) {
    const fs::path scores = files / "285" / "nuscores.dat";
    WriteManyGames(files / "285", 100000);
    const std::string before = FileBytes(scores);
    const struct {
        const char* name;
        void (*wayOut)();
        const char* logged;
        const char* saved;
        const char* report;  // only the exit screen's thanks are shown after the way out
    } cases[] = {
        {"window close",
         [] {
             RigRequestClose();
             RigButtonDown(1);
         },
         "Bye!", "\tnuscores.dat saved", "title frames: 0, frames after the way out: 1"},
        {"display lost", [] { RigBreakDisplayConnection(); }, "Display lost",
         "\tnuscores.dat not read whole before the end: this run's changes wait",
         "title frames: 0, frames after the way out: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WayOutTaken = false;
        // A run takes away the empty "Common/" it was given.
        fs::create_directories(files / "Common");
        static void (*wayOut)();
        wayOut = c.wayOut;
        const ChildRun run = Run([] {
            RigSetFlipHook([] {
                RigAdvanceClock(20);
                if (WayOutTaken) ++FramesAfterTheWayOut;
                if (WayOutTaken || !CurrentDir().ends_with("/Common")) return;
                WayOutTaken = true;
                wayOut();
            });
        });
        EXPECT_EQ(run.code, 0);
        const std::vector<std::string> log = DebugLines();
        EXPECT_LT(IndexOf(log, "\tScores not read whole: the run is ending"), IndexOf(log, c.logged));
        EXPECT_EQ(Count(log, "Finished Loading"), 0);
        EXPECT_EQ(Count(log, c.saved), 1);
        if (!run.report.empty()) {
            EXPECT_EQ(run.report, c.report);
        }
        EXPECT_EQ(Count(log, "\tSetup.ini saved"), 1);
        EXPECT_FALSE(fs::exists(files / "285" / "crash.dat"));
        Hiscores = {};
        const std::string here = CurrentDir();
        ASSERT_TRUE(ChangeDir((files / "285").string()));
        LoadHiscores();
        ChangeDir(here);
        EXPECT_EQ(Hiscores.LocalScores.size(), 100000u);
        WriteBytes(scores, before);
    }
}

// On the exit screen both files are already saved: a signal ends its wait without a second save.
TEST_F(ProgramExit, ASignalOnTheExitScreenEndsItsWaitWithoutSavingAgain) {
    const ChildRun run = Run([] {
        OnTitleFrame(3, [] { RigRequestClose(); });
        RigSetSleepHook([] {
            if (Count(::Log.LogLines, "Bye!") == 1) raise(SIGTERM);
        });
    });
    EXPECT_EQ(run.code, 0);
    ExpectBothSavedOnce();
    const std::vector<std::string> log = DebugLines();
    EXPECT_LT(IndexOf(log, "Bye!"), IndexOf(log, "Ending on signal SIGTERM"));
}

// A system clock that stands still (frozen from outside) holds neither start-up nor a frame: the
// program's time still passes with its own sleeps, and a signal ends it wherever it comes. A wait
// that did not end would sleep for ever: past a million sleeps the child gives up.
TEST_F(ProgramExit, AClockThatStandsStillHoldsNoWaitAndASignalStillEnds) {
    const struct {
        const char* name;
        std::function<bool()> signalNow;
    } cases[] = {
        {"after the sounds are loaded", [] { return Count(::Log.LogLines, "Sounds loaded") == 1; }},
        {"at the title screen", [] { return TitleFrames == 5; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TitleFrames = 0;
        WayOutTaken = false;
        const ChildRun run = Run([&c] {
            RigFreezeClock(true);
            static std::function<bool()> signalNow;
            signalNow = c.signalNow;
            RigSetFlipHook([] {
                if (Game.BadgeSlots != 0) ++TitleFrames;
            });
            RigSetSleepHook([] {
                static int sleeps = 0;
                if (++sleeps == 1000000) std::_Exit(3);
                if (WayOutTaken || !signalNow()) return;
                WayOutTaken = true;
                raise(SIGTERM);
            });
        });
        EXPECT_EQ(run.code, 0);
        ExpectBothSavedOnce();
        EXPECT_EQ(Count(DebugLines(), "Ending on signal SIGTERM"), 1);
    }
}

// A game folder that cannot be used (a file in its place, or no "Files/" at all): said on stderr,
// in the log and on screen, and nothing is written anywhere else instead (no hiscores in "Files/",
// no settings beside the program, no marker), so nothing reports "saved"; the run ends with
// FilesUnusable.
class UnusableGameFolder : public ProgramExit {
protected:
    ChildRun RunTelling() {
        return InChildReporting([&](std::string& report) {
            if (!ChangeDir(start.string()) || !std::freopen(stderrFile.c_str(), "w", stderr)) return ChildCannotSetUp;
            RigSetModes({{640, 480, 32, 60}});
            RigUseHeadless(true);
            RigUseVirtualClock(true, 5000);
            OnTitleFrame(5, [] { raise(SIGTERM); });
            static std::string shown;
            const int code = RunProgram([] {
                if (shown.empty() && !Messages.MessageList.empty()) shown = Messages.MessageList.front().txt;
                return TitleFrame();
            });
            report = shown;
            return code;
        });
    }

    void ExpectToldEverywhere(const ChildRun& run, const std::string& problem) {
        const std::string told = problem + ": the game's pictures and sounds are missing, and nothing is saved";
        EXPECT_EQ(run.code, FilesUnusable);
        EXPECT_EQ(run.report, told);
        EXPECT_EQ(Count(FileLines(stderrFile), ExecutableName() + ": " + told), 1) << FileBytes(stderrFile);
    }

    const std::string stderrFile = (fs::path(scratch.Path()) / "stderr.txt").string();
};

TEST_F(UnusableGameFolder, AFileInItsPlaceIsToldAndNothingIsWrittenElsewhere) {
    fs::remove_all(files / "285");
    WriteBytes(files / "285", "not a folder");
    const ChildRun run = RunTelling();
    ExpectToldEverywhere(run, "Files/285 is not a folder");
    EXPECT_EQ(FileBytes(files / "285"), "not a folder");
    EXPECT_EQ(FileBytes(files / "Setup.ini"), PlayerSettings);
    EXPECT_FALSE(fs::exists(files / "nuscores.dat"));
    EXPECT_FALSE(fs::exists(files / "crash.dat"));
    EXPECT_FALSE(fs::exists(start / "Setup.ini"));
    const std::vector<std::string> log = DebugLines();
    EXPECT_EQ(Count(log, "\t" + run.report), 1);
    EXPECT_EQ(Count(log, "\tSetup.ini saved"), 0);
    EXPECT_EQ(Count(log, "\tnuscores.dat saved"), 0);
    EXPECT_EQ(Count(log, "\tSetup.ini could not be written: Files/285 is not a folder"), 1);
}

// The game started where it finds no "Files/" (here, beside it, or installed): it shows an empty
// screen, so it says why; the start-up log beside it is all it writes.
TEST_F(UnusableGameFolder, NoFilesFolderAnywhereIsToldAndNothingIsSaved) {
    fs::remove_all(files);
    const ChildRun run = RunTelling();
    ExpectToldEverywhere(run, "Files/285 cannot be used");
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(start)) written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"Debug.txt"});
}

// A game folder that cannot be written has no "Debug.txt" either: what the way out could not save
// is told on stderr, and the player's settings stay as they were.
TEST_F(ProgramExit, AGameFolderThatCannotBeWrittenTellsOnStderrWhatWasNotSaved) {
    const std::string told = (fs::path(scratch.Path()) / "stderr.txt").string();
    const ChildRun run = Run([&] {
        if (!MountReadOnly(files.string()) || !std::freopen(told.c_str(), "w", stderr)) std::_Exit(ChildCannotSetUp);
        OnTitleFrame(5, [] { raise(SIGTERM); });
    });
    if (run.code == ChildCannotSetUp) GTEST_SKIP() << "no mount namespace for a read-only folder here";
    EXPECT_EQ(run.code, 0);
    EXPECT_FALSE(fs::exists(files / "Debug.txt"));
    EXPECT_EQ(FileBytes(files / "Setup.ini"), PlayerSettings);
    const std::vector<std::string> stderrLines = FileLines(told);
    EXPECT_EQ(Count(stderrLines, "Setup.ini could not be written: the folder is read-only"), 1);
    EXPECT_EQ(Count(stderrLines, "nuscores.dat could not be written: the folder is read-only"), 1);
}

// A small game tree, as start-up leaves it once the settings are read. Each test opens its own
// headless display: starting the platform layer anew clears a signal an earlier one raised.
class WaitingScreen : public ::testing::Test {
protected:
    void SetUp() override {
        EnterGameTree(scratch.Path());
        ResetFramework();
        RememberGameFolder();
        Display.DisplayWidth = 320;
        Display.DisplayHeight = 240;
    }
    void TearDown() override { CloseLog(); }

    ScratchFolder scratch;
    const fs::path files = fs::path(scratch.Path()) / "Files";
};

// The waits for a key to be let go draw nothing: each checks for a signal itself.
TEST_F(WaitingScreen, ASignalEndsTheWaitsThatDrawNothingAtOnce) {
    const struct {
        const char* name;
        int heldKey;
        std::function<void()> wait;
        int sleepsAfter;
    } cases[] = {
        {"pause menu, Escape still held", KeyEscape, [] { PauseMenu(); }, 0},
        // One frame's pacing: the entry ends at the frame it sees the signal.
        {"name entry, Enter still held", KeyEnter, [] { EndGame(false); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessDisplay display(320, 240);
        ASSERT_TRUE(display.Opened());
        RigKeyDown(c.heldKey);
        PollInput();
        bool sent = false;
        int sleepsAfter = 0;
        RigSetSleepHook([&] {
            if (!sent) {
                sent = true;
                raise(SIGTERM);
            } else if (++sleepsAfter == 1000) {
                // A wait that does not check would go on for ever: let it end and fail the count.
                RigReleaseAll();
            }
        });
        EXPECT_THROW(c.wait(), ProgramEnd);
        RigSetSleepHook(nullptr);
        EXPECT_LE(sleepsAfter, c.sleepsAfter);
        EXPECT_NE(FileBytes(files / "Setup.ini").find("[Graphics]"), std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(files / "285" / "nuscores.dat"));
        fs::remove(files / "Setup.ini");
        ExitPath.Saved = false;
    }
}

// Every way out between the end of a game and the confirmed name keeps the game, with the name
// typed so far: its record is added and saved as the game ends, before "Game Over" is held.
TEST_F(WaitingScreen, EveryWayOutBeforeTheNameIsConfirmedKeepsTheFinishedGame) {
    const struct {
        const char* name;
        bool duringGameOver;
        std::function<void()> wayOut;
        const char* kept;
    } cases[] = {
        // The exit screen waits for a press: the button down since the request gives it one.
        {"window close request", false,
         [] {
             RigRequestClose();
             RigButtonDown(1);
         },
         "Annie"},
        {"Alt+F4", false,
         [] {
             RigKeyDown(KeyLeftAlt);
             RigKeyDown(KeyF4);
         },
         "Annie"},
        {"SIGTERM", false, [] { raise(SIGTERM); }, "Annie"},
        {"window destroyed", false, [] { RigLoseDisplay(); }, "Annie"},
        {"SIGTERM during Game Over", true, [] { raise(SIGTERM); }, "Ann"},
        {"window destroyed during Game Over", true, [] { RigLoseDisplay(); }, "Ann"},
        // Pressed and let go while "Game Over" is held, before the entry takes any input.
        {"Alt+F4 tapped during Game Over", true,
         [] {
             RigKeyDown(KeyLeftAlt);
             RigKeyDown(KeyF4);
             RigKeyUp(KeyF4);
             RigKeyUp(KeyLeftAlt);
         },
         "Ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(files / "285" / "nuscores.dat");
        Hiscores = {};
        BuildScrambleKey();
        const int code = InChild([&c] {
            HeadlessDisplay display(320, 240);
            if (!display.Opened()) return ChildCannotSetUp;
            SetDisplayLostHandler(SaveForLostDisplay);
            Hiscores.PlayerName = "Ann";
            Game.CurrentScore = 777;
            bool taken = false;
            const auto takeWayOut = [&] {
                if (taken) return;
                taken = true;
                c.wayOut();
            };
            if (c.duringGameOver) RigSetSleepHook(takeWayOut);
            int frames = 0;
            RigSetFlipHook([&] {
                if (++frames == 1) RigTypeText("ie");
                if (Hiscores.PlayerName == "Annie") takeWayOut();
                // The player answers the exit screen; an entry the way out did not end ends here.
                if (ExitPath.Saved) RigButtonDown(1);
                if (frames == 600) std::_Exit(3);
            });
            try {
                EndGame(false, 1500);
            } catch (const ProgramEnd&) {
                return taken ? 0 : 1;
            }
            return 2;
        });
        ASSERT_EQ(code, 0);
        Hiscores = {};
        BuildScrambleKey();
        LoadHiscores();
        ASSERT_EQ(Hiscores.LocalScores.size(), 1u);
        EXPECT_EQ(Hiscores.LocalScores[0]->Name, c.kept);
        EXPECT_EQ(Hiscores.LocalScores[0]->Score, 777);
    }
}

// Confirmed, the record holds the name typed and the time of the confirmation, as a record added
// after the entry would, and it is in the file once.
TEST_F(WaitingScreen, TheConfirmedNameAndTimeReplaceThoseKeptAtTheGamesEnd) {
    HeadlessDisplay display(320, 240);
    ASSERT_TRUE(display.Opened());
    RigSetDate(2012, 12, 9, 14, 5, 7);
    Hiscores.PlayerName = "Ann";
    Game.CurrentScore = 777;
    int frames = 0;
    RigSetFlipHook([&frames] {
        if (++frames == 1) RigTypeText("ie");
        if (frames == 4) {
            RigSetDate(2012, 12, 9, 14, 6, 0);
            RigKeyDown(KeyEnter);
            RigKeyUp(KeyEnter);
        }
    });
    EndGame(false, 1500);
    RigSetFlipHook(nullptr);
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    ASSERT_EQ(Hiscores.LocalScores.size(), 1u);
    EXPECT_EQ(Hiscores.LocalScores[0]->Name, "Annie");
    EXPECT_EQ(TimeText(Hiscores.LocalScores[0]->Timestamp), "14:06:00");
}

}  // namespace

/*
 * Tests for loading and saving the settings file, each run in a fresh temporary shared files
 * folder. A test writes raw bytes to Setup.ini or edits the shared Settings, Bindings and Config
 * tables, then calls LoadSettingsWithBackends or SaveSettings and compares tables, file bytes or
 * log bytes. Saves are made from the "285" game folder and land in the Setup.ini one level up, as
 * the paths checked show. Because the tables are globals, cases reset them with
 * CreateSettingsTables first. The lock tests fork children and order their steps with pipes around
 * an flock on the files folder.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "core/log.h"
#include "platform/platform.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

namespace fs = std::filesystem;

// A shared files folder with its game folder in a fresh temporary folder; the test starts in
// the shared files folder, with the default tables and no log.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ttb-settings-XXXXXX";
        // mkdtemp fills in the XXXXXX of pattern in place, so pattern itself becomes the new
        // folder's path; a null result stops the test before anything is written.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        files = root / "Files";
        fs::create_directories(files / "285");
        // The starting folder is kept so TearDown can step back out before deleting root;
        // otherwise the process would be left inside a removed folder.
        previous = fs::current_path();
        ASSERT_TRUE(ChangeDir(files.string()));
        // Clearing Config and rebuilding the tables drops anything an earlier test left in the
        // globals.
        Config = {};
        CreateSettingsTables();
        CloseLog();
    }
    void TearDown() override {
        CloseLog();
        // The working folder is restored before remove_all, because tests end inside files or
        // files/285.
        fs::current_path(previous);
        fs::remove_all(root);
    }
    // Writes the given bytes exactly, NUL bytes included, then loads with the given audio backend
    // list, which is empty unless a test passes one.
    void Load(const std::string& bytes, const std::vector<std::string>& backends = {}) {
        WriteBytes(files / "Setup.ini", bytes);
        LoadSettingsWithBackends(backends);
    }
    fs::path root;
    fs::path files;
    fs::path previous;
};

// Each case starts from the defaults and lists only the entries it expects to change, so any other
// entry that moves fails the case. For example, Key=-3,77 binds slot 3 and Key=47,-20 binds code
// 20; slots 100 and 250 are ignored. Key=12 binds slot 12 to 12. A later False or OpenGL line does
// not undo an earlier True or DX9. Master=-30 gives 30, and $300 is read as hexadecimal: 0x300 =
// 768. ESS with any value or none sets SlowSystem. A NUL byte separates lines like a line break.
TEST_F(SettingsFile, LinesChangeOnlyWhatTheyName) {
    struct Case {
        std::string file;
        std::vector<std::pair<int, int32_t>> settings;  // entries that differ from the defaults
        std::vector<std::pair<int, int32_t>> bindings;
    };
    // Both a too-small and a too-large number are expected to come back as this value.
    const int32_t most = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {"Key=0,65\r\n", {}, {{0, 65}}},
        {"Key=3,0\r\n", {}, {{3, 0}}},
        {"Key=100,5\r\nKey=250,5\r\n", {}, {}},
        {"Key=-3,77\r\n", {}, {{3, 77}}},
        {"Key=47,-20\r\n", {}, {{47, 20}}},
        {"Key=99,1\r\n", {}, {{99, 1}}},
        {"Key=12\r\n", {}, {{12, 12}}},
        {"Fullscreen = True\r\n", {{Fullscreen, 1}}, {}},
        {"fullscreen=on", {{Fullscreen, 1}}, {}},
        {"Fullscreen = True\r\nFullscreen = False\r\n", {{Fullscreen, 1}}, {}},
        {"Fullscreen = yes\r\n", {}, {}},
        {"Master = -30\r\nSound=500\r\nMusic=7\r\n", {{MasterVolume, 30}, {SoundVolume, 500}, {MusicVolume, 7}}, {}},
        {"GFX Engine = dx9\r\n", {{GfxEngine, 1}}, {}},
        {"GfxEngine=Dx7\n", {{GfxEngine, 2}}, {}},
        {"GFX Engine = DX9\r\nGFX Engine = OpenGL\r\n", {{GfxEngine, 1}}, {}},
        {"GFX Engine = DX8\r\n", {}, {}},
        {"ESS=0\r\n", {{SlowSystem, 1}}, {}},
        {"ESS\r\n", {{SlowSystem, 1}}, {}},
        {"  width  =  1024  \r\n\tHEIGHT=$300", {{ScreenWidth, 1024}, {ScreenHeight, 768}}, {}},
        {"Width=-2147483648\r\nHeight=99999999999999\r\n", {{ScreenWidth, most}, {ScreenHeight, most}}, {}},
        {"Width=abc\r\n", {{ScreenWidth, 0}}, {}},
        {"Width\r\n", {{ScreenWidth, 0}}, {}},
        {std::string("Width=1024\0Height=768", 21), {{ScreenWidth, 1024}, {ScreenHeight, 768}}, {}},
        {"[Graphics]\r\n; Width=5\r\nUnknown=3\r\n\r\ngarbage\r\n==\r\n=5\r\nWidthX=1\r\n", {}, {}},
        {"", {}, {}},
    };
    // Rebuilding inside the loop makes each case start from defaults rather than from the previous
    // case's load.
    for (const Case& c : cases) {
        CreateSettingsTables();
        const auto defaultSettings = Settings;
        const auto defaultBindings = Bindings;
        Load(c.file);
        auto expectedSettings = defaultSettings;
        auto expectedBindings = defaultBindings;
        for (const auto& [index, value] : c.settings) expectedSettings[index] = value;
        for (const auto& [slot, code] : c.bindings) expectedBindings[slot] = code;
        EXPECT_EQ(Settings, expectedSettings) << "file: " << c.file;
        EXPECT_EQ(Bindings, expectedBindings) << "file: " << c.file;
    }
}

// With no AudioDriver line, the chosen index depends only on the names in the list, as the cases
// show. A named driver must match exactly, case included: "directsound" gives 0. An unknown name
// or an empty list also gives 0. A later unknown name does not undo an earlier match: FreeAudio
// then Nothing keeps index 1.
TEST_F(SettingsFile, AudioBackendComesFromTheFileOrTheListOrder) {
    const struct {
        std::string file;
        std::vector<std::string> backends;
        int32_t expected;
    } cases[] = {
        {"", {"OpenAL Soft", "FreeAudio", "DirectSound"}, 2},
        {"", {"FreeAudio", "DirectSound"}, 1},
        {"", {"FreeAudio", "OpenAL Soft"}, 0},
        {"", {"Other", "OpenAL Soft"}, 1},
        {"", {"DirectSound A", "Other", "DirectSound B", "FreeAudio"}, 2},
        {"", {"Other", "Open"}, 0},
        {"", {}, 0},
        {"AudioDriver = DirectSound\r\n", {"FreeAudio", "DirectSound"}, 1},
        {"AudioDriver = directsound\r\n", {"FreeAudio", "DirectSound"}, 0},
        {"AudioDriver = Nothing\r\n", {"FreeAudio", "DirectSound"}, 0},
        {"AudioDriver = Nothing\r\n", {}, 0},
        {"AudioDriver = FreeAudio\r\nAudioDriver = Nothing\r\n", {"OpenAL", "FreeAudio"}, 1},
    };
    for (const auto& c : cases) {
        CreateSettingsTables();
        Load(c.file, c.backends);
        // The list size is printed because most cases share the same empty file.
        EXPECT_EQ(Settings[AudioBackend], c.expected) << "file: " << c.file << " list size " << c.backends.size();
    }
}

// Two copies on one settings file: each keeps what it changed, the later change of an entry wins,
// and an entry a copy left alone never takes back another copy's change of it.
TEST_F(SettingsFile, CopiesKeepEachOthersChangesAndTheLaterChangeWins) {
    Load("Master = 20\r\nSound = 30\r\n");
    const SettingsTables start = Config;
    ASSERT_TRUE(ChangeDir("285/"));
    SettingsTables a = start;
    SettingsTables b = start;
    // Models one running copy of the program. Its tables are swapped into the global Config,
    // changed and saved, and the state after the save is kept for that copy's next turn.
    const auto run = [](SettingsTables& copy, const std::function<void()>& change) {
        Config = copy;
        change();
        EXPECT_TRUE(SaveSettings());
        copy = Config;
    };
    run(a, [] {
        Settings[MasterVolume] = 70;
        Bindings[10] = 65;
    });
    run(b, [] { Settings[SoundVolume] = 80; });
    // a saves with nothing changed. Its stale Sound = 30 must not overwrite b's 80.
    run(a, [] {});
    const std::vector<std::string> both = FileLines(files / "Setup.ini");
    for (const char* line : {"Master = 70", "Sound = 80", "Key=10,65"}) {
        EXPECT_NE(std::find(both.begin(), both.end(), line), both.end()) << line;
    }
    run(b, [] { Settings[MasterVolume] = 5; });
    // a saves once more with nothing changed, after b lowered Master. Master = 5 must survive, and
    // untouched entries are still written at their defaults, such as Music = 50.
    run(a, [] {});
    const std::vector<std::string> later = FileLines(files / "Setup.ini");
    for (const char* line : {"Master = 5", "Sound = 80", "Key=10,65", "Music = 50"}) {
        EXPECT_NE(std::find(later.begin(), later.end(), line), later.end()) << line;
    }
}

// A copy stalled inside its save holds the lock and then writes what it read before: this copy's
// change waits rather than being written under it, the holder's next save takes it in, and a copy
// that ends while the lock is still held leaves it for the next copy to start.
TEST_F(SettingsFile, AStalledCopyHoldingTheLockLosesNoChangeOfAnother) {
    Load("Master = 20\r\nSound = 30\r\n");
    const std::string before = FileBytes(files / "Setup.ini");
    ASSERT_TRUE(ChangeDir("285/"));
    // held tells the parent that the child owns the lock, and go tells the child to finish;
    // together they fix the order of the two saves.
    int held[2];
    int go[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The child takes an exclusive flock on the files folder, one level up from 285. Exit code
        // 2 means it could not.
        const int folder = open("..", O_RDONLY | O_DIRECTORY);
        // _Exit leaves the child without running test-framework or static teardown, which belongs
        // to the parent process.
        if (flock(folder, LOCK_EX) != 0) std::_Exit(2);
        (void)!write(held[1], "h", 1);
        char byte = 0;
        (void)!read(go[0], &byte, 1);
        // Writing back the bytes read before the parent's change acts as a stalled copy's late
        // write. Closing the folder then drops the lock.
        WriteBytes("../Setup.ini", before);
        close(folder);
        Settings[SoundVolume] = 80;
        // The child's own save must succeed (exit 0), and it must also carry the parent's waiting
        // change.
        std::_Exit(SaveSettings() ? 0 : 3);
    }
    char byte = 0;
    // Blocks until the child reports that it holds the lock, so the parent's save below always
    // meets a held lock.
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    Settings[MasterVolume] = 70;
    // With the lock held, a save given 50 returns false and leaves the change waiting. The file
    // keeps its earlier bytes.
    EXPECT_FALSE(SaveSettings(50));
    EXPECT_TRUE(SettingsWaiting());
    EXPECT_EQ(FileBytes(files / "Setup.ini"), before);
    (void)!write(go[1], "g", 1);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {held[0], held[1], go[0], go[1]}) close(fd);
    const std::vector<std::string> taken = FileLines(files / "Setup.ini");
    for (const char* line : {"Master = 70", "Sound = 80"}) {
        EXPECT_NE(std::find(taken.begin(), taken.end(), line), taken.end()) << line;
    }
    // The holder's save took the waiting change in, so no waiting file is left beside Setup.ini.
    EXPECT_TRUE(FilesBeginningWith("../Setup.ini.waiting-").empty());
    // The parent's next save clears its waiting state and leaves the file exactly as the child
    // wrote it.
    EXPECT_TRUE(SaveSettings());
    EXPECT_FALSE(SettingsWaiting());
    EXPECT_EQ(FileLines(files / "Setup.ini"), taken);

    // Left waiting at the end of a run: the next start takes the change in, and its save writes it.
    const pid_t ender = fork();
    ASSERT_GE(ender, 0);
    if (ender == 0) {
        int locked[2];
        if (pipe(locked) != 0) std::_Exit(ChildCannotSetUp);
        const pid_t locker = fork();
        if (locker == 0) {
            flock(open("..", O_RDONLY | O_DIRECTORY), LOCK_EX);
            (void)!write(locked[1], "l", 1);
            pause();
        }
        if (read(locked[0], &byte, 1) != 1) std::_Exit(ChildCannotSetUp);
        Settings[MusicVolume] = 9;
        const bool waiting = !SaveSettings(50) && SettingsWaiting();
        kill(locker, SIGKILL);
        // Exit 0 only when the save failed and the change stayed waiting.
        std::_Exit(waiting ? 0 : 4);
    }
    waitpid(ender, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Exactly one waiting file must remain for the next start to find.
    ASSERT_EQ(FilesBeginningWith("../Setup.ini.waiting-").size(), 1u);
    ASSERT_TRUE(ChangeDir(".."));
    Config = {};
    CreateSettingsTables();
    // A fresh load from the files folder stands in for the next start, and it reads the waiting
    // MusicVolume of 9.
    LoadSettingsWithBackends({});
    EXPECT_EQ(Settings[MusicVolume], 9);
    ASSERT_TRUE(ChangeDir("285/"));
    EXPECT_TRUE(SaveSettings());
    // That start's save writes the change and removes the waiting file.
    EXPECT_TRUE(FilesBeginningWith("../Setup.ini.waiting-").empty());
    const std::vector<std::string> after = FileLines(files / "Setup.ini");
    for (const char* line : {"Master = 70", "Sound = 80", "Music = 9"}) {
        EXPECT_NE(std::find(after.begin(), after.end(), line), after.end()) << line;
    }
}

// A settings file kept as a relative link (a dotfiles manager's) is written where the link leads,
// and the link stays; a link to no file is a failed save that makes nothing at either end.
TEST_F(SettingsFile, ALinkedFileIsWrittenThroughAndALinkToNothingIsAFailure) {
    fs::create_directories(root / "dotfiles");
    WriteBytes(root / "dotfiles" / "Setup.ini", "Master = 20\r\n");
    // The link is relative to the files folder, so it leads to root/dotfiles/Setup.ini.
    fs::create_symlink("../dotfiles/Setup.ini", files / "Setup.ini");
    LoadSettingsWithBackends({});
    ASSERT_TRUE(ChangeDir("285/"));
    Settings[MasterVolume] = 70;
    EXPECT_TRUE(SaveSettings());
    EXPECT_TRUE(fs::is_symlink(files / "Setup.ini"));
    const std::vector<std::string> lines = FileLines(root / "dotfiles" / "Setup.ini");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Master = 70"), lines.end());
    // A single entry in dotfiles means the save left no temporary file beside the link's target.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "dotfiles"), fs::directory_iterator()), 1);

    fs::remove(files / "Setup.ini");
    fs::create_symlink("../dotfiles/gone.ini", files / "Setup.ini");
    // A link to a missing file makes the save fail. The link stays, and no target file is created.
    EXPECT_FALSE(SaveSettings());
    EXPECT_TRUE(fs::is_symlink(files / "Setup.ini"));
    EXPECT_FALSE(fs::exists(root / "dotfiles" / "gone.ini"));
}

TEST_F(SettingsFile, DefaultsAreWrittenByteForByte) {
    // Setting backend names makes the save write an AudioDriver line for index 0, plus one
    // commented line for each name.
    Config.AudioBackendNames = {"OpenAL Soft", "FreeAudio"};
    ASSERT_TRUE(ChangeDir("285"));
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(FileBytes(files / "Setup.ini"),
              "[Graphics]\r\n"
              "Fullscreen = False\r\n"
              "GFX Engine = OpenGL\r\n"
              "Width=800\r\n"
              "Height=600\r\n"
              "\r\n"
              "[Audio]\r\n"
              "Master = 50\r\n"
              "Sound = 50\r\n"
              "Music = 50\r\n"
              "AudioDriver = OpenAL Soft\r\n"
              "; AudioDriver = OpenAL Soft\r\n"
              "; AudioDriver = FreeAudio\r\n"
              "\r\n"
              "[Controls]\r\n"
              "Key=0,38\r\n"
              "Key=3,37\r\n"
              "Key=5,39\r\n"
              "Key=8,40\r\n"
              "Key=10,90\r\n"
              "Key=11,88\r\n"
              "Key=12,67\r\n"
              "Key=13,86\r\n");
    // The save leaves the working folder where it was.
    EXPECT_EQ(fs::current_path(), files / "285");
}

TEST_F(SettingsFile, WhatIsSavedLoadsBackTheSame) {
    const std::vector<std::string> backends{"OpenAL Soft", "FreeAudio", "DirectSound"};
    Config.AudioBackendNames = backends;
    Settings[Fullscreen] = 1;
    Settings[GfxEngine] = 2;
    Settings[ScreenWidth] = 1366;
    Settings[ScreenHeight] = 768;
    Settings[SlowSystem] = 1;
    Settings[MasterVolume] = 0;
    Settings[SoundVolume] = 100;
    Settings[MusicVolume] = 3;
    Settings[AudioBackend] = 1;
    Bindings[0] = 0;
    Bindings[25] = 1001;
    Bindings[99] = 7;
    const auto savedSettings = Settings;
    const auto savedBindings = Bindings;
    ASSERT_TRUE(ChangeDir("285"));
    ASSERT_TRUE(SaveSettings());
    ASSERT_TRUE(ChangeDir(".."));
    // The tables are reset before reloading, so matching values come from the file and not from
    // memory.
    CreateSettingsTables();
    LoadSettingsWithBackends(backends);
    EXPECT_EQ(Settings, savedSettings);
    // An unbound control is not written, so it comes back bound to its default.
    auto expectedBindings = savedBindings;
    // Slot 0 is unbound (0), so no line is written for it, and its default of 38 returns on load.
    expectedBindings[0] = 38;
    EXPECT_EQ(Bindings, expectedBindings);
}

// With no backend names, even an out-of-range AudioBackend of 5 writes no AudioDriver line.
TEST_F(SettingsFile, EmptyBackendListWritesNoChoiceAndReadsNothingOutOfRange) {
    Settings[AudioBackend] = 5;
    ASSERT_TRUE(ChangeDir("285"));
    ASSERT_TRUE(SaveSettings());
    const std::string written = FileBytes(files / "Setup.ini");
    EXPECT_EQ(written.find("AudioDriver"), std::string::npos) << written;
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFile) {
    const std::string old = "Width=1024\r\nHeight=768\r\n";
    WriteBytes(files / "Setup.ini", old);
    ASSERT_TRUE(ChangeDir("285"));
    // A file size limit makes every write fail as a full disk would, even for root.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tiny = saved;
    // 8 bytes is less than any saved file, so the save's write fails partway.
    tiny.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool written = SaveSettings();
    // The limit is restored before any check, so a failed expectation cannot leave later tests
    // limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_EQ(FileBytes(files / "Setup.ini"), old);
    int entries = 0;
    // Everything but the game folder is counted. Only Setup.ini may remain, which means no
    // temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(files)) entries += entry.path().filename() != "285";
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";
    EXPECT_EQ(fs::current_path(), files / "285");
}

TEST_F(SettingsFile, DamagedFilesReadWithoutHarm) {
    std::string random(100000, '\0');
    uint32_t seed = 12345;
    for (char& c : random) {
        // A linear congruential step; its top byte becomes each file byte. The fixed seed gives
        // the same 100000 bytes on every run.
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    // A 2,000,000-digit width must clamp to the largest int32_t, and the Height line after it must
    // still be read.
    const std::string hugeLine = "Width=" + std::string(2000000, '7') + "\r\nHeight=480\r\n";
    // A file with nothing readable in it leaves every setting as a first run has it.
    CreateSettingsTables();
    const auto firstRun = Settings;
    for (const std::string& bytes : {random, std::string(3000, '\0'), std::string("Key=,\r\nKey=\r\n=\r\n")}) {
        CreateSettingsTables();
        Load(bytes, {"FreeAudio"});
        EXPECT_EQ(Settings, firstRun);
    }
    CreateSettingsTables();
    Load(hugeLine);
    EXPECT_EQ(Settings[ScreenWidth], std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Settings[ScreenHeight], 480);
}

TEST_F(SettingsFile, LoadingWritesItsLogLines) {
    OpenLog();
    Load("Fullscreen = True\r\nGFX Engine = DX9\r\nGFX Engine = DX7\r\nESS=1\r\nWidth=1024\r\nHeight=768\r\n", {"FreeAudio"});
    CloseLog();
    // Every GFX Engine line writes its own log line, even the DX7 line after DX9. The audio lines
    // carry no leading tab.
    EXPECT_EQ(FileBytes(files / "Debug.txt"),
              "\tReading Setup File\r\n"
              "\tSetting to Fullscreen\r\n"
              "\tDirectX 9 Mode\r\n"
              "\tDirectX 7 Mode\r\n"
              "\tAssuming Emergency Slow System values.\r\n"
              "Setting Audio Driver\r\n"
              "Set Audio Driver\r\n"
              "\r\n"
              "\tRequested Resolution : 1024x768\r\n"
              "\tSetup Loaded\r\n"
              "\r\n");
}

TEST_F(SettingsFile, MissingFileKeepsDefaultsAndSaysNothingOfReading) {
    auto expected = Settings;
    // With no file, only the backend choice moves: index 1 for this list.
    expected[AudioBackend] = 1;
    OpenLog();
    LoadSettingsWithBackends({"FreeAudio", "DirectSound"});
    CloseLog();
    EXPECT_EQ(Settings, expected);
    EXPECT_EQ(FileBytes(files / "Debug.txt").find("Reading"), std::string::npos);
}

}  // namespace

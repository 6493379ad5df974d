#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/game_values.h"
#include "core/log.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/startup.h"
#include "game/title.h"
#include "platform/audio.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/support/framework.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> LogLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "every line ends in CR LF: '" << line << "'";
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// True when the wanted lines appear in this order, with any others between them.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at] != w) ++at;
        if (at == lines.size()) return false;
        ++at;
    }
    return true;
}

// A fresh folder to start the program from, with "Files/", its game folder and a settings file
// asking for a small window (the software renderer stays quick), on the headless rig with the
// virtual clock. Every presented frame takes presentMs of the clock, so the engine self-test
// measures a slow machine and ends early.
class StartUpRun : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ttb-startup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "start" / "Files" / "285");
        previous = fs::current_path();
        ASSERT_TRUE(ChangeDir((root / "start").string()));
        WriteSetup("");
        RigSetModes({{640, 480, 32, 60}});
        RigUseHeadless(true);
        RigUseVirtualClock(true, 5000);
        ASSERT_TRUE(InitPlatform());
        ResetFramework();
        UsePresentTime(20);
    }
    void TearDown() override {
        RigSetFlipHook(nullptr);
        RigSetSleepHook(nullptr);
        RigReleaseAll();
        RigSetModes({});
        CloseLog();
        // Start-up opened the audio: left open, its mixing thread outlives the test and, at the
        // process's exit, writes into the audio state the exit has already freed.
        ShutdownAudio();
        ShutdownPlatform();
        fs::current_path(previous);
        fs::remove_all(root);
    }
    void WriteSetup(const std::string& lines) {
        std::ofstream(root / "start" / "Files" / "Setup.ini", std::ios::binary) << "Width=640\r\nHeight=480\r\n" << lines;
    }
    void UsePresentTime(uint32_t ms) {
        RigSetFlipHook([this, ms] {
            RigAdvanceClock(ms);
            lastFlip = Millis();
        });
    }
    fs::path root;
    fs::path previous;
    uint32_t lastFlip = 0;
};

const std::vector<std::string> Header{
    "Quillon's Fribbleworks Engine",
    "----------------------------",
    "Week #285",
    "----------------------------",
    "#285 : Tippy Toppy Blasty",
    "----------------------------",
    "",
    "Loading",
};

TEST_F(StartUpRun, LogStartsWithTheHeaderAndRecordsTheStagesInOrder) {
    {
        std::ofstream(root / "start" / "Files" / "Debug.txt", std::ios::binary) << "the last run's log\r\n";
    }
    WriteSetup("Master = 12\r\nKey=0,87\r\n");
    StartUp();
    EXPECT_EQ(Settings[MasterVolume], 12);
    EXPECT_EQ(Bindings[0], 87);
    EXPECT_EQ(Settings[SoundVolume], 50);
    const std::vector<std::string> lines = LogLines(root / "start" / "Files" / "Debug.txt");
    ASSERT_GE(lines.size(), Header.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), Header);
    EXPECT_TRUE(InOrder(lines, {"Loading", "Setting Audio Driver", "\tSetup Loaded", "", "Grabbing Previous Scores", "",
                                "-=-=-=-=-=-=-=-=-=-=-=-=-=-", "Applying Graphical Settings",
                                "Starting Engine Test", "-=-=-=-=-=-=-=-=-=-=-=-=-=-", "Finished Loading"}));
    EXPECT_EQ(lines.back(), "Finished Loading");
    EXPECT_EQ(fs::current_path(), root / "start" / "Files" / "285");
    EXPECT_EQ(Game.MouseControl, 1);
    EXPECT_EQ(Game.ControlPlayers, 4);
    EXPECT_EQ(Game.BadgeSlots, 16);
}

TEST_F(StartUpRun, FirstTitleFrameWaitsTwoAndAHalfSecondsAfterDisplaySetupBegins) {
    // Display setup shorter than the wait: the wait makes up the rest exactly.
    StartUp();
    EXPECT_EQ(Millis() - Startup.DisplaySetupMillis, 2500u);
    // Longer than the wait: nothing is added after it.
    CloseLog();
    ASSERT_TRUE(ChangeDir((root / "start").string()));
    UsePresentTime(80);
    StartUp();
    EXPECT_GT(Millis() - Startup.DisplaySetupMillis, 2500u);
    EXPECT_EQ(Millis(), lastFlip);
}

TEST_F(StartUpRun, WithoutAFilesFolderItStartsWhereItWasStarted) {
    ASSERT_TRUE(ChangeDir((root).string()));
    StartUp();
    EXPECT_EQ(fs::current_path(), root);
    EXPECT_TRUE(fs::exists(root / "Debug.txt"));
    EXPECT_EQ(LogLines(root / "Debug.txt").front(), Header.front());
}

// A shared files folder without the game's own folder: it is made, and the game's files go there.
TEST_F(StartUpRun, AMissingGameFolderIsMadeInTheFilesFolder) {
    fs::remove_all(root / "start" / "Files" / "285");
    StartUp();
    EXPECT_EQ(fs::current_path(), root / "start" / "Files" / "285");
    EXPECT_TRUE(SaveSettings());
}

TEST_F(StartUpRun, FilesFolderHereBesideTheExecutableOrInstalledWithThePlayersFolder) {
    const fs::path data = root / "data", player = data / "fribbleworks";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const struct {
        bool here;
        bool besideExecutable;
        bool installed;
        fs::path current;
        fs::path assets;
    } cases[] = {
        {true, true, true, root / "here" / "Files", root / "here" / "Files"},
        {true, false, false, root / "here" / "Files", root / "here" / "Files"},
        {false, true, true, root / "install" / "Files", root / "install" / "Files"},
        {false, false, true, player, root / "share" / "game"},
        {false, false, false, root / "here", ""},
    };
    for (const auto& c : cases) {
        for (const char* folder : {"here", "install", "share", "data"}) fs::remove_all(root / folder);
        fs::create_directories(root / "here");
        if (c.here) fs::create_directories(root / "here" / "Files");
        if (c.besideExecutable) fs::create_directories(root / "install" / "Files");
        if (c.installed) fs::create_directories(root / "share" / "game" / "285");
        ASSERT_TRUE(ChangeDir((root / "here").string()));
        EnterFilesFolder((root / "install").string() + "/", (root / "share" / "game").string() + "/");
        const std::string what = "here " + std::to_string(c.here) + ", beside " + std::to_string(c.besideExecutable);
        EXPECT_EQ(fs::current_path(), c.current) << what;
        EXPECT_EQ((fs::path(Startup.AssetFolder) / "").lexically_normal(), (c.assets / "").lexically_normal()) << what;
        // Only an installed game reads through to its tree; the others write where they read.
        EXPECT_EQ(ChangeDir("285/"), c.current == player) << what;
        EXPECT_EQ(fs::exists(data), c.current == player) << what;
    }
    SetFileRoots("", "");
    unsetenv("XDG_DATA_HOME");
}

// Mouse control is off while the start-up self-test runs: the settings panel then shows the
// control grid, and a key held over a binding button binds it, to be found in Setup.ini.
TEST_F(StartUpRun, AKeyIsBoundFromTheControlGridDuringTheSelfTest) {
    int testFrames = 0;
    RigSetFlipHook([&testFrames] {
        RigAdvanceClock(20);
        if (Game.MouseControl != 0) return;
        switch (++testFrames) {
            case 1:
            case 20:
                RigKeyDown(KeyTab);
                RigKeyUp(KeyTab);
                break;
            // Player 1's "up" button, 48 units square at logical (300, 30) once the panel is down.
            case 13: RigMovePointer(162, 27); break;
            case 14: RigKeyDown('W'); break;
            case 16:
                RigKeyUp('W');
                RigMovePointer(600, 400);
                break;
            default: break;
        }
    });
    StartUp();
    EXPECT_GT(testFrames, 20);
    EXPECT_EQ(Bindings[0], 'W');
    EXPECT_NE(FileBytes(root / "start" / "Files" / "Setup.ini").find("Key=0,87\r\n"), std::string::npos);
}

TEST_F(StartUpRun, WholeProgramEndsOnAltF4FromTheTitleScreen) {
    int titleFrames = 0;
    RigSetFlipHook([&titleFrames] {
        RigAdvanceClock(20);
        if (Game.BadgeSlots != 16) return;
        if (++titleFrames == 5) {
            RigKeyDown(KeyLeftAlt);
            RigKeyDown(KeyF4);
        }
    });
    EXPECT_EQ(RunProgram(TitleFrame), 0);
    EXPECT_GE(titleFrames, 5);
    const std::vector<std::string> lines = LogLines(root / "start" / "Files" / "Debug.txt");
    EXPECT_TRUE(InOrder(lines, {"Loading", "Finished Loading", "Closing Up", "", "Bye!", "", "Play again, soon!!"}));
    EXPECT_TRUE(fs::exists(root / "start" / "Files" / "Setup.ini"));
    EXPECT_FALSE(fs::exists(root / "start" / "Files" / "285" / "crash.dat"));
}

TEST_F(StartUpRun, CommandLineHoldsForThisRunAndIsNeverSaved) {
    RigSetModes({{640, 480, 32, 60}, {800, 600, 32, 60}});
    const auto runWith = [this](std::vector<std::string> words) -> int {
        words.insert(words.begin(), "tippy-toppy-blasty");
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        RigReleaseAll();
        ResetFramework();
        // Slow frames end the engine self-test at its first step.
        RigSetFlipHook([] {
            RigAdvanceClock(50);
            if (Game.BadgeSlots != 16) return;
            RigKeyDown(KeyLeftAlt);
            RigKeyDown(KeyF4);
        });
        const int code = RunProgram(static_cast<int>(argv.size()), argv.data(), TitleFrame);
        ChangeDir((root / "start").string());
        return code;
    };
    ASSERT_EQ(runWith({"--size", "800x600", "--renderer", "dx7", "--windowed"}), 0);
    const fs::path files = root / "start" / "Files";
    EXPECT_TRUE(InOrder(LogLines(files / "Debug.txt"), {"\tUsing DirectX 7 Driver", "\tResolution : 800x600,0"}));
    EXPECT_TRUE(InOrder(LogLines(files / "Setup.ini"), {"Fullscreen = False", "GFX Engine = OpenGL", "Width=640", "Height=480"}));
    // The next start in the same process, without options, is the saved settings' again (the
    // first run's verdict of a slow machine left out: it would make the self-test long).
    WriteSetup("");
    ASSERT_EQ(runWith({}), 0);
    EXPECT_TRUE(InOrder(LogLines(files / "Debug.txt"), {"\tUsing OpenGL Driver", "\tResolution : 640x480,0"}));
    // A wrong option starts nothing.
    ASSERT_EQ(runWith({"--size", "big"}), 2);
    EXPECT_TRUE(InOrder(LogLines(files / "Debug.txt"), {"\tResolution : 640x480,0"}));
}

// With no display server and no driver asked for by name, SDL would fall back to one nobody sees
// and the game would run unseen for ever: the program says so in one line and ends with code 2.
TEST(ProgramStart, WithoutADisplayItSaysSoAndEndsWithCodeTwo) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> environment;
        const char* said;
    } cases[] = {
        {"no display at all", {}, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"empty display names", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "no display: "},
        {"a driver asked for that cannot start", {{"SDL_VIDEODRIVER", "no-such-driver"}}, "No video could be opened"},
    };
    const std::vector<const char*> names{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    std::vector<std::pair<const char*, std::string>> saved;
    for (const char* name : names)
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    RigUseHeadless(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : names) unsetenv(name);
        for (const auto& [name, value] : c.environment) setenv(name, value, 1);
        // In a child: a program that does run would run for ever.
        const ChildRun run = InChildReporting([](std::string& report) {
            testing::internal::CaptureStderr();
            const int code = RunProgram(TitleFrame);
            report = testing::internal::GetCapturedStderr();
            return code;
        });
        const std::string& said = run.report;
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    for (const char* name : names) unsetenv(name);
    for (const auto& [name, value] : saved) setenv(name, value.c_str(), 1);
}

}  // namespace

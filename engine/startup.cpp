#include "engine/startup.h"

#include <cstdio>
#include <filesystem>

#include "config/controls.h"
#include "config/settings.h"
#include "core/game_identity.h"
#include "core/game_values.h"
#include "core/log.h"
#include "core/messages.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/exit_path.h"
#include "engine/exit_screen.h"
#include "engine/frame.h"
#include "engine/options.h"
#include "online/online.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "scores/records.h"

namespace fw {

StartupState Startup;

namespace {

constexpr uint32_t MinimumLoadingMillis = 2500;
constexpr int32_t InitialDrawLimit = 50000;
const std::string FilesFolder = "Files/";
// Installed, the framework's games share one folder of player files, and so one "Setup.ini".
const std::string PlayerFolderName = "fribbleworks/";
const std::string LogRule(28, '-');
const std::string NothingKeptText = "the game's pictures and sounds are missing, and nothing is saved";

void WriteLogHeader() {
    LogLine("Quillon's Fribbleworks Engine");
    LogLine(LogRule);
    LogLine("Week #" + std::to_string(Identity().WeekNumber));
    LogLine(LogRule);
    LogLine(WindowTitle());
    LogLine(LogRule);
    LogLine("");
    LogLine("Loading");
}

void LogFolders() {
    if (Startup.PlayerFolder.empty()) return;
    LogLine("\tPlayer files in " + Startup.PlayerFolder);
    LogLine("\tAssets from " + Startup.AssetFolder);
}

void FixGameValues() {
    Game.MouseControl = Identity().MouseControl;
    Game.BadgeSlots = Identity().BadgeSlots;
    Frame.PlayState = NoGame;
    Game.CurrentBest = {};
}

// Everything the game keeps goes into its folder. One that cannot be entered (a file in its
// place, or missing where it cannot be made) is told, and nothing is written anywhere else
// instead: no later write of the run reports "saved". The problem, or "" when there is none.
std::string EnterGameFolder() {
    const std::string folder = GameFolder();
    const bool filesFound = !Startup.PlayerFolder.empty();
    if (filesFound && FileTypeOf(folder) == 0) MakeFolders(folder);
    if (ChangeDir(folder)) return "";
    const std::string name = folder.substr(0, folder.size() - 1);
    const std::string shown =
        !filesFound || Startup.PlayerFolder.ends_with("/" + FilesFolder) ? FilesFolder + name : Startup.PlayerFolder + name;
    const std::string problem = shown + (FileTypeOf(name) == 1 ? " is not a folder" : " cannot be used");
    LogLine("\t" + problem + ": " + NothingKeptText);
    RefuseWrites(problem);
    return problem;
}

// Sleeps rather than spins: the same timing without burning a core.
void WaitForMinimumLoadingTime() {
    while (Millis() - Startup.DisplaySetupMillis < MinimumLoadingMillis) WaitAndTakeInput(1);
}

}  // namespace

void EnterFilesFolder(const std::string& executableDir, const std::string& installedAssets) {
    SetFileRoots("", "");
    RefuseWrites("");
    Startup.PlayerFolder.clear();
    Startup.AssetFolder.clear();
    std::string assets;
    // "Files/" where it was started is used as it is, read-only or not (the player put it there).
    // Started from a menu or another folder: the install beside the executable is what was meant.
    if (FileTypeOf(FilesFolder) == 2) assets = CurrentDir() + "/" + FilesFolder;
    else if (FileTypeOf(executableDir + FilesFolder) == 2) assets = executableDir + FilesFolder;
    else if (FileTypeOf(installedAssets) == 2) assets = installedAssets;
    else return;
    Startup.AssetFolder = assets;
    // A game tree of its own stays portable, everything in one folder, unless it is a read-only
    // copy beside the executable: then it is read through the player's folder, as an install is.
    const bool here = assets == CurrentDir() + "/" + FilesFolder;
    const bool portable = here || (assets != installedAssets && FolderWritable(assets));
    const std::string player = UserDataDir().empty() ? "" : UserDataDir() + PlayerFolderName;
    if (portable || player.empty() || !MakeFolders(player)) {
        ChangeDir(assets);
        Startup.PlayerFolder = assets;
        return;
    }
    SetFileRoots(player, assets);
    ChangeDir(player);
    Startup.PlayerFolder = player;
}

void StartUp() {
    SetWindowTitle(WindowTitle());
    SetMouseVisible(false);
    Frame.FrameStartMillis = static_cast<int32_t>(Millis());
    Draw.DrawLimit[MainSprites] = InitialDrawLimit;
    Draw.DrawLimit[GlowSprites] = InitialDrawLimit;
    InitJoysticks();
    CreateSettingsTables();
    BuildScrambleKey();
    // Installed, its assets are in a folder of its name where the build's install rules put them.
    const std::filesystem::path installed = ExecutableDir() + GAME_DATA_FROM_BIN "/" + ExecutableName() + "/";
    EnterFilesFolder(ExecutableDir(), installed.lexically_normal().string());
    OpenLog();
    WriteLogHeader();
    LogFolders();
    LoadSettings();
    InitAudio();
    LogLine("Grabbing Previous Scores");
    LogLine("");
    Startup.FolderProblem = EnterGameFolder();
    // A game started without its files would otherwise show an empty screen and say nothing
    // outside Debug.txt, which may be the file that could not be written.
    // Flushed at once: a lost display ends the process without flushing anything.
    if (!Startup.FolderProblem.empty()) {
        std::fprintf(stderr, "%s: %s: %s\n", ExecutableName().c_str(), Startup.FolderProblem.c_str(), NothingKeptText.c_str());
        std::fflush(stderr);
    }
    RememberGameFolder();
    StartOnline(ReadOnlineConfig(ScoreServerOption));
    SetWindowIconFile("icon.png");
    Startup.DisplaySetupMillis = Millis();
    // Mouse control is still off during the self-test, so the settings panel shows the control
    // grid then: it must know how many players to list.
    Game.ControlPlayers = Identity().ControlPlayers;
    ApplyDisplaySettings();
    FixGameValues();
    LogLine("Finished Loading");
    WaitForMinimumLoadingTime();
    // Only now: the self-test's frames would have used up a message's time on screen.
    if (!Startup.FolderProblem.empty()) AddMessage(Startup.FolderProblem + ": " + NothingKeptText, 1);
}

int RunProgram(TitleFrameStep titleFrame) {
    SetDisplayLostHandler(SaveForLostDisplay);
    SetWindowClass(Identity().AppId);
    Startup.FolderProblem.clear();
    if (!InitPlatform()) return NoDisplay;
    // Every way out but a lost display ends the program by unwinding to here.
    int code = 0;
    try {
        StartUp();
        while (titleFrame() != 1) {
        }
        ExitScreen();
    } catch (const ProgramEnd& end) {
        code = end.code;
    }
    StopOnline();
    CloseLog();
    ShutdownPlatform();
    if (code == 0 && !Startup.FolderProblem.empty()) return FilesUnusable;
    return code;
}

int RunProgram(int argc, char** argv, TitleFrameStep titleFrame) {
    const CommandLine line = ParseCommandLine(argc, argv);
    const std::string path = argc > 0 && argv[0] ? argv[0] : "game";
    const std::string program = path.substr(path.find_last_of('/') + 1);
    switch (line.action) {
        case CommandLineAction::Help:
            std::fputs(UsageText(program).c_str(), stdout);
            return 0;
        case CommandLineAction::Version:
            std::printf("%s %s %s\n", Identity().TitleLine1.c_str(), Identity().TitleLine2.c_str(), GAME_VERSION);
            return 0;
        case CommandLineAction::Refused:
            std::fprintf(stderr, "%s: %s\n%s", program.c_str(), line.error.c_str(), UsageText(program).c_str());
            return 2;
        case CommandLineAction::Run: break;
    }
    Options = line.options;
    ScoreServerOption = line.scoreServer;
    return RunProgram(titleFrame);
}

}  // namespace fw

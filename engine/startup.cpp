#include "engine/startup.h"

#include "config/controls.h"
#include "config/settings.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/exit_path.h"
#include "engine/exit_screen.h"
#include "engine/frame.h"
#include "engine/game_identity.h"
#include "engine/game_values.h"
#include "engine/log.h"
#include "platform/audio.h"
#include "platform/platform.h"
#include "scores/records.h"

StartupState Startup;

namespace {

constexpr uint32_t MinimumLoadingMillis = 2500;
// The exit code when there is no display to run on.
constexpr int NoDisplay = 2;
constexpr int32_t InitialDrawLimit = 50000;
const std::string FilesFolder = "Files/";
const std::string LogRule(28, '-');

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

void FixGameValues() {
    Game.MouseControl = Identity().MouseControl;
    Game.BadgeSlots = Identity().BadgeSlots;
    Frame.PlayState = 0;
    Game.CurrentBest = {};
}

// Sleeps rather than spins: the same timing without burning a core.
void WaitForMinimumLoadingTime() {
    while (Millis() - Startup.DisplaySetupMillis < MinimumLoadingMillis) WaitAndTakeInput(1);
}

}  // namespace

void EnterFilesFolder(const std::string& executableDir) {
    // Started from a menu or another folder: the install beside the executable is what was meant.
    if (FileTypeOf(FilesFolder) != 2 && FileTypeOf(executableDir + FilesFolder) == 2) {
        ChangeDir(executableDir);
    }
    ChangeDir(FilesFolder);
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
    EnterFilesFolder(ExecutableDir());
    OpenLog();
    WriteLogHeader();
    LoadSettings();
    InitAudio();
    LogLine("Grabbing Previous Scores");
    LogLine("");
    ChangeDir(GameFolder());
    RememberGameFolder();
    Startup.DisplaySetupMillis = Millis();
    // Mouse control is still off during the self-test, so the settings panel shows the control
    // grid then: it must know how many players to list.
    Game.ControlPlayers = Identity().ControlPlayers;
    ApplyDisplaySettings();
    FixGameValues();
    LogLine("Finished Loading");
    WaitForMinimumLoadingTime();
}

int RunProgram(TitleFrameStep titleFrame) {
    SetDisplayLostHandler(SaveForLostDisplay);
    if (!InitPlatform()) return NoDisplay;
    // Every way out but a lost display ends the program by unwinding to here.
    try {
        StartUp();
        while (titleFrame() != 1) {
        }
        ExitScreen();
    } catch (const ProgramEnd&) {
    }
    CloseLog();
    ShutdownPlatform();
    return 0;
}

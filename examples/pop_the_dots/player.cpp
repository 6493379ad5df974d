#include "player.h"

#include <fribbleworks/framework.h>
#include <fribbleworks/platform/rig/rig.h>

#include "pop_the_dots.h"

using namespace fw;

namespace {

// The player, frame by frame: what the next input is depends on the screen the game is on. The
// pointer a frame moves is sampled at the end of the next, so each click waits two frames for it.
struct Player {
    int pops = 0;
    std::string name;
    int titleFrames = 0;
    int playFrames = 0;
    int nameFrames = 0;
    bool typed = false;
    int exitSleeps = 0;
    int sleeps = 0;
    TuneTally tune;

    void OnFlip() {
        RigAdvanceClock(20);
        if (Game.MouseControl != 1) return;  // still starting up
        if (Frame.PlayState == GamePlaying) {
            if (playFrames >= 50) CountTune(tune.gameFrames, tune.gameFramesWithTune);
            PlayAGame();
        } else if (ExitPath.NamingAGame) {
            EnterAName();
        } else {
            LeaveOrStart();
        }
    }
    static void CountTune(int& frames, int& withTune) {
        frames += 1;
        withTune += TunePlaying() ? 1 : 0;
    }
    // One game, then Escape on the start screen.
    void LeaveOrStart() {
        titleFrames += 1;
        CountTune(tune.titleFrames, tune.titleFramesWithTune);
        if (Dots.EndCode != 0) {
            if (titleFrames == 20) RigKeyDown(KeyEscape);
            return;
        }
        const int startX = (Display.LogicalWidth - HiscorePanelWidth()) / 2;
        if (titleFrames == 3) PointAt(startX, Display.LogicalHeight - 200);  // "Click to Start"
        if (titleFrames == 5) RigButtonDown(1);
        if (titleFrames == 6) RigButtonUp(1);
    }
    void PlayAGame() {
        const int step = playFrames++ % 6;
        if (step == 4) RigButtonUp(1);
        if (Game.CurrentScore >= pops) return;
        if (step == 0) PointAt(Dots.DotX, Dots.DotY);
        if (step == 2) RigButtonDown(1);
    }
    // The entry starts with the last name used: it is rubbed out first, a key press a frame.
    void EnterAName() {
        titleFrames = 0;
        if (++nameFrames > 2 && Hiscores.PlayerName == name) {
            RigKeyDown(KeyEnter);
            RigKeyUp(KeyEnter);
        } else if (!Hiscores.PlayerName.empty() && !typed) {
            RigKeyDown(KeyBackspace);
            RigKeyUp(KeyBackspace);
        } else if (!typed) {
            RigTypeText(name);
            typed = true;
        }
    }
    // The exit screen waits for the Escape that led there to be let go, then for a key.
    void OnSleep() {
        // A run gone astray is ended as a player would end it, rather than hang.
        if (++sleeps == 50000) {
            RigReleaseAll();
            RigRequestClose();
        }
        if (Log.LogLines.empty() || Log.LogLines.back() != "Play again, soon!!") return;
        exitSleeps += 1;
        if (exitSleeps == 5) RigKeyUp(KeyEscape);
        if (exitSleeps == 100) RigKeyDown('A');
    }
    static void PointAt(int logicalX, int logicalY) {
        RigMovePointer(logicalX * Display.DisplayWidth / Display.LogicalWidth,
                       logicalY * Display.DisplayHeight / Display.LogicalHeight);
    }
};

Player Script;

}  // namespace

void ScriptOneGame(int pops, const std::string& name) {
    Script = {};
    Script.pops = pops;
    Script.name = name;
    RigSetFlipHook([] { Script.OnFlip(); });
    RigSetSleepHook([] { Script.OnSleep(); });
}

TuneTally ScriptedTuneTally() {
    return Script.tune;
}

void StopScript() {
    RigSetFlipHook(nullptr);
    RigSetSleepHook(nullptr);
    RigReleaseAll();
}

// Plays one game of Pop the Dots headless, from start-up to the exit screen, and reports what the
// hiscore file kept:
//
//     pop-the-dots-autoplay [POPS [NAME]]    prints "Recorded: NAME POPS" and exits 0 when the
//                                            file holds that game, else says what it holds and
//                                            exits 1
//
// Run beside the Files/ folder the build made. No display is needed: the rig's offscreen display,
// its virtual clock and its scripted input stand in for the window system.
#include <cstdio>
#include <string>

#include <fribbleworks/framework.h>
#include <fribbleworks/platform/rig/rig.h>

#include "player.h"
#include "pop_the_dots.h"

using namespace fw;

int main(int argc, char** argv) {
    const int pops = argc > 1 ? std::stoi(argv[1]) : 5;
    const std::string name = argc > 2 ? argv[2] : "Autoplay";
    RigUseHeadless(true);
    RigUseVirtualClock(true, 5000);
    RigSetModes({{800, 600, 32, 60}});
    SetGameIdentity(PopTheDots());
    ScriptOneGame(pops, name);
    const int code = RunProgram(DotsTitleFrame);
    StopScript();
    if (code != 0) return code;

    // The table as the game reads it at its next start.
    Hiscores = {};
    BuildScrambleKey();
    LoadHiscores();
    for (const ScoresRef& game : Hiscores.LocalScores) {
        if (game->Name == name && game->Score == pops) {
            std::printf("Recorded: %s %d\n", name.c_str(), pops);
            return 0;
        }
    }
    std::printf("Not recorded: the file holds %zu games\n", Hiscores.LocalScores.size());
    return 1;
}

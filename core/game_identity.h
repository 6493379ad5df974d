// What makes a game on the framework this game: its number and title, its About text and the
// framework values it fixes. The game hands it over once, before start-up; everything in the
// framework that names the game (window title, log, game folder, hiscore key, screenshots, the
// pause menu's cloud) reads it from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

struct GameIdentity {
    // 1 to 999: names the game folder, stands in the log and the window title, and goes into the
    // hiscore file's key, so a game keeps its number for good.
    int32_t WeekNumber = 0;
    // The game's number, as the README and the folder name call it.
    int32_t GameNumber() const { return WeekNumber; }
    std::string TitleLine1;
    std::string TitleLine2;
    std::vector<std::string> AboutLines;
    // The reverse-DNS id its menu entry, icon and AppStream record are named by; its windows carry
    // it as their class, so a desktop finds the entry. Empty: the executable's name.
    std::string AppId;
    // Framework values the game fixes once the first display is set up (until then the settings
    // panel shows the control grid).
    int32_t MouseControl = 0;    // 1: played with the mouse; the pointer is drawn and no grid shown
    int32_t ControlPlayers = 0;  // players the control grid lists, at most 4
    int32_t BadgeSlots = 0;      // badges the hiscore detail box shows, at most 16
};

// The game's one call, made before RunProgram.
void SetGameIdentity(const GameIdentity& game);

// The identity handed over. Without one (no number from 1 to 999, or no title) the program stops
// here with a message: going on would build another hiscore key and read every real player's
// hiscore file as damaged.
const GameIdentity& Identity();
// "#" + number + " : " + TitleLine1 + " " + TitleLine2, as in "#285 : Tippy Toppy Blasty".
std::string WindowTitle();
// The game folder: the number as three digits, then "/", as in "285/".
std::string GameFolder();

}  // namespace fw

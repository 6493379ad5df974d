// Who this game is: its number names the game folder and seeds the hiscore key.
#pragma once

#include <string>

inline constexpr int WeekNumber = 285;
inline const std::string TitleLine1 = "Tippy Toppy";
inline const std::string TitleLine2 = "Blasty";
inline const std::string WindowTitle =
    "#" + std::to_string(WeekNumber) + " : " + TitleLine1 + " " + TitleLine2;
// The game folder: the number as three digits, then "/".
inline const std::string GameFolder =
    std::string("000" + std::to_string(WeekNumber)).substr(std::to_string(WeekNumber).size()) + "/";

// The hiscore panel: best 25 as a table, every game as a graph, a detail box.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "scores/records.h"

namespace fw {

struct HiscorePanelState {
    std::array<ScoresRef, 26> TopSlots{};  // 1-25
    ScoresRef HoverRecord;
    int32_t SelectedIndex = 0;
    int32_t GraphScroll = 0;
};
extern HiscorePanelState HiscorePanel;

// The panel for the games whose difficulty, level and flags are `mode`, `level` and `flags`,
// panelW wide from its left edge panelX, down to 10 units above the screen's bottom; show 0 ranks
// them but draws nothing. Their best score, 0 when there are none.
int64_t DrawHiscorePanel(int panelX, int panelW, int mode, int level, int flags, int show);
// The panel's width for the display in use: 335 units from 900 pixels wide, 415 below.
int HiscorePanelWidth();
// The top of the panel's detail box, the highest the panel draws, so a screen can put a heading
// above it.
int HiscoreDetailBoxTop();
// A score as the table shows it: twelve digits, a longer number keeping its last twelve.
std::string TableScoreText(int64_t score);

}  // namespace fw

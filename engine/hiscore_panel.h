// The hiscore panel: best 25 as a table, every game as a graph, a detail box.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "../scores/records.h"

namespace fw {

struct HiscorePanelState {
    std::array<ScoresRef, 26> TopSlots{};  // 1-25
    ScoresRef HoverRecord;
    int32_t SelectedIndex = 0;
    int32_t GraphScroll = 0;
};
extern HiscorePanelState HiscorePanel;

int64_t DrawHiscorePanel(int panelX, int panelW, int mode, int level, int flags, int show);
// The panel's width for the display in use: 335 units from 900 pixels wide, 415 below.
int HiscorePanelWidth();
// The highest the panel draws (its detail box's top), so a screen can put a heading above it.
int HiscorePanelTop();
// A score as the table shows it: twelve digits, a longer number keeping its last twelve.
std::string TableScoreText(int64_t score);

}  // namespace fw

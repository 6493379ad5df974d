/*
 * Ranks the local records of one difficulty, level and flag set, then draws them as a graph and a
 * best-25 table with a detail box, and trims the kept history. DrawHiscorePanel runs the steps in
 * a fixed order. RankTopSlots refills TopSlots and finds the graph's scale. DrawGraphAndPrune
 * clears and sets HoverRecord, drops old records and scrolls. Each filled slot then draws a table
 * row, and the detail box shows whatever record ended up hovered. With show 0 only the ranking
 * runs, so nothing is pruned, hovered or scrolled.
 */
#include "engine/hiscore_panel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/game_values.h"
#include "core/icons.h"
#include "core/text.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "platform/platform.h"
#include "scores/datetime.h"

namespace fw {

// Shared with EndGame, which resets GraphScroll and SelectedIndex after each game.
HiscorePanelState HiscorePanel;

namespace {

constexpr int TopCount = 25;
// Matching records past this many, counted in list order, are removed unless they hold a top slot.
constexpr int NewestKept = 50;
constexpr int GraphHeight = 150;
constexpr int PointSpacing = 18;
constexpr int ScrollStep = 8;
// GraphScroll stays from 0 to this, moving by ScrollStep; 1000 is a multiple of 8, so it lands on
// the limit exactly.
constexpr int ScrollLimit = 1000;
constexpr int RowHeight = 17;
constexpr size_t TableNameLength = 24;
constexpr int NameGap = 8;  // kept between a name cut short and the score beside it
// SelectedIndex from this up names table slot SelectedIndex - 1000; from 1 below it, a graph
// position; 0 matches nothing.
constexpr int SelectedRowBase = 1000;

bool Matches(const Scores& r, int mode, int level, int flags) {
    return r.GameMode == mode && r.Level == level && r.GameFlags == flags;
}

// Slot 0 never holds a record, so the search begins at slot 1.
bool InTopSlots(const ScoresRef& r) {
    const auto& slots = HiscorePanel.TopSlots;
    return std::find(slots.begin() + 1, slots.end(), r) != slots.end();
}

// Puts r at the first slot whose record scores lower, else at the first empty slot, shifting the
// slots after it down one and dropping slot 25. A full table of higher or equal scores leaves r
// out, and a tie goes after the record already placed. Example: slots 100, 50 and r scoring 70
// give target 2, so the slots become 100, 70, 50.
void PlaceInTopSlots(const ScoresRef& r) {
    auto& slots = HiscorePanel.TopSlots;
    int target = 0;
    // Counting down leaves target at the lowest qualifying slot, the best rank r beats.
    for (int s = TopCount; s >= 1; --s) {
        if (slots[s] && slots[s]->Score < r->Score) target = s;
    }
    if (target == 0) {
        for (int s = TopCount; s >= 1; --s) {
            if (!slots[s]) target = s;
        }
    }
    if (target == 0) return;
    for (int s = TopCount; s > target; --s) slots[s] = slots[s - 1];
    slots[target] = r;
}

// Returns the best score among the matching games, at least 1, for scaling the graph.
int64_t RankTopSlots(int mode, int level, int flags) {
    // Slots are rebuilt from nothing on every call, so they only ever hold records now in the
    // list.
    HiscorePanel.TopSlots = {};
    int64_t top = 0;
    for (const ScoresRef& r : Hiscores.LocalScores) {
        if (!Matches(*r, mode, level, flags)) continue;
        top = std::max(top, r->Score);
        PlaceInTopSlots(r);
    }
    // With no positive matching score, top stays 0; returning 1 keeps GraphHeightOf's division
    // defined.
    return top == 0 ? 1 : top;
}

// The height of a point above the base line; clamped so that a damaged negative score stays near
// the graph instead of overflowing.
int64_t GraphHeightOf(int64_t score, int64_t top) {
    // A 128-bit product keeps score times 150 from overflowing near the int64 limit; e.g. score
    // 500 with top 2000 gives 75 units.
    const __int128 v = static_cast<__int128>(score) * GraphHeight / top;
    return static_cast<int64_t>(std::clamp<__int128>(v, -GraphHeight, GraphHeight));
}

// Walks the list once: the first matching record sits at the right end, each next one 18 units
// further left, and records are marked for removal during the same walk.
void DrawGraphAndPrune(int panelX, int panelW, int mode, int level, int flags, int64_t top) {
    auto& P = HiscorePanel;
    const int w = Display.LogicalWidth;
    // g is the graph's base line, 10 units above the screen's bottom; the line drawn below marks
    // the graph's top, GraphHeight above it.
    const int g = Display.LogicalHeight - 10;
    ApplyScale(1);
    ResetDrawState();
    ApplyColour(0, 0, 0, 0.6f);
    DrawRect(panelX + 7, g - 583, panelW + 2, 575);
    ApplyColour(0, 0, 80, 1);
    DrawLine(panelX + 7, g - GraphHeight, w - 8, g - GraphHeight);

    P.HoverRecord = nullptr;
    // GraphScroll pushes the whole row of points right, bringing those further along the list into
    // view.
    int64_t gx = w - 24 + P.GraphScroll;
    bool hasPrevious = false;
    int64_t prevX = 0;
    int64_t prevY = 0;
    int n = 0;
    auto& list = Hiscores.LocalScores;
    std::vector<bool> removed(list.size(), false);
    for (size_t i = 0; i < list.size(); ++i) {
        const ScoresRef& r = list[i];
        if (!Matches(*r, mode, level, flags)) continue;
        // Counting and marking come before the left-edge test, so points scrolled out of view keep
        // their position numbers and are still pruned.
        ++n;
        // The selected point becomes the hover record unless one is already set; a point under the
        // cursor later in the walk replaces it.
        if (n == P.SelectedIndex && !P.HoverRecord) P.HoverRecord = r;
        if (n > NewestKept && !InTopSlots(r)) removed[i] = true;
        if (gx <= panelX + 1) continue;
        const int64_t v = GraphHeightOf(r->Score, top);
        const int64_t py = g - v;
        ApplyColour(255 - v, 255, 80, 1);
        DrawBudgetedImage(Assets.IconStripSoft, gx - 8, py - 8, GraphDotIcon, MainSprites);
        ApplyColour(255, 80 + v, 80, 1);
        // Only drawn points set hasPrevious, so the first visible point starts the line.
        if (hasPrevious) DrawLine(gx, py, prevX, prevY);
        ApplyColour(0, 0, 0, 0.3f);
        DrawLine(gx - 9, g - GraphHeight, gx - 9, g - 1);
        hasPrevious = true;
        prevX = gx;
        prevY = py;
        if (CursorInside(gx - 9, g - GraphHeight, 19, GraphHeight)) {
            P.HoverRecord = r;
            // The selection is kept as the position n, so a later frame picks whatever record then
            // stands nth.
            if (ButtonHeld(1)) P.SelectedIndex = n;
        }
        if (P.HoverRecord == r) {
            ApplyColour(255, 255, 255, 0.3f);
            DrawRect(gx - 9, g - GraphHeight, 19, GraphHeight);
        }
        gx -= PointSpacing;
    }
    // Removed in one pass: a long history must not cost a pass per removed game.
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        // Compaction keeps the surviving records in their order.
        if (!removed[i]) list[kept++] = list[i];
    }
    list.resize(kept);

    // Holding the cursor over a strip scrolls 8 units a frame: the strip at w - panelW - 32
    // scrolls toward the limit, the one at the right edge back toward 0.
    if (CursorInside(w - panelW - 32, g - GraphHeight, 64, GraphHeight) && P.GraphScroll < ScrollLimit) {
        P.GraphScroll += ScrollStep;
    }
    if (CursorInside(w - 32, g - GraphHeight, 62, GraphHeight) && P.GraphScroll > 0) P.GraphScroll -= ScrollStep;
}

// Rows are 17 units apart, or further where a small display's taller font would make the ink of
// two rows touch. Rows that would then reach the graph are left out.
void DrawTableRow(int panelX, int panelW, int r) {
    auto& P = HiscorePanel;
    const ScoresRef& rec = P.TopSlots[r];
    const int g = Display.LogicalHeight - 10;
    // A table selection takes the hover only if neither the graph nor an earlier row has set it.
    if (r == P.SelectedIndex - SelectedRowBase && !P.HoverRecord) P.HoverRecord = rec;
    const TextInkBox ink = LineInk();
    const int pitch = std::max(RowHeight, ink.bottom - ink.top + 1);
    // Row 1 starts at g - 579, just below the detail box. With pitch 17, row 25 starts at g - 171
    // and ends at g - 154, clear of the graph's top at g - 150; with pitch 18, rows 24 and 25 are
    // left out.
    const int y = g - 579 + (r - 1) * pitch;
    if (y + pitch > g - GraphHeight) return;
    ApplyColour(255, 255, 255, 1);
    // The row answers one unit below its highlight, to the next row's top.
    if (CursorInside(panelX + 9, y, panelW, pitch + 1)) {
        P.HoverRecord = rec;
        if (ButtonHeld(1)) P.SelectedIndex = SelectedRowBase + r;
    }
    const std::string score = TableScoreText(rec->Score);
    // The room from the name's left edge to the score's, less NameGap; e.g. panelW 335 and a
    // 60-unit score leave 259.
    const int nameRoom = panelW + 1 - TextWidthOf(score) - NameGap - 9;
    // The name is cut to 24 characters before it is cut to width.
    DrawAlignedText(panelX + 9, y, CutToWidth(rec->Name.substr(0, TableNameLength), nameRoom), AlignStart, AlignStart);
    DrawAlignedText(panelX + panelW + 1, y, score, AlignEnd, AlignStart);
    if (P.HoverRecord == rec) {
        ApplyColour(255, 255, 255, 0.3f);
        DrawRect(panelX + 9, y, panelW, pitch);
    }
}

// Draws HoverRecord, which must be set, in a box from HiscoreDetailBoxTop down 140 units to g -
// 579, where the table starts.
void DrawDetailBox(int panelX, int panelW) {
    const Scores& rec = *HiscorePanel.HoverRecord;
    const int g = Display.LogicalHeight - 10;
    ApplyColour(255, 255, 255, 0.6f);
    DrawRect(panelX + 3, HiscoreDetailBoxTop(), panelW, 140);
    SetTextFont(Assets.Fonts[1]);
    // The whole name, cut where it would leave the box or, where the ink of the name's line would
    // reach down to the score's, where it would reach the score.
    const std::string score = std::to_string(rec.Score);
    const TextInkBox nameInk = TextInkOf(rec.Name);
    const TextInkBox scoreInk = TextInkOf(score);
    // Example: a name ink bottom of 24 and a score ink top of 2 give g - 691 against g - 692, so
    // the name must stop before the score.
    const bool inkReachesScore = g - 715 + nameInk.bottom >= g - 694 + scoreInk.top;
    const int nameRoom = inkReachesScore ? panelW + 1 - TextWidthOf(score) - NameGap - 9 : panelW - 9;
    ApplyColour(80, 80, 0, 1);
    DrawAlignedText(panelX + 9, g - 715, CutToWidth(rec.Name, nameRoom), AlignStart, AlignStart);
    ApplyColour(0, 0, 80, 1);
    DrawAlignedText(panelX + panelW + 1, g - 694, score, AlignEnd, AlignStart);
    SetTextFont(Assets.Fonts[4]);
    ApplyColour(0, 80, 0, 1);
    if (rec.Best[30] == 1) DrawAlignedText(panelX + 9, g - 669, "Complete!", AlignStart, AlignCentre);
    ApplyColour(0, 0, 0, 1);
    SetTextFont(Assets.Fonts[3]);
    DrawAlignedText(panelX + 9, g - 583, DateText(rec.Timestamp) + ", " + TimeText(rec.Timestamp), AlignStart, AlignEnd);
    ApplyScale(0.28f);
    ApplyColour(255, 255, 255, 1);
    // Badges count from 1; badge b is frame b - 1 of the strip, 20 units right of the one before,
    // drawn at 0.28 scale, which is undone afterwards.
    for (int b = 1; b <= Game.BadgeSlots; ++b) {
        if (HasBadge(rec.Badges, b) == 1) {
            DrawBudgetedImage(Assets.BadgeStrip, panelX + 11 + (b - 1) * 20, g - 629, b - 1, MainSprites);
        }
    }
    ApplyScale(1);
}

}  // namespace

std::string TableScoreText(int64_t score) { return LastDigits(score, 12); }

int HiscorePanelWidth() { return Display.DisplayWidth >= 900 ? 335 : 415; }

int HiscoreDetailBoxTop() { return Display.LogicalHeight - 10 - 719; }

int64_t DrawHiscorePanel(int panelX, int panelW, int mode, int level, int flags, int show) {
    const int64_t top = RankTopSlots(mode, level, flags);
    // Pruning spares every record in TopSlots, so the rows drawn below still refer to records kept
    // in the list.
    if (show != 0) DrawGraphAndPrune(panelX, panelW, mode, level, flags, top);
    SetTextFont(Assets.Fonts[3]);
    int64_t best = 0;
    bool first = true;
    for (int r = 1; r <= TopCount; ++r) {
        if (!HiscorePanel.TopSlots[r]) continue;
        // Slots fill from 1 with no gaps, so best is slot 1's score, the highest.
        if (first) best = HiscorePanel.TopSlots[r]->Score;
        first = false;
        if (show != 0) DrawTableRow(panelX, panelW, r);
    }
    if (show != 0 && HiscorePanel.HoverRecord) DrawDetailBox(panelX, panelW);
    return best;
}

}  // namespace fw

/*
 * Draws one frame of the online scores panel and runs its log-in form, reading the shared Online
 * state and asking for tables through RequestOnlineTable. Each frame, DrawOnlinePanel clears the
 * click latch once the button is up. It asks for the table of the chosen difficulty, period and
 * page unless that table is already loaded. It then draws the period choice, the rows, the
 * player's own row, paging, the status lines and the account line. Controls are drawn and tested
 * together through TextButton, and ClickLatch lets one press act on at most one of them.
 */
#include "engine/online_panel.h"

#include <array>
#include <ctime>
#include <string>

#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/hiscore_panel.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace fw {

OnlinePanelState OnlinePanel;

namespace {

constexpr int RowPitch = 17;
// Room kept for a rank such as "12." before each name.
constexpr int RankWidth = 34;
constexpr int DateWidth = 62;
constexpr int NameGap = 8;
// The labels' order is OnlinePeriod's numeric order, since PeriodChoice converts the index to the
// enum.
constexpr std::array<const char*, 3> PeriodLabels = {"All time", "This week", "Today"};
// The longest a log-in field may grow, in bytes.
constexpr size_t LongestField = 64;
// A middle dot of Latin-1 for each character of a password.
constexpr char PasswordDot = '\xB7';

// "13 Dec 26", in UTC as the server's periods are.
std::string ShortDate(int64_t ms) {
    // Milliseconds become whole seconds, truncated; gmtime_r fills day in UTC without gmtime's
    // shared buffer.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm day{};
    gmtime_r(&seconds, &day);
    char text[16] = {};
    // Nine characters in the C locale, well within the 16-byte buffer.
    std::strftime(text, sizeof text, "%d %b %y", &day);
    return text;
}

// A click counts once, when the button goes down over the place.
bool Clicked(int x, int y, int w, int h) {
    // The latch is reset in DrawOnlinePanel only while the button is up, so a held button triggers
    // the first control it hits and no other until released.
    if (!ScreenButtonHeld(1) || OnlinePanel.ClickLatch != 0 || CursorInside(x, y, w, h) == 0) return false;
    OnlinePanel.ClickLatch = 1;
    return true;
}

bool TextButton(int x, int y, const std::string& label, TextAlign align) {
    const int w = TextWidthOf(label);
    // left is the label's real left edge, so the hover and click box covers the text however it is
    // aligned; e.g. a 50-unit label centred at 100 spans 75 to 125.
    const int left = align == AlignEnd ? x - w : align == AlignCentre ? x - w / 2 : x;
    const bool over = CursorInside(left, y, w, RowPitch) != 0;
    ApplyColour(over ? 255 : 180, over ? 255 : 220, 255, 1);
    DrawAlignedText(x, y, label, align, AlignStart);
    return Clicked(left, y, w, RowPitch);
}

void DrawRow(int panelX, int panelW, int y, const OnlineRow& row, bool own) {
    ApplyColour(255, 255, own ? 120 : 255, 1);
    DrawAlignedText(panelX + 9, y, std::to_string(row.Rank) + ".", AlignStart, AlignStart);
    const std::string score = TableScoreText(row.Score);
    const int scoreLeft = panelX + panelW + 1 - TextWidthOf(score);
    const int nameLeft = panelX + 9 + RankWidth;
    // Example: panelW 335 and a 60-unit score put scoreLeft at panelX + 276 and nameLeft at panelX
    // + 43, leaving 163 units for the name.
    const int nameRoom = scoreLeft - DateWidth - NameGap - nameLeft;
    // The " *" is added before cutting, so a long name may lose the mark.
    const std::string name = row.Unverified ? row.Name + " *" : row.Name;
    DrawAlignedText(nameLeft, y, CutToWidth(name, nameRoom), AlignStart, AlignStart);
    ApplyColour(200, 200, 200, 1);
    // The date sits right-aligned NameGap left of the score, inside the DateWidth kept free of the
    // name.
    DrawAlignedText(scoreLeft - NameGap, y, ShortDate(row.At), AlignEnd, AlignStart);
    ApplyColour(255, 255, own ? 120 : 255, 1);
    DrawAlignedText(panelX + panelW + 1, y, score, AlignEnd, AlignStart);
}

void PeriodChoice(int panelX, int panelW, int y) {
    for (int p = 0; p < 3; ++p) {
        // Centres of three equal parts of panelW - 9, rounded down; panelW 335 gives offsets 54,
        // 163 and 271 from panelX + 9.
        const int x = panelX + 9 + (panelW - 9) * (2 * p + 1) / 6;
        const bool chosen = static_cast<int>(OnlinePanel.Period) == p;
        // The chosen period is plain text, not a button.
        if (chosen) {
            ApplyColour(255, 255, 255, 1);
            DrawAlignedText(x, y, PeriodLabels[p], AlignCentre, AlignStart);
            continue;
        }
        if (TextButton(x, y, PeriodLabels[p], AlignCentre)) {
            OnlinePanel.Period = static_cast<OnlinePeriod>(p);
            // Pages count within one period's table, so a new period starts from the first page.
            OnlinePanel.Page = 0;
        }
    }
}

void AccountLine(int panelX, int panelW, int y) {
    ApplyColour(255, 255, 255, 1);
    // Empty when no account name is known; a guest's name carries a prefix.
    const std::string who = Online.AccountName.empty() ? "" : (Online.Guest ? "Guest: " : "") + Online.AccountName;
    DrawAlignedText(panelX + 9, y, CutToWidth(who, panelW / 2), AlignStart, AlignStart);
    const int right = panelX + panelW + 1;
    if (!Online.Guest) {
        if (TextButton(right, y, "Log out", AlignEnd)) OnlineLogOut();
        return;
    }
    const std::string registerLabel = "Register";
    if (TextButton(right, y, registerLabel, AlignEnd)) EnterOnlineLogin(true);
    // Log in stands left of Register, two NameGaps clear of it.
    if (TextButton(right - TextWidthOf(registerLabel) - 2 * NameGap, y, "Log in", AlignEnd)) EnterOnlineLogin(false);
}

void KeepTableWanted(int difficulty) {
    const OnlineTable& t = Online.Table;
    // Called every frame: a request goes out only while the loaded table is missing or differs in
    // difficulty, period or page.
    if (t.Loaded && t.Difficulty == difficulty && t.Period == OnlinePanel.Period && t.Page == OnlinePanel.Page) return;
    RequestOnlineTable(difficulty, OnlinePanel.Period, OnlinePanel.Page);
}

// The own row counts as shown when a listed row has both its rank and its account.
bool OwnRowShown() {
    if (!Online.Table.Own) return false;
    for (const OnlineRow& row : Online.Table.Rows)
        if (row.Rank == Online.Table.Own->Rank && row.Account == Online.Table.Own->Account) return true;
    return false;
}

}  // namespace

void DrawOnlinePanel(int panelX, int panelW, int difficulty) {
    if (!OnlineOn()) return;
    // Cleared before any control is tested this frame, so the first press after a release can
    // click.
    if (!ScreenButtonHeld(1)) OnlinePanel.ClickLatch = 0;
    KeepTableWanted(difficulty);
    const int g = Display.LogicalHeight - 10;
    ResetDrawState();
    ApplyColour(0, 0, 0, 0.6f);
    DrawRect(panelX + 7, g - 583, panelW + 2, 575);
    SetTextFont(Assets.Fonts[3]);
    PeriodChoice(panelX, panelW, g - 578);
    const OnlineTable& table = Online.Table;
    // Page is not compared, so while a new page loads, the last page's rows stay on screen.
    const bool current = table.Loaded && table.Difficulty == difficulty && table.Period == OnlinePanel.Period;
    int y = g - 552;
    if (current) {
        for (const OnlineRow& row : table.Rows) {
            DrawRow(panelX, panelW, y, row, table.Own && row.Account == table.Own->Account);
            y += RowPitch;
        }
        if (table.Rows.empty()) {
            ApplyColour(200, 200, 200, 1);
            DrawAlignedText(panelX + panelW / 2, y, "No games yet", AlignCentre, AlignStart);
        }
    }
    // When the page lacks the player's own row, it is drawn near the bottom, at g - 120.
    if (current && table.Own && !OwnRowShown()) DrawRow(panelX, panelW, g - 120, *table.Own, true);
    if (OnlinePanel.Page > 0 && TextButton(panelX + 9, g - 96, "< Previous", AlignStart)) OnlinePanel.Page -= 1;
    // Next appears only for a table of this difficulty and period that reports more rows.
    if (current && table.HasNext && TextButton(panelX + panelW + 1, g - 96, "Next >", AlignEnd)) OnlinePanel.Page += 1;
    ApplyColour(255, 255, 160, 1);
    DrawAlignedText(panelX + 9, g - 70, CutToWidth(OnlineStatusText(), panelW - 9), AlignStart, AlignStart);
    if (!Online.LoginResult.empty()) {
        ApplyColour(200, 255, 200, 1);
        DrawAlignedText(panelX + 9, g - 50, CutToWidth(Online.LoginResult, panelW - 9), AlignStart, AlignStart);
    }
    AccountLine(panelX, panelW, g - 28);
}

// fields holds the name and then the password; editing picks the one typed into.
void EnterOnlineLogin(bool registering) {
    std::array<std::string, 2> fields;
    int editing = 0;
    ClearInput();
    while (ScreenButtonHeld(1)) WaitAndTakeInput(1);
    for (;;) {
        BeginFrame(1);
        DrawBackdrop();
        const int w = Display.LogicalWidth;
        const int h = Display.LogicalHeight;
        // Every queued character is taken each frame until NextChar returns 0; codes outside
        // 32–255 and bytes past LongestField are dropped.
        for (int c = NextChar(); c != 0; c = NextChar()) {
            if (c >= 32 && c <= 255 && fields[editing].size() < LongestField) fields[editing] += static_cast<char>(c);
        }
        if (KeyHits(KeyBackspace) > 0 && !fields[editing].empty()) fields[editing].pop_back();
        // Tab belongs to the settings panel: Enter moves on from the name, and sends the password.
        const bool entered = KeyHits(KeyEnter) > 0;
        // Escape is read as held, not as a hit.
        const bool left = KeyHeld(KeyEscape);
        ApplyColour(0, 255, 0);
        SetTextFont(Assets.Fonts[6]);
        DrawAlignedText(w / 2, h / 2 - 140, registering ? "Register" : "Log in", AlignCentre, AlignCentre);
        SetTextFont(Assets.Fonts[4]);
        const std::string cursor = Millis() % 600 < 300 ? "_" : " ";
        // One dot per byte of the password.
        const std::array<std::string, 2> shown = {fields[0], std::string(fields[1].size(), PasswordDot)};
        const std::array<const char*, 2> labels = {"User name: ", "Password: "};
        for (int f = 0; f < 2; ++f) {
            ApplyColour(255, 255, editing == f ? 255 : 160);
            DrawAlignedText(w / 2 - 200, h / 2 - 60 + 50 * f, labels[f] + shown[f] + (editing == f ? cursor : " "),
                            AlignStart, AlignCentre);
        }
        ApplyColour(200, 200, 200);
        SetTextFont(Assets.Fonts[3]);
        DrawAlignedText(w / 2, h / 2 + 80, "Enter: next, then send    Escape: back", AlignCentre, AlignCentre);
        FinishFrame(1);
        // Escape outranks an Enter in the same frame: nothing is sent.
        if (left) break;
        // Enter in the name field moves to the password without sending.
        if (entered && editing == 0) {
            editing = 1;
            continue;
        }
        if (entered) {
            // The form closes right after sending; the answer arrives later, on the panel.
            OnlineLogIn(fields[0], fields[1], registering);
            break;
        }
    }
    while (KeyHeld(KeyEscape) || KeyHeld(KeyEnter)) WaitAndTakeInput(1);
    // The wait for Enter and Escape to be released comes first, then queued input is dropped, so
    // neither key reaches the screen below.
    ClearInput();
}

}  // namespace fw

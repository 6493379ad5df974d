/*
 * Keeps the drawing state every screen shares in the global Draw, and adds helpers on top of the
 * drawing layer. BeginFrame zeroes the per-kind sprite counts, and each budgeted image then takes
 * one from its kind's DrawLimit, so a kind stops drawing once its limit is reached. Colour, scale,
 * blend and font calls are wrapped with clamping or fallbacks, and DrawGlowImage saves the scale,
 * alpha and blend and restores them afterwards. The backdrop eases its tint toward a target each
 * frame and draws it as turned bands. TextFlow keeps a running shift and bottom across calls, so a
 * line pushed down carries every later line with it.
 */
#include "engine/draw.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/assets.h"
#include "engine/blend_kind.h"
#include "engine/display.h"
#include "engine/frame.h"
#include "engine/settings_menu.h"

namespace fw {

DrawHelperState Draw;

namespace {

// Only kinds 1 to 10 are zeroed each frame; any other kind keeps counting from frame to frame.
constexpr int FirstClearedKind = 1;
constexpr int LastClearedKind = 10;

bool ValidKind(int kind) {
    // Both arrays hold 20 entries, so a kind that passes this check is also a valid DrawnCount
    // index.
    return kind >= 0 && kind < static_cast<int>(Draw.DrawLimit.size());
}

// Counts one sprite of the kind against its budget; false when the budget is used up.
bool TakeFromBudget(int kind) {
    // DrawLimit starts all zero, so a kind draws nothing until its limit is set.
    if (!ValidKind(kind) || Draw.DrawnCount[kind] >= Draw.DrawLimit[kind]) return false;
    Draw.DrawnCount[kind] += 1;
    return true;
}

// A long thin band at 45 degrees has the whole screen as its bounding box, and a software
// rasteriser walks every pixel of that box for each band. Short overlapping pieces of the same band
// keep the boxes small, and pieces wholly off screen are left out; the picture is the same.
constexpr float BandAngle = -45;
constexpr float BandPiece = 48;

struct Bounds {
    float minX, maxX, minY, maxY;
};

// Turns the rectangle's corners about (x, y) by cos c and sin s; (x, y) is the unturned corner,
// which is why the box starts there. For example, with w 48 and c = -s ≈ 0.707, the corner (w, 0)
// lands at about (x+33.9, y-33.9).
Bounds TurnedRectBounds(float x, float y, float w, float h, float c, float s) {
    Bounds box{x, x, y, y};
    for (auto [px, py] : {std::pair{w, 0.0f}, {0.0f, h}, {w, h}}) {
        const float rx = x + px * c - py * s;
        const float ry = y + px * s + py * c;
        box = {std::min(box.minX, rx), std::max(box.maxX, rx), std::min(box.minY, ry),
               std::max(box.maxY, ry)};
    }
    return box;
}

void DrawBand(float x, float y, float length, float thickness) {
    // At -45 degrees, s is negative, so each step along the band moves right and up the screen.
    const float c = std::cos(BandAngle * std::numbers::pi_v<float> / 180);
    const float s = std::sin(BandAngle * std::numbers::pi_v<float> / 180);
    const float right = static_cast<float>(Display.LogicalWidth);
    const float bottom = static_cast<float>(Display.LogicalHeight);
    // A 1280-wide screen gives a length of 3080: pieces start at 0, 48, …, 3072, which is 65 of
    // them, and the last one is 8 long.
    for (float along = 0; along < length; along += BandPiece) {
        const float px = x + along * c;
        const float py = y + along * s;
        // One unit of overlap hides the seam between pieces.
        const float piece = std::min(BandPiece + 1, length - along);
        const Bounds box = TurnedRectBounds(px, py, piece, thickness, c, s);
        // A piece is drawn unless its box lies wholly beyond one edge of the logical screen.
        if (box.maxX < 0 || box.minX > right || box.maxY < 0 || box.minY > bottom) continue;
        DrawRect(px, py, piece, thickness);
    }
}

float EaseToward(float c, float target) {
    // Closes a sixteenth of the gap each call; from 0 toward 1 that gives 0.0625, then about
    // 0.121.
    c = c - (c - target) / 16;
    // Snaps to the target once close, so the value settles instead of approaching forever.
    if (std::fabs(c - target) < 0.005f) c = target;
    return c;
}

}  // namespace

void BeginFrame(int clear) {
    if (clear == 1) Cls();
    for (int k = FirstClearedKind; k <= LastClearedKind; ++k) Draw.DrawnCount[k] = 0;
}

void ResetDrawState() {
    SetDrawRotation(0);
    SetDrawScale(1, 1);
    SetColor(255, 255, 255);
    SetAlpha(1);
    SetBlendKind(1);
}

void DrawBackdrop() {
    ResetDrawState();
    RGB& colour = Draw.BackdropColour;
    const RGB& target = Draw.BackdropTarget;
    colour.r = EaseToward(colour.r, target.r);
    colour.g = EaseToward(colour.g, target.g);
    colour.b = EaseToward(colour.b, target.b);

    // The first band gets level 26. Rows step by 10 but are placed at 3*y, so 30-thick bands lie
    // edge to edge. A 720-high screen draws 73 of them, up to level 98.
    float level = 25;
    // DrawRect draws turned by this rotation, and DrawBand's bounds assume the same angle.
    SetDrawRotation(BandAngle);
    for (int y = 0; y <= Display.LogicalHeight; y += 10) {
        level += 1;
        ApplyColour(level * colour.r, level * colour.g, level * colour.b);
        DrawBand(-100, 3.0f * y, static_cast<float>(Display.LogicalWidth + 1800), 30);
    }
    ResetDrawState();
}

void SetBlendKind(int kind) {
    switch (kind) {
        case 0: SetBlend(SolidBlend); break;
        case 1: SetBlend(AlphaBlend); break;
        case 2: SetBlend(ShadeBlend); break;
        case 3: SetBlend(LightBlend); break;
        // An unknown kind leaves the current blend as it is.
        default: break;
    }
}

void ApplyColour(float r, float g, float b, std::optional<float> alpha) {
    SetColor(static_cast<int>(Clamp(r, 0, 255)), static_cast<int>(Clamp(g, 0, 255)),
             static_cast<int>(Clamp(b, 0, 255)));
    if (alpha) SetAlpha(Clamp(*alpha, 0, 1));
}

void ApplyScale(float sx, std::optional<float> sy) {
    SetDrawScale(sx, sy.value_or(sx));
}

void ApplyRotation(float degrees) {
    SetDrawRotation(degrees);
}

// Written so that a NaN comes out as lo: the colour setters truncate the result to an integer.
float Clamp(float v, float lo, float hi) {
    return std::max(lo, std::min(v, hi));
}

void DrawAlignedText(int x, int y, const std::string& text, TextAlign halign, TextAlign valign) {
    DrawTextAt(text, static_cast<float>(x), static_cast<float>(y), halign, valign);
}

void DrawBudgetedImage(const Image& image, float x, float y, int frame, int kind) {
    // On a skipped cycle, nothing is drawn and no budget is taken.
    if (!PresentingCycle()) return;
    const DrawScale scale = GetDrawScale();
    if (!TakeFromBudget(kind)) return;
    DrawImageAt(image, x + ImageWidthOf(image) * scale.x / 2, y + ImageHeightOf(image) * scale.y / 2,
                frame);
}

void DrawGlowImage(const Image& image, float x, float y, int frame, const Image& glowImage,
                   float glowScale, float glowAlpha) {
    if (!PresentingCycle()) return;
    const DrawScale scale = GetDrawScale();
    const float alpha = GetAlpha();
    const BlendMode blend = GetBlend();
    const float cx = x + ImageWidthOf(image) * scale.x / 2;
    const float cy = y + ImageHeightOf(image) * scale.y / 2;

    // Each image is counted against its own budget, so the glow can still appear when the main
    // image is over budget.
    if (TakeFromBudget(MainSprites)) DrawImageAt(image, cx, cy, frame);

    SetDrawScale(scale.x * glowScale, scale.y * glowScale);
    SetAlpha(alpha * glowAlpha);
    SetBlendKind(3);
    if (TakeFromBudget(GlowSprites)) DrawImageAt(glowImage, cx, cy, frame);

    SetDrawScale(scale.x, scale.y);
    SetAlpha(alpha);
    SetBlend(blend);
}

void UseFont(FontFace family, int step) {
    if (family < MainFace || family > DisplayFace) family = MainFace;
    if (step < 0 || step > 8) step = 0;
    // The grid has rows of 10 per family, so family 2 at step 5 reads slot 15. Out-of-range values
    // fall back to MainFace and step 0.
    SetTextFont(Assets.FontGrid[(family - 1) * 10 + step]);
}

int CursorInside(float x, float y, float w, float h) {
    // The pointer on the settings panel is over nothing of the screen behind it.
    if (Panel.OwnsPointer == 1 && Panel.Stepping == 0) return 0;
    const float cx = static_cast<float>(Frame.CursorX);
    const float cy = static_cast<float>(Frame.CursorY);
    // The comparisons are strict, so a pointer exactly on an edge counts as outside.
    return (x < cx && cx < x + w && y < cy && cy < y + h) ? 1 : 0;
}

bool ScreenButtonHeld(int button) {
    if (Panel.OwnsPointer == 1 && Panel.Stepping == 0) return false;
    return ButtonHeld(button);
}

// Widths are sums of advances, so a text is measured once, a character at a time.
std::string CutToWidth(const std::string& text, int width) {
    if (TextWidthOf(text) <= width) return text;
    const std::string ellipsis = "...";
    // When width is smaller than the ellipsis, room goes negative, and the loop stops at the first
    // character, giving "..." alone.
    const int room = width - TextWidthOf(ellipsis);
    size_t kept = 0;
    // With room 20 and characters 8 wide, used runs 8, 16, 24, so it stops with kept at 2 and
    // returns "ab...".
    for (int used = 0; kept < text.size(); ++kept) {
        used += TextWidthOf(text.substr(kept, 1));
        if (used > room) break;
    }
    return text.substr(0, kept) + ellipsis;
}

std::string TailToWidth(const std::string& text, int width) {
    size_t start = text.size();
    // Walks back from the end: with width 20 and characters 8 wide, the third character from the
    // end overflows and the last two are kept. Empty text gives an empty result.
    for (int used = 0; start > 0; --start) {
        used += TextWidthOf(text.substr(start - 1, 1));
        if (used > width) break;
    }
    return text.substr(start);
}

TextInkBox LineInk() {
    std::string printable;
    // ' ' to '~' covers all 95 printable ASCII characters.
    for (char c = ' '; c <= '~'; ++c) printable += c;
    return TextInkOf(printable);
}

TextInkBox ScaledInk(const TextInkBox& ink, float scale) {
    auto down = [&](int v) { return static_cast<int>(std::floor(static_cast<float>(v) * scale)); };
    auto up = [&](int v) { return static_cast<int>(std::ceil(static_cast<float>(v) * scale)); };
    // Rounding left and top down and right and bottom up never shrinks the box. A top of -3 at
    // scale 1.5 becomes -5, and a bottom of 12 becomes 18.
    return TextInkBox{down(ink.left), down(ink.top), up(ink.right), up(ink.bottom)};
}

int TextFlow::PlaceInk(int top, const TextInkBox& ink) {
    // Empty ink still follows the shift from earlier lines.
    if (ink.bottom <= ink.top) return top + shift;
    // One clear unit below the ink: lines whose ink touches read as one.
    return Place(top + ink.top, ink.bottom - ink.top + 1) - ink.top;
}

int TextFlow::PlaceLine(int top, float scale) {
    return PlaceInk(top, ScaledInk(LineInk(), scale));
}

int TextFlow::Place(int top, int height) {
    // The first call sees bottom at INT32_MIN, so it never moves.
    int placed = top + shift;
    if (placed < bottom) {
        shift += bottom - placed;
        placed = bottom;
    }
    bottom = placed + height;
    return placed;
}

}  // namespace fw

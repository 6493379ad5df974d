// Drawing helpers every screen uses on top of the drawing layer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "engine/assets.h"

namespace fw {

enum SpriteKind { MainSprites = 1, GlowSprites = 2, Particles = 3 };

struct RGB {
    float r = 0;
    float g = 0;
    float b = 0;
};

struct DrawHelperState {
    std::array<int32_t, 20> DrawnCount{};
    std::array<int32_t, 20> DrawLimit{};
    // The backdrop's tint, not a colour: each channel times a band's brightness (26 at the top, one
    // more every 10 units down) is that band's channel, clamped to 0-255. The colour eases a
    // sixteenth of the way toward the target each frame.
    RGB BackdropColour{0.2f, 0.0f, 1.0f};
    RGB BackdropTarget{0.2f, 0.0f, 1.0f};
};
extern DrawHelperState Draw;

void BeginFrame(int clear);
void ResetDrawState();
void DrawBackdrop();
// r, g, b 0-255 and alpha 0-1, as SetColor and SetAlpha take them (the fractions cut off); alpha
// left as it is when omitted. Beyond those, clamped.
void ApplyColour(float r, float g, float b, std::optional<float> alpha = std::nullopt);
void ApplyScale(float sx, std::optional<float> sy = std::nullopt);
void ApplyRotation(float degrees);
float Clamp(float v, float lo, float hi);
// The text's top-left at (x, y), or the point its alignment names, as DrawTextAt aligns; a turned
// text turns about the point it is aligned by, so centred text turns about its own centre.
void DrawAlignedText(int x, int y, const std::string& text, TextAlign halign, TextAlign valign);
// The scaled image's top-left corner at (x, y) for an image whose handle is its centre (every image
// made once the game has started is; DrawImageAt places by the handle); counted against kind's
// budget.
void DrawBudgetedImage(const Image& image, float x, float y, int frame, int kind);
// The image placed as DrawBudgetedImage places it, by its top-left corner, and over it glowImage
// about the same centre, glowScale times as large, glowAlpha times as opaque, in the light blend.
void DrawGlowImage(const Image& image, float x, float y, int frame, const Image& glowImage,
                   float glowScale, float glowAlpha);
void UseFont(FontFace family, int step);
// 1 when the pointer is strictly inside the w x h box whose top-left corner is (x, y).
int CursorInside(float x, float y, float w, float h);
// ButtonHeld as a screen sees it: never while the settings panel owns the pointer.
bool ScreenButtonHeld(int button);

// In the current font: the text, or as much of its start as fits `width` followed by "...".
std::string CutToWidth(const std::string& text, int width);
// In the current font: the longest end of the text that fits `width`.
std::string TailToWidth(const std::string& text, int width);

// Where the ink of any line of the current font may lie, from the line's top: the ink of every
// printable ASCII character. A layout spaced by it does not move when its texts change.
TextInkBox LineInk();
// The ink box scaled about the line's top-left, widened to whole units.
TextInkBox ScaledInk(const TextInkBox& ink, float scale);

// Lines set down a column at their nominal places, until one would reach into the line before it:
// then it, and every line after it, moves down by as much. Tops and heights in logical units.
struct TextFlow {
    int shift = 0;  // how far the lines so far were moved down
    int bottom = INT32_MIN;
    // The top of a box nominally at `top`, `height` high.
    int Place(int top, int height);
    // The top of a line of text nominally at `top` whose ink lies at `ink` from it: its ink stays a
    // unit clear of what is above, however its box overlaps. Empty ink takes no room.
    int PlaceInk(int top, const TextInkBox& ink);
    // A line of the current font at `scale`, by LineInk.
    int PlaceLine(int top, float scale = 1);
};

}  // namespace fw

// Drawing helpers every screen uses on top of the drawing layer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "../platform/platform.h"
#include "assets.h"

enum SpriteKind { MainSprites = 1, GlowSprites = 2, Particles = 3 };

struct RGB {
    float r = 0;
    float g = 0;
    float b = 0;
};

struct DrawHelperState {
    std::array<int32_t, 20> DrawnCount{};
    std::array<int32_t, 20> DrawLimit{};
    RGB BackdropColour{0.2f, 0.0f, 1.0f};
    RGB BackdropTarget{0.2f, 0.0f, 1.0f};
};
extern DrawHelperState Draw;

void BeginFrame(int clear);
void ResetDrawState();
void DrawBackdrop();
void SetBlendKind(int kind);  // 0 solid, 1 alpha, 2 shade, 3 light
void ApplyColour(float r, float g, float b, std::optional<float> alpha = std::nullopt);
void ApplyScale(float sx, std::optional<float> sy = std::nullopt);
void ApplyRotation(float degrees);
float Clamp(float v, float lo, float hi);
// Aligned as DrawTextAt aligns; a turned text turns about the point it is aligned by, so centred
// text turns about its own centre.
void DrawAlignedText(int x, int y, const std::string& text, TextAlign halign, TextAlign valign);
void DrawBudgetedImage(const Image& image, float x, float y, int frame, int kind);
void DrawGlowImage(const Image& image, float x, float y, int frame, const Image& glowImage,
                   float glowScale, float glowAlpha);
void UseFont(FontFace family, int step);
int CursorInside(float x, float y, float w, float h);
// ButtonHeld as a screen sees it: never while the settings panel owns the pointer.
bool ScreenButtonHeld(int button);

// In the current font: the text, or as much of its start as fits `width` followed by "...".
std::string CutToWidth(const std::string& text, int width);
// In the current font: the longest end of the text that fits `width`.
std::string TailToWidth(const std::string& text, int width);

// Lines set down a column at their nominal places, until one would overlap the line before it:
// then it, and every line after it, moves down by as much. Tops and heights in logical units.
struct TextFlow {
    int shift = 0;  // how far the lines so far were moved down
    int bottom = INT32_MIN;
    // The top of a line nominally at `top`, `height` high.
    int Place(int top, int height);
};

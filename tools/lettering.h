// Capital letters drawn as thick round-ended strokes into a distance field, for the logos.
#pragma once

#include <string>
#include <vector>

#include "tools/canvas.h"

// Glyphs are designed on a grid where the capital height is 10 units.
inline constexpr float CapUnits = 10;

struct GlyphPose {
    char c = ' ';
    float x = 0;         // left edge of the glyph's strokes, pixels
    float baseline = 0;  // pixels
    float size = 1;      // pixels per unit
    float angle = 0;     // degrees, turned about the glyph's middle
};

// Width of the glyph's strokes in units (0 for a single upright stroke or an unknown character).
float GlyphWidth(char c);

// Places the letters on one baseline from x, with gap units between strokes of neighbours;
// the gap leaves room for a stroke of the given thickness (pixels).
std::vector<GlyphPose> LayOutLine(const std::string& text, float x, float baseline, float size,
                                  float thickness, float gap);
float LineWidth(const std::string& text, float size, float thickness, float gap);

void StrokeGlyphs(Field& field, const std::vector<GlyphPose>& glyphs, float thickness, float reach);

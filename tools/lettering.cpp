/*
 * Draws capital letters as round-ended strokes in a distance field. Each glyph is a path string on
 * a grid ten units tall, which TraceGlyph turns into polylines. LayOutLine advances a pen along a
 * baseline, LineWidth measures a line laid out at the origin, and StrokeGlyphs scales, turns and
 * adds every segment as a capsule. Characters missing from the table, lower case included, are not
 * drawn and advance the pen like a space.
 */
#include "tools/lettering.h"

#include <array>
#include <cmath>
#include <numbers>
#include <sstream>

namespace {

// A glyph is a little path: "M x y" starts a stroke, "L x y" draws a line on from the last point,
// "E cx cy rx ry a0 a1" continues along an elliptic arc from angle a0 to a1 (degrees, y down).
struct GlyphShape {
    char c;
    float width;
    const char* path;
};

// Angles run with y down, so 0 degrees points right and 90 points down. A width of 0 marks glyphs
// that are one upright stroke at x 0.
constexpr std::array<GlyphShape, 28> GlyphShapes{{
    {'A', 7.0f, "M0 10 L3.5 0 L7 10 M1.6 6.6 L5.4 6.6"},
    {'B', 5.7f, "M0 5 L3 5 E3 2.5 2.5 2.5 90 -90 L0 0 L0 10 L3.2 10 E3.2 7.5 2.5 2.5 90 -90 L0 5"},
    {'C', 5.9f, "E3.6 5 3.6 5 -50 -310"},
    {'D', 5.8f, "M0 0 L0 10 L1.6 10 E1.6 5 4.2 5 90 -90 L0 0"},
    {'E', 5.2f, "M5.2 0 L0 0 L0 10 L5.2 10 M0 5 L4.2 5"},
    {'F', 5.2f, "M5.2 0 L0 0 L0 10 M0 5 L4.2 5"},
    {'G', 7.6f, "E3.8 5 3.8 5 -45 -360 L4.4 5"},
    {'H', 6.0f, "M0 0 L0 10 M6 0 L6 10 M0 5 L6 5"},
    {'I', 0.0f, "M0 0 L0 10"},
    {'J', 4.6f, "M4.6 0 L4.6 7.4 E2.3 7.4 2.3 2.6 0 180"},
    {'K', 5.8f, "M0 0 L0 10 M5.6 0 L0 6.2 M2.1 4.4 L5.8 10"},
    {'L', 5.0f, "M0 0 L0 10 L5 10"},
    {'M', 8.0f, "M0 10 L0 0 L4 6.5 L8 0 L8 10"},
    {'N', 6.2f, "M0 10 L0 0 L6.2 10 L6.2 0"},
    {'O', 8.0f, "E4 5 4 5 0 360"},
    {'P', 5.7f, "M0 10 L0 0 L2.8 0 E2.8 2.9 2.9 2.9 -90 90 L0 5.8"},
    {'Q', 8.0f, "E4 5 4 5 0 360 M5 7 L8 10.5"},
    {'R', 5.8f, "M0 10 L0 0 L2.8 0 E2.8 2.9 2.9 2.9 -90 90 L0 5.8 M2.6 5.8 L5.8 10"},
    {'S', 6.2f, "E2.9 2.6 2.9 2.6 -15 -270 E3.1 7.4 3.1 2.6 -90 165"},
    {'T', 6.4f, "M0 0 L6.4 0 M3.2 0 L3.2 10"},
    {'U', 6.0f, "M0 0 L0 7 E3 7 3 3 180 0 L6 0"},
    {'V', 6.6f, "M0 0 L3.3 10 L6.6 0"},
    {'W', 9.2f, "M0 0 L2.1 10 L4.6 2.8 L7.1 10 L9.2 0"},
    {'X', 6.0f, "M0 0 L6 10 M6 0 L0 10"},
    {'Y', 6.4f, "M0 0 L3.2 5.2 L6.4 0 M3.2 5.2 L3.2 10"},
    {'Z', 6.0f, "M0 0 L6 0 L0 10 L6 10"},
    {'\'', 0.0f, "M0 -0.6 L0 2.4"},
    {'!', 0.0f, "M0 0 L0 6 M0 10 L0 10"},
}};

constexpr float SpaceUnits = 4;

const GlyphShape* FindGlyph(char c) {
    for (const GlyphShape& g : GlyphShapes) {
        if (g.c == c) return &g;
    }
    return nullptr;
}

using Stroke = std::vector<Point>;

// An L or E with no stroke open starts one, so a path may begin with an arc; an arc after a line
// continues that line's stroke.
std::vector<Stroke> TraceGlyph(const GlyphShape& glyph) {
    std::vector<Stroke> strokes;
    std::istringstream in(glyph.path);
    char op;
    while (in >> op) {
        if (op == 'M' || op == 'L') {
            Point p;
            in >> p.x >> p.y;
            if (op == 'M' || strokes.empty()) strokes.emplace_back();
            strokes.back().push_back(p);
            continue;
        }
        float cx, cy, rx, ry, a0, a1;
        in >> cx >> cy >> rx >> ry >> a0 >> a1;
        if (strokes.empty()) strokes.emplace_back();
        // The arc gets at least 8 segments, otherwise one per 8 degrees: O's full turn gives 45
        // segments and 46 points.
        int steps = std::max(8, static_cast<int>(std::abs(a1 - a0) / 8));
        for (int i = 0; i <= steps; ++i) {
            float a = (a0 + (a1 - a0) * i / steps) * std::numbers::pi_v<float> / 180;
            strokes.back().push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
        }
    }
    return strokes;
}

}  // namespace

float GlyphWidth(char c) {
    const GlyphShape* g = FindGlyph(c);
    return g ? g->width : 0;
}

std::vector<GlyphPose> LayOutLine(const std::string& text, float x, float baseline, float size,
                                  float thickness, float gap) {
    std::vector<GlyphPose> glyphs;
    float pen = x;
    for (char c : text) {
        if (!FindGlyph(c)) {
            pen += SpaceUnits * size;
            continue;
        }
        // Moving in half a thickness keeps the round stroke ends from reaching back past the pen.
        // Example: 'H' at size 2, thickness 4, gap 1 sits at pen + 2 and moves the pen on by 12 +
        // 4 + 2 = 18.
        glyphs.push_back({c, pen + thickness / 2, baseline, size, 0});
        pen += GlyphWidth(c) * size + thickness + gap * size;
    }
    return glyphs;
}

float LineWidth(const std::string& text, float size, float thickness, float gap) {
    // Measures from 0 to the right edge of the last drawn glyph's ink. Leading spaces count, but
    // trailing spaces and the last gap do not. Example: 'I' at thickness 8 gives 4 + 0 + 4 = 8.
    std::vector<GlyphPose> glyphs = LayOutLine(text, 0, 0, size, thickness, gap);
    if (glyphs.empty()) return 0;
    const GlyphPose& last = glyphs.back();
    return last.x + GlyphWidth(last.c) * size + thickness / 2;
}

void StrokeGlyphs(Field& field, const std::vector<GlyphPose>& glyphs, float thickness, float reach) {
    for (const GlyphPose& pose : glyphs) {
        const GlyphShape* glyph = FindGlyph(pose.c);
        if (!glyph) continue;
        float turn = pose.angle * std::numbers::pi_v<float> / 180;
        float cs = std::cos(turn);
        float sn = std::sin(turn);
        float mx = glyph->width / 2;
        float my = CapUnits / 2;
        // Maps a unit point to pixels. It turns the point about the glyph box's middle, then
        // scales so unit y 0 lands on the cap top (baseline minus ten units) and unit y 10 on the
        // baseline.
        auto place = [&](Point u) {
            float ux = u.x - mx;
            float uy = u.y - my;
            return Point{pose.x + (mx + ux * cs - uy * sn) * pose.size,
                         pose.baseline - CapUnits * pose.size + (my + ux * sn + uy * cs) * pose.size};
        };
        for (const Stroke& stroke : TraceGlyph(*glyph)) {
            for (size_t i = 0; i < stroke.size(); ++i) {
                Point a = place(stroke[i]);
                // The last point is paired with itself, giving a disc. A stroke whose points
                // coincide, such as the dot of '!', therefore comes out round.
                Point b = place(stroke[i + 1 < stroke.size() ? i + 1 : i]);
                AddCapsule(field, a, b, thickness / 2, reach);
            }
        }
    }
}

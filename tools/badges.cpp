// Sixteen award badges: a rimmed medal each, in its own colour, with its own emblem. They are shown
// small, so the emblems are bold and the outlines thick.
#include <array>
#include <cmath>
#include <numbers>

#include "tools/assets.h"
#include "tools/lettering.h"

namespace {

// Each badge fills its own 64 by 64 cell; at four cells a row the sixteen badges make a 256 by 256
// sheet.
constexpr int Cell = 64;
// Passed to every shape added here, so each field holds real distances out past the shape's edge
// and layers that widen or soften a shape still find values there instead of the untouched one.
constexpr float Reach = 8;
constexpr float Degrees = std::numbers::pi_v<float> / 180;
const Point Middle{32, 32};

enum Emblem {
    StarEmblem,
    BoltEmblem,
    HeartEmblem,
    CrownEmblem,
    GemEmblem,
    TargetEmblem,
    TickEmblem,
    LetterEmblem,
    FlameEmblem,
    ClockEmblem,
    ArrowEmblem,
    ShieldEmblem,
    BangEmblem,
    MoonEmblem,
    TwinStarEmblem,
    CupEmblem,
};

// The parts that differ between badges: the emblem and the base colours of the face and the
// emblem, from which Shade makes the lighter and darker tones.
struct BadgeLook {
    Emblem emblem;
    Colour face;
    Colour emblemColour;
};

// Badge i goes to column i % 4 and row i / 4, so this order sets each badge's place on the sheet.
const std::array<BadgeLook, 16> Badges{{
    {StarEmblem, Rgb(60, 90, 200), Rgb(255, 220, 80)},
    {BoltEmblem, Rgb(40, 40, 120), Rgb(255, 240, 90)},
    {HeartEmblem, Rgb(250, 200, 220), Rgb(235, 50, 90)},
    {CrownEmblem, Rgb(120, 50, 160), Rgb(255, 210, 70)},
    {GemEmblem, Rgb(30, 80, 110), Rgb(120, 240, 255)},
    {TargetEmblem, Rgb(245, 245, 245), Rgb(230, 50, 50)},
    {TickEmblem, Rgb(40, 150, 80), Rgb(255, 255, 255)},
    {LetterEmblem, Rgb(30, 60, 40), Rgb(100, 255, 100)},
    {FlameEmblem, Rgb(120, 30, 30), Rgb(255, 160, 40)},
    {ClockEmblem, Rgb(240, 230, 200), Rgb(60, 60, 90)},
    {ArrowEmblem, Rgb(20, 120, 160), Rgb(255, 255, 255)},
    {ShieldEmblem, Rgb(90, 90, 110), Rgb(90, 170, 255)},
    {BangEmblem, Rgb(250, 200, 40), Rgb(200, 40, 40)},
    {MoonEmblem, Rgb(30, 30, 80), Rgb(255, 245, 190)},
    {TwinStarEmblem, Rgb(200, 60, 130), Rgb(255, 255, 255)},
    {CupEmblem, Rgb(50, 110, 90), Rgb(255, 200, 60)},
}};

// Gives 2 * points corners, alternating outer and inner radius, each 180 / points degrees on.
// Angle 0 points straight up because y grows downward, and turn rotates clockwise: with 5 points
// the first corner is at (c.x, c.y - outer) and the next, 36 degrees on, sits at the inner radius.
std::vector<Point> Star(Point c, float outer, float inner, int points, float turn = 0) {
    std::vector<Point> corners;
    for (int i = 0; i < points * 2; ++i) {
        float r = i % 2 == 0 ? outer : inner;
        float a = (turn + 180.0f * i / points) * Degrees;
        corners.push_back({c.x + r * std::sin(a), c.y - r * std::cos(a)});
    }
    return corners;
}

// Adds take the union of shapes, but CutDisc removes a disc from everything added before it, so
// the order of calls inside a case matters.
Field EmblemShape(Emblem emblem) {
    Field f = MakeField(Cell, Cell);
    switch (emblem) {
        case StarEmblem:
            AddPolygon(f, Star(Middle, 19, 8, 5), Reach);
            break;
        case BoltEmblem:
            AddPolygon(f, {{36, 12}, {22, 35}, {31, 35}, {27, 52}, {43, 27}, {34, 27}, {38, 12}}, Reach);
            break;
        case HeartEmblem:
            AddDisc(f, {25, 27}, 8, Reach);
            AddDisc(f, {39, 27}, 8, Reach);
            AddPolygon(f, {{17.5f, 29}, {46.5f, 29}, {32, 47}}, Reach);
            break;
        case CrownEmblem:
            AddPolygon(f, {{16, 42}, {16, 22}, {24, 32}, {32, 18}, {40, 32}, {48, 22}, {48, 42}}, Reach);
            AddDisc(f, {16, 21}, 3, Reach);
            AddDisc(f, {32, 17}, 3, Reach);
            AddDisc(f, {48, 21}, 3, Reach);
            break;
        case GemEmblem:
            AddPolygon(f, {{22, 20}, {42, 20}, {50, 29}, {32, 50}, {14, 29}}, Reach);
            break;
        case TargetEmblem:
            // The 18 disc less 13 leaves an outer ring and the 8 disc less 4 an inner one; the dot
            // of 2 comes last so no cut removes it.
            AddDisc(f, Middle, 18, Reach);
            CutDisc(f, Middle, 13);
            AddDisc(f, Middle, 8, Reach);
            CutDisc(f, Middle, 4);
            AddDisc(f, Middle, 2, Reach);
            break;
        case TickEmblem:
            AddCapsule(f, {19, 33}, {28, 42}, 4.5f, Reach);
            AddCapsule(f, {28, 42}, {46, 21}, 4.5f, Reach);
            break;
        case LetterEmblem: {
            float size = 3.0f, thick = 7;
            float w = LineWidth("A", size, thick, 0);
            // The letter starts at 32 minus half its measured width, so it sits centred across the
            // cell.
            StrokeGlyphs(f, LayOutLine("A", 32 - w / 2, 32 + CapUnits * size / 2, size, thick, 0), thick, Reach);
            break;
        }
        case FlameEmblem:
            AddDisc(f, {32, 39}, 10, Reach);
            AddPolygon(f, {{22.5f, 37}, {25, 24}, {30, 28}, {33, 12}, {39, 26}, {42, 22}, {41.5f, 37}}, Reach);
            break;
        case ClockEmblem:
            AddDisc(f, Middle, 18, Reach);
            CutDisc(f, Middle, 14);
            AddCapsule(f, Middle, {32, 21}, 2.5f, Reach);
            AddCapsule(f, Middle, {40, 36}, 2.5f, Reach);
            break;
        case ArrowEmblem:
            AddPolygon(f, {{32, 13}, {48, 31}, {38, 31}, {38, 50}, {26, 50}, {26, 31}, {16, 31}}, Reach);
            break;
        case ShieldEmblem:
            AddPolygon(f, {{17, 16}, {47, 16}, {47, 32}, {32, 50}, {17, 32}}, Reach);
            break;
        case BangEmblem:
            AddCapsule(f, {32, 15}, {32, 36}, 5, Reach);
            AddDisc(f, {32, 47}, 5, Reach);
            break;
        case MoonEmblem:
            // Cutting a disc set up and to the right leaves a crescent along the lower left.
            AddDisc(f, Middle, 18, Reach);
            CutDisc(f, {40, 26}, 15);
            break;
        case TwinStarEmblem:
            AddPolygon(f, Star({25, 28}, 13, 5.5f, 5, -10), Reach);
            AddPolygon(f, Star({42, 40}, 9, 4, 5, 12), Reach);
            break;
        case CupEmblem:
            AddPolygon(f, {{18, 15}, {46, 15}, {44, 28}, {32, 36}, {20, 28}}, Reach);
            AddCapsule(f, {17, 19}, {13, 24}, 2.5f, Reach);
            AddCapsule(f, {47, 19}, {51, 24}, 2.5f, Reach);
            AddRoundBox(f, {29, 34}, {35, 43}, 0, Reach);
            AddRoundBox(f, {21, 43}, {43, 49}, 2, Reach);
            break;
    }
    return f;
}

// Paints into a separate transparent cell and then stamps it, so the layers blend only with each
// other; each call covers the ones before it.
void PaintBadge(Canvas& sheet, int index, const BadgeLook& look) {
    Canvas cell = MakeCanvas(Cell, Cell);
    Field medal = MakeField(Cell, Cell);
    AddDisc(medal, Middle, 26, Reach);
    Field face = MakeField(Cell, Cell);
    AddDisc(face, Middle, 21, Reach);
    const Colour ink = Rgb(16, 14, 26);

    PaintField(cell, medal, {4, 0, 0, 1}, Solid(ink));
    PaintField(cell, medal, {}, VerticalGradient({Rgb(255, 244, 200), Rgb(230, 180, 80), Rgb(160, 100, 40)}, 6, 58));
    PaintBevel(cell, medal, 4, 0.6f);
    // This darker copy of the face colour is painted before the face, so it shows only where its
    // layer reaches past the face, as a rim.
    PaintField(cell, face, {1.5f, 0, 0, 1}, Solid(Shade(look.face, 0.5f)));
    PaintField(cell, face, {}, VerticalGradient({Shade(look.face, 1.25f), look.face, Shade(look.face, 0.75f)}, 11, 53));

    Field emblem = EmblemShape(look.emblem);
    // Shadow, dark outline, then colour: the translucent shadow shows only where the other two
    // leave it uncovered.
    PaintField(cell, emblem, {3, 1, 2, 1}, Solid(Rgb(16, 14, 26, 0.45f)));
    PaintField(cell, emblem, {2.5f, 0, 0, 1}, Solid(ink));
    PaintField(cell, emblem, {}, VerticalGradient({Shade(look.emblemColour, 1.3f), look.emblemColour,
                                                   Shade(look.emblemColour, 0.8f)}, 12, 52));
    PaintBevel(cell, emblem, 3, 0.5f);
    // Comes last, so the highlight along the top of the medal lies over rim, face and emblem
    // alike.
    PaintGlint(cell, medal, 5, 1, Rgb(255, 255, 255, 0.35f));
    // Index 6, for example, lands at x 128, y 64.
    Stamp(sheet, cell, index % 4 * Cell, index / 4 * Cell);
}

}  // namespace

Canvas MakeBadgeSheet() {
    Canvas sheet = MakeCanvas(Cell * 4, Cell * 4);
    for (size_t i = 0; i < Badges.size(); ++i) PaintBadge(sheet, static_cast<int>(i), Badges[i]);
    return sheet;
}

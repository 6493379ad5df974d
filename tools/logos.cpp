// The three logos: the game's title, the framework's mark and the site's name plate.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "tools/assets.h"
#include "tools/lettering.h"

namespace {

constexpr float Degrees = std::numbers::pi_v<float> / 180;

// How far from the shapes the effects below still read the field.
constexpr float EffectReach = 28;

// Takes the per-pixel minimum of two distance fields, which is the union of their shapes. b must
// be at least as large as a; that holds here because every field is made at the canvas size.
Field Union(const Field& a, const Field& b) {
    Field out = a;
    for (size_t i = 0; i < out.d.size(); ++i) out.d[i] = std::min(out.d[i], b.d[i]);
    return out;
}

struct TitleLook {
    float outline = 6;       // dark outline width
    float rim = 3;           // light rim outside the outline
    int shadowX = 7;
    int shadowY = 9;
    Colour outlineColour = Rgb(22, 12, 50);
    Colour rimColour = Rgb(255, 255, 255);
    Colour shadowColour = Rgb(10, 0, 30, 0.55f);
};

// Shadow, rim and outline go round everything at once so touching letters read as one plate.
void PaintPlate(Canvas& canvas, const Field& all, const TitleLook& look) {
    // Drawn back to front: a soft shadow of the widest shape, then the rim colour over that width,
    // then the outline over a narrower one, leaving a ring of rim. With the defaults the rim
    // reaches 9 pixels out and the outline covers 6 of them, so 3 pixels of rim show.
    PaintField(canvas, all, {look.outline + look.rim, look.shadowX, look.shadowY, 6}, Solid(look.shadowColour));
    PaintField(canvas, all, {look.outline + look.rim, 0, 0, 1}, Solid(look.rimColour));
    PaintField(canvas, all, {look.outline, 0, 0, 1}, Solid(look.outlineColour));
}

// The fill goes first so the bevel and glint land on top of it.
void PaintLetters(Canvas& canvas, const Field& field, const Paint& paint, float bevel, int glintDrop) {
    PaintField(canvas, field, {}, paint);
    PaintBevel(canvas, field, bevel, 0.55f);
    PaintGlint(canvas, field, glintDrop, 2, Rgb(255, 255, 255, 0.45f));
}

// Letters that tip to and fro and bob up and down, as the game's name says.
void Wobble(std::vector<GlyphPose>& glyphs, float tilt, float bob) {
    // Even-indexed glyphs turn by -tilt and rise by bob (y runs down); odd ones go the other way.
    // Spaces are not in the list, so the alternation runs on across words. Example: with tilt 8
    // and bob 5, the first glyph turns -8 degrees and sits 5 pixels higher.
    for (size_t i = 0; i < glyphs.size(); ++i) {
        float side = i % 2 == 0 ? -1.0f : 1.0f;
        glyphs[i].angle = side * tilt;
        glyphs[i].baseline += side * bob;
    }
}

std::vector<Point> StarCorners(Point centre, float outer, float inner, int points, float turn,
                               float squash = 1) {
    std::vector<Point> corners;
    // Gives 2 × points corners, alternating outer and inner radius, 180/points degrees apart and
    // measured clockwise from straight up. Squash scales only the vertical. Example: 4 points with
    // turn 0 puts outer corners at the top, right, bottom and left.
    for (int i = 0; i < points * 2; ++i) {
        float r = i % 2 == 0 ? outer : inner;
        float a = (turn + 180.0f * i / points) * Degrees;
        corners.push_back({centre.x + r * std::sin(a), centre.y - r * std::cos(a) * squash});
    }
    return corners;
}

// A toothed wheel: a ring of teeth around a disc with a hole.
void AddCog(Field& field, Point centre, float radius, int teeth, float reach) {
    // The teeth are quads from 0.7 to 1.0 of the radius, tapering from 1.2w to 0.8w either side of
    // their axis. Their bases therefore sit inside the 0.8 disc and join it. For radius 43: the
    // disc is 34.4, teeth run from 30.1 to 43, and w is 6.88.
    AddDisc(field, centre, radius * 0.8f, reach);
    for (int i = 0; i < teeth; ++i) {
        float a = 360.0f * i / teeth * Degrees;
        float ca = std::cos(a), sa = std::sin(a);
        float w = radius * 0.16f;
        std::vector<Point> tooth{
            {centre.x + ca * radius * 0.7f - sa * w * 1.2f, centre.y + sa * radius * 0.7f + ca * w * 1.2f},
            {centre.x + ca * radius - sa * w * 0.8f, centre.y + sa * radius + ca * w * 0.8f},
            {centre.x + ca * radius + sa * w * 0.8f, centre.y + sa * radius - ca * w * 0.8f},
            {centre.x + ca * radius * 0.7f + sa * w * 1.2f, centre.y + sa * radius * 0.7f - ca * w * 1.2f},
        };
        AddPolygon(field, tooth, reach);
    }
}

// The lettering has capitals only.
std::string Capitals(const std::string& text) {
    std::string out = text;
    // Casting to unsigned char keeps toupper defined for bytes above 127.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

Canvas MakeGameLogo(const std::string& line1, const std::string& line2) {
    const float topSize = 7.2f, topThick = 19;
    const float bottomSize = 11.5f, bottomThick = 29;
    const std::string top = Capitals(line1);
    const std::string bottom = Capitals(line2);
    float topWidth = LineWidth(top, topSize, topThick, 1.3f);
    float bottomWidth = LineWidth(bottom, bottomSize, bottomThick, 1.1f);

    // Wide enough for a long title, with the room the plate's rim and shadow need.
    const int width = std::max(780, static_cast<int>(std::ceil(std::max(topWidth, bottomWidth))) + 60);
    const int height = 330;
    Canvas canvas = MakeCanvas(width, height);

    std::vector<GlyphPose> topGlyphs =
        LayOutLine(top, (width - topWidth) / 2, 30 + CapUnits * topSize + topThick / 2, topSize, topThick, 1.3f);
    Wobble(topGlyphs, 8, 5);
    std::vector<GlyphPose> bottomGlyphs = LayOutLine(
        bottom, (width - bottomWidth) / 2, height - 36 - bottomThick / 2, bottomSize, bottomThick, 1.1f);
    Wobble(bottomGlyphs, 4, 3);

    Field topField = MakeField(width, height);
    StrokeGlyphs(topField, topGlyphs, topThick, EffectReach);
    Field bottomField = MakeField(width, height);
    StrokeGlyphs(bottomField, bottomGlyphs, bottomThick, EffectReach);

    // A blast behind the second word.
    Field burst = MakeField(width, height);
    // This is the vertical middle of the bottom line's capitals: 330 - 36 - 14.5 - 57.5 = 222.
    float bottomMiddle = height - 36 - bottomThick / 2 - CapUnits * bottomSize / 2;
    // The star's centre is 20 above that middle, and it reaches 200 × 0.62 = 124 pixels up and
    // down. That is why the gradient below runs from bottomMiddle - 144 to bottomMiddle + 104.
    AddPolygon(burst, StarCorners({width / 2.0f, bottomMiddle - 20}, 200, 130, 16, 6, 0.62f), EffectReach);
    // The burst goes down before the plate and letters so they cover it.
    PaintField(canvas, burst, {3, 0, 0, 1}, Solid(Rgb(22, 12, 50, 0.9f)));
    PaintField(canvas, burst, {},
               VerticalGradient({Rgb(255, 120, 200), Rgb(200, 70, 220), Rgb(120, 50, 200)}, bottomMiddle - 144,
                                bottomMiddle + 104));
    PaintBevel(canvas, burst, 6, 0.4f);

    TitleLook look;
    PaintPlate(canvas, Union(topField, bottomField), look);
    // These bounds mark each line's ink as cap height plus a full stroke, so the gradients span
    // the unwobbled letters exactly.
    float topY0 = 30, topY1 = 30 + CapUnits * topSize + topThick;
    PaintLetters(canvas, topField,
                 VerticalGradient({Rgb(235, 255, 255), Rgb(120, 230, 255), Rgb(40, 150, 255)}, topY0, topY1),
                 topThick * 0.35f, 6);
    float bottomY0 = height - 36 - bottomThick - CapUnits * bottomSize, bottomY1 = height - 36;
    PaintLetters(canvas, bottomField,
                 VerticalGradient({Rgb(255, 250, 150), Rgb(255, 190, 50), Rgb(255, 90, 40), Rgb(215, 30, 70)},
                                  bottomY0, bottomY1),
                 bottomThick * 0.35f, 9);

    // Sparks around the blast, laid out for the narrowest logo and kept about its middle.
    const Point sparks[] = {{70, 200}, {712, 190}, {40, 90}, {742, 70}, {120, 300}, {660, 305}};
    // Example: a 900-pixel canvas shifts every spark 60 pixels right.
    const float sparkShift = (width - 780) / 2.0f;
    for (size_t i = 0; i < std::size(sparks); ++i) {
        // A fresh field per spark means each pass outlines and fills only that spark; sparks come
        // last and sit over everything.
        Field spark = MakeField(width, height);
        float r = i < 2 ? 20.0f : 13.0f;
        const Point at{sparks[i].x + sparkShift, sparks[i].y};
        AddPolygon(spark, StarCorners(at, r, r * 0.38f, 4, 10.0f * i), EffectReach);
        PaintField(canvas, spark, {3, 0, 0, 1}, Solid(look.outlineColour));
        PaintField(canvas, spark, {}, Solid(Rgb(255, 250, 200)));
    }
    return canvas;
}

Canvas MakeFrameworkLogo() {
    const float smallSize = 1.9f, smallThick = 5.5f;
    const float bigSize = 2.8f, bigThick = 7.5f;
    const float textX = 104;
    const int width = static_cast<int>(textX + LineWidth("FRIBBLEWORKS", bigSize, bigThick, 1.0f)) + 14;
    const int height = 110;
    Canvas canvas = MakeCanvas(width, height);

    // The maker's mark: a cog with a Q at its hub.
    Field cog = MakeField(width, height);
    Point hub{52, 55};
    AddCog(cog, hub, 43, 10, EffectReach);
    // The cut leaves a ring from 23 to 34.4 pixels around the hub for the Q to sit in.
    CutDisc(cog, hub, 23);
    Field letter = MakeField(width, height);
    const float qSize = 2.7f, qThick = 8;
    float qWidth = LineWidth("Q", qSize, qThick, 0);
    // LineWidth includes both half strokes, so starting half of it left of the hub centres the ink
    // there. Putting the baseline half a cap height below hub.y puts the cap's middle on hub.y.
    StrokeGlyphs(letter, LayOutLine("Q", hub.x - qWidth / 2, hub.y + CapUnits * qSize / 2, qSize, qThick, 0), qThick,
                 EffectReach);

    Field words = MakeField(width, height);
    StrokeGlyphs(words, LayOutLine("QUILLON'S", textX, 20 + CapUnits * smallSize + smallThick / 2, smallSize, smallThick, 1.6f),
                 smallThick, EffectReach);
    Field name = MakeField(width, height);
    StrokeGlyphs(name, LayOutLine("FRIBBLEWORKS", textX, 86, bigSize, bigThick, 1.0f), bigThick, EffectReach);

    TitleLook look;
    look.outline = 3.5f;
    look.rim = 2;
    look.shadowX = 3;
    look.shadowY = 4;
    look.outlineColour = Rgb(18, 20, 34);
    look.rimColour = Rgb(220, 230, 255);
    // One plate goes round the mark and the words together; each part is then painted with its own
    // fill.
    PaintPlate(canvas, Union(Union(cog, letter), Union(words, name)), look);
    PaintLetters(canvas, cog, VerticalGradient({Rgb(255, 224, 120), Rgb(240, 150, 40), Rgb(180, 80, 20)}, 12, 98),
                 7, 4);
    PaintLetters(canvas, letter, VerticalGradient({Rgb(255, 255, 255), Rgb(170, 200, 255)}, 38, 74), 3, 2);
    PaintLetters(canvas, words, Solid(Rgb(255, 200, 110)), 2, 2);
    PaintLetters(canvas, name,
                 VerticalGradient({Rgb(250, 252, 255), Rgb(190, 205, 230), Rgb(120, 140, 190)}, 54, 90), 3, 3);
    return canvas;
}

Canvas MakeSiteLogo() {
    const float size = 4.4f, thick = 11.5f;
    const float textX = 96;
    const int width = static_cast<int>(textX + LineWidth("GRIDWELL", size, thick, 1.1f)) + 14;
    const int height = 96;
    Canvas canvas = MakeCanvas(width, height);

    // The site's mark: a three by three grid of tiles with a lit diagonal.
    Field tiles = MakeField(width, height);
    Field lit = MakeField(width, height);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            Point tl{14.0f + col * 23, 14.0f + row * 23};
            // Tiles step 23 pixels with 20-pixel boxes, leaving 3-pixel gaps from 14 to 80. Both
            // diagonals go to lit, so the four corners and the centre are lit.
            AddRoundBox(row == col || row + col == 2 ? lit : tiles, tl, {tl.x + 20, tl.y + 20}, 5, EffectReach);
        }
    }

    Field words = MakeField(width, height);
    // Half a cap height below 48 puts the capitals' middle at y 48, the middle of the 96-pixel
    // canvas.
    std::vector<GlyphPose> glyphs = LayOutLine("GRIDWELL", textX, 48 + CapUnits * size / 2, size, thick, 1.1f);
    StrokeGlyphs(words, glyphs, thick, EffectReach);

    TitleLook look;
    look.outline = 3.5f;
    look.rim = 2;
    look.shadowX = 3;
    look.shadowY = 4;
    look.outlineColour = Rgb(8, 30, 26);
    look.rimColour = Rgb(210, 255, 235);
    PaintPlate(canvas, Union(Union(tiles, lit), words), look);
    PaintLetters(canvas, tiles, VerticalGradient({Rgb(90, 150, 140), Rgb(40, 90, 90)}, 14, 82), 4, 3);
    PaintLetters(canvas, lit, VerticalGradient({Rgb(210, 255, 170), Rgb(60, 220, 120)}, 14, 82), 4, 3);
    PaintLetters(canvas, words,
                 VerticalGradient({Rgb(230, 255, 220), Rgb(110, 240, 150), Rgb(20, 170, 130)}, 20, 76), 4, 3);
    return canvas;
}

// The game's scenery strip: chunky pixel shapes that the title and play screens blow up about
// twenty-four times, a crisp copy under a smooth one. Empty pixels stay transparent.
#include <cmath>

#include "tools/assets.h"

namespace {

constexpr int Cell = 64;

enum SceneryFrame { FarLayer = 0, NearLayer = 1, GroundLayer = 2 };

// Every shape is hard-edged: a pixel belongs to it when its centre lies inside.
void Fill(Canvas& canvas, int frame, const Field& field, Colour c) {
    for (int y = 0; y < Cell; ++y) {
        for (int x = 0; x < Cell; ++x) {
            if (FieldAt(field, x, y) < 0) SetPixel(canvas, frame * Cell + x, y, c);
        }
    }
}

// The top rows of a shape catch the light (only down to lastRow, for snow on the peaks).
void TopRim(Canvas& canvas, int frame, const Field& field, int depth, Colour c, int lastRow = Cell - 1) {
    for (int y = 0; y <= lastRow; ++y) {
        for (int x = 0; x < Cell; ++x) {
            if (FieldAt(field, x, y) < 0 && FieldAt(field, x, y - depth) >= 0) {
                SetPixel(canvas, frame * Cell + x, y, c);
            }
        }
    }
}

// A ridge line as a filled area from the given heights down to the cell's bottom.
Field Ridge(const std::vector<Point>& heights) {
    std::vector<Point> corners = heights;
    corners.push_back({heights.back().x, Cell + 1.0f});
    corners.push_back({heights.front().x, Cell + 1.0f});
    Field field = MakeField(Cell, Cell);
    AddPolygon(field, corners, 0);
    return field;
}

Field Rolling(float base, const std::vector<Point>& bumps) {
    Field field = MakeField(Cell, Cell);
    AddRoundBox(field, {-4, base}, {Cell + 4.0f, Cell + 4.0f}, 0, 0);
    for (Point b : bumps) AddDisc(field, {b.x, base + b.y}, b.y, 0);
    return field;
}

Field Cloud(Point at, float size) {
    Field field = MakeField(Cell, Cell);
    AddDisc(field, {at.x, at.y}, size, 0);
    AddDisc(field, {at.x - size * 1.1f, at.y + size * 0.35f}, size * 0.7f, 0);
    AddDisc(field, {at.x + size * 1.2f, at.y + size * 0.3f}, size * 0.75f, 0);
    AddRoundBox(field, {at.x - size * 1.8f, at.y + size * 0.3f}, {at.x + size * 1.9f, at.y + size * 1.05f},
                size * 0.35f, 0);
    return field;
}

void PaintFarLayer(Canvas& canvas) {
    // Stars: single pixels that become soft squares when blown up.
    const Point stars[] = {{7, 14}, {19, 19}, {24, 13}, {41, 13}, {50, 18}, {57, 14}, {33, 17},
                           {45, 25}, {56, 27}, {36, 22}, {28, 26}};
    for (size_t i = 0; i < std::size(stars); ++i) {
        Colour c = i % 3 == 0 ? Rgb(255, 250, 200) : Rgb(200, 210, 255);
        SetPixel(canvas, FarLayer * Cell + static_cast<int>(stars[i].x), static_cast<int>(stars[i].y), c);
    }

    // A big moon high on the left, clear of the middle where the play clock stands.
    Field moon = MakeField(Cell, Cell);
    AddDisc(moon, {11, 22}, 5.2f, 0);
    Fill(canvas, FarLayer, moon, Rgb(255, 242, 196));
    TopRim(canvas, FarLayer, moon, 1, Rgb(255, 252, 232));
    Field craters = MakeField(Cell, Cell);
    AddRoundBox(craters, {8, 19}, {11, 21}, 0, 0);
    AddRoundBox(craters, {13, 23}, {15, 25}, 0, 0);
    AddRoundBox(craters, {9, 25}, {10, 26}, 0, 0);
    Fill(canvas, FarLayer, craters, Rgb(234, 212, 160));

    Field cloudA = Cloud({52, 22}, 1.8f);
    Fill(canvas, FarLayer, cloudA, Rgb(120, 100, 190));
    TopRim(canvas, FarLayer, cloudA, 1, Rgb(170, 152, 228));
    Field cloudB = Cloud({27, 29}, 2.2f);
    Fill(canvas, FarLayer, cloudB, Rgb(108, 90, 178));
    TopRim(canvas, FarLayer, cloudB, 1, Rgb(156, 140, 218));

    // Two ranges of mountains, the far one paler, with snow on the peaks of the near one.
    Field back = Ridge({{-1, 40}, {6, 36}, {12, 38}, {20, 33}, {27, 37}, {33, 35}, {40, 39}, {47, 33},
                        {54, 37}, {60, 34}, {65, 37}});
    Fill(canvas, FarLayer, back, Rgb(84, 66, 146));
    TopRim(canvas, FarLayer, back, 1, Rgb(116, 98, 180));
    Field front = Ridge({{-1, 45}, {4, 42}, {10, 45}, {17, 38}, {24, 44}, {30, 42}, {36, 46}, {43, 39},
                         {50, 45}, {56, 42}, {65, 45}});
    Fill(canvas, FarLayer, front, Rgb(62, 46, 116));
    TopRim(canvas, FarLayer, front, 1, Rgb(96, 80, 156));
    TopRim(canvas, FarLayer, front, 2, Rgb(236, 236, 255), 40);
    Field foot = Rolling(48, {{8, 2}, {30, 1.5f}, {52, 2}});
    Fill(canvas, FarLayer, foot, Rgb(44, 34, 88));
    TopRim(canvas, FarLayer, foot, 1, Rgb(66, 54, 118));
}

// A round-topped tree on a short trunk.
void PaintTree(Canvas& canvas, Point at, float size, Colour leaf, Colour light) {
    Field trunk = MakeField(Cell, Cell);
    AddRoundBox(trunk, {at.x - 0.6f, at.y - size * 1.2f}, {at.x + 1.0f, at.y + 1}, 0, 0);
    Fill(canvas, NearLayer, trunk, Rgb(104, 66, 58));
    Field crown = MakeField(Cell, Cell);
    AddDisc(crown, {at.x + 0.2f, at.y - size * 1.6f}, size, 0);
    AddDisc(crown, {at.x - size * 0.55f, at.y - size * 1.2f}, size * 0.65f, 0);
    AddDisc(crown, {at.x + size * 0.75f, at.y - size * 1.15f}, size * 0.6f, 0);
    Fill(canvas, NearLayer, crown, leaf);
    TopRim(canvas, NearLayer, crown, 1, light);
}

// A stack of toy blocks leaning over: the tippy tower.
void PaintTower(Canvas& canvas, Point base) {
    const Colour faces[] = {Rgb(236, 88, 120), Rgb(252, 204, 80), Rgb(96, 176, 244), Rgb(150, 226, 110)};
    float x = base.x;
    float y = base.y;
    for (const Colour& face : faces) {
        Field block = MakeField(Cell, Cell);
        AddRoundBox(block, {x - 2.5f, y - 3}, {x + 2.5f, y}, 0.5f, 0);
        Fill(canvas, NearLayer, block, Shade(face, 0.7f));
        Field lit = MakeField(Cell, Cell);
        AddRoundBox(lit, {x - 2.5f, y - 3}, {x + 1.5f, y - 1}, 0.5f, 0);
        Fill(canvas, NearLayer, lit, face);
        TopRim(canvas, NearLayer, lit, 1, Shade(face, 1.35f));
        y -= 3;
        x += 1;
    }
}

void PaintNearLayer(Canvas& canvas) {
    // Two low hills at the sides, so the middle of the screen stays open for play.
    Field left = MakeField(Cell, Cell);
    AddEllipse(left, {10, 48}, 9, 8, 0);
    AddEllipse(left, {20, 50}, 5.5f, 4.5f, 0);
    AddRoundBox(left, {-4, 52}, {25, Cell + 4.0f}, 0, 0);
    Field right = MakeField(Cell, Cell);
    AddEllipse(right, {54, 48}, 10, 7, 0);
    AddEllipse(right, {44, 50}, 5, 4, 0);
    AddRoundBox(right, {40, 52}, {Cell + 4.0f, Cell + 4.0f}, 0, 0);

    const Colour hill = Rgb(28, 84, 100);
    const Colour hillTop = Rgb(58, 138, 146);
    Fill(canvas, NearLayer, left, hill);
    TopRim(canvas, NearLayer, left, 1, hillTop);
    Fill(canvas, NearLayer, right, hill);
    TopRim(canvas, NearLayer, right, 1, hillTop);

    PaintTower(canvas, {10, 41});
    PaintTree(canvas, {18, 46.5f}, 1.7f, Rgb(40, 128, 96), Rgb(92, 190, 128));
    PaintTree(canvas, {52, 42}, 2.6f, Rgb(52, 150, 98), Rgb(110, 212, 140));
    PaintTree(canvas, {58, 43}, 1.9f, Rgb(40, 128, 96), Rgb(92, 190, 128));

    // A few flowers on the slopes.
    const Point flowers[] = {{5, 43}, {15, 43}, {22, 47}, {47, 45}, {56, 43}, {42, 48}};
    for (size_t i = 0; i < std::size(flowers); ++i) {
        Colour c = i % 2 == 0 ? Rgb(255, 226, 110) : Rgb(255, 140, 190);
        SetPixel(canvas, NearLayer * Cell + static_cast<int>(flowers[i].x), static_cast<int>(flowers[i].y), c);
    }
}

void PaintGround(Canvas& canvas) {
    Field soil = MakeField(Cell, Cell);
    AddRoundBox(soil, {-4, 51}, {Cell + 4.0f, Cell + 4.0f}, 0, 0);
    Fill(canvas, GroundLayer, soil, Rgb(66, 44, 78));

    // Bands of darker earth and pebbles, laid out by a fixed rule.
    for (int y = 54; y < Cell; ++y) {
        for (int x = 0; x < Cell; ++x) {
            int h = (x * 37 + y * 91 + x * y * 7) % 23;
            if (h == 0) SetPixel(canvas, GroundLayer * Cell + x, y, Rgb(98, 70, 108));
            if (h == 11 && y > 56) SetPixel(canvas, GroundLayer * Cell + x, y, Rgb(50, 32, 62));
        }
    }

    Field grass = MakeField(Cell, Cell);
    AddRoundBox(grass, {-4, 49}, {Cell + 4.0f, 53}, 0, 0);
    for (int x = 2; x < Cell; x += 9) AddEllipse(grass, {x + 0.5f, 49.5f}, 3.2f, 1.2f, 0);
    Fill(canvas, GroundLayer, grass, Rgb(40, 118, 94));
    TopRim(canvas, GroundLayer, grass, 1, Rgb(84, 176, 126));
    Field edge = MakeField(Cell, Cell);
    AddRoundBox(edge, {-4, 53}, {Cell + 4.0f, 54}, 0, 0);
    Fill(canvas, GroundLayer, edge, Rgb(30, 84, 72));
}

}  // namespace

Canvas MakeSceneryStrip() {
    Canvas canvas = MakeCanvas(Cell * 4, Cell);
    PaintFarLayer(canvas);
    PaintNearLayer(canvas);
    PaintGround(canvas);
    return canvas;
}

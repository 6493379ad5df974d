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

// The top rows of a shape catch the light.
void TopRim(Canvas& canvas, int frame, const Field& field, int depth, Colour c) {
    for (int y = 0; y < Cell; ++y) {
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
    const Point stars[] = {{8, 13}, {22, 15}, {31, 12}, {39, 17}, {49, 13}, {56, 19}, {27, 22},
                           {45, 24}, {6, 27}, {58, 28}, {35, 27}, {16, 31}, {52, 33}};
    for (size_t i = 0; i < std::size(stars); ++i) {
        Colour c = i % 3 == 0 ? Rgb(255, 250, 200) : Rgb(200, 210, 255);
        SetPixel(canvas, FarLayer * Cell + static_cast<int>(stars[i].x), static_cast<int>(stars[i].y), c);
    }

    Field moon = MakeField(Cell, Cell);
    AddDisc(moon, {14, 22}, 5.6f, 0);
    Fill(canvas, FarLayer, moon, Rgb(255, 242, 196));
    Field craters = MakeField(Cell, Cell);
    AddDisc(craters, {12.5f, 20.5f}, 1.6f, 0);
    AddDisc(craters, {16.5f, 24.5f}, 1.2f, 0);
    AddDisc(craters, {16, 19}, 0.8f, 0);
    Fill(canvas, FarLayer, craters, Rgb(232, 212, 160));

    Field cloudA = Cloud({44, 25}, 2.6f);
    Fill(canvas, FarLayer, cloudA, Rgb(150, 130, 205));
    TopRim(canvas, FarLayer, cloudA, 1, Rgb(196, 180, 240));
    Field cloudB = Cloud({27, 31}, 2.0f);
    Fill(canvas, FarLayer, cloudB, Rgb(130, 110, 190));
    TopRim(canvas, FarLayer, cloudB, 1, Rgb(176, 160, 228));

    // Two ranges of mountains, the far one paler, with snow on the peaks of the near one.
    Field back = Ridge({{-1, 40}, {6, 35}, {12, 38}, {20, 31}, {27, 37}, {33, 34}, {40, 39}, {47, 32},
                        {54, 36}, {60, 33}, {65, 37}});
    Fill(canvas, FarLayer, back, Rgb(92, 72, 150));
    TopRim(canvas, FarLayer, back, 1, Rgb(128, 108, 186));
    Field front = Ridge({{-1, 44}, {4, 41}, {10, 45}, {17, 38}, {24, 44}, {30, 42}, {36, 46}, {43, 39},
                         {50, 45}, {56, 41}, {65, 45}});
    Fill(canvas, FarLayer, front, Rgb(64, 48, 118));
    TopRim(canvas, FarLayer, front, 2, Rgb(220, 224, 255));
    TopRim(canvas, FarLayer, front, 1, Rgb(255, 255, 255));
    Field foot = Rolling(49, {{8, 3}, {30, 2}, {52, 3}});
    Fill(canvas, FarLayer, foot, Rgb(46, 36, 92));
    TopRim(canvas, FarLayer, foot, 1, Rgb(70, 58, 124));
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
    const Colour faces[] = {Rgb(236, 88, 120), Rgb(252, 204, 80), Rgb(96, 176, 244), Rgb(150, 226, 110),
                            Rgb(236, 88, 120)};
    float x = base.x;
    float y = base.y;
    for (int i = 0; i < 5; ++i) {
        float w = 5.0f - i * 0.5f;
        Field block = MakeField(Cell, Cell);
        AddRoundBox(block, {x - w / 2, y - 3.6f}, {x + w / 2, y}, 0.6f, 0);
        Fill(canvas, NearLayer, block, faces[i]);
        TopRim(canvas, NearLayer, block, 1, Shade(faces[i], 1.35f));
        y -= 3.6f;
        x -= 0.7f + 0.25f * i;
    }
}

void PaintNearLayer(Canvas& canvas) {
    Field left = MakeField(Cell, Cell);
    AddEllipse(left, {6, 50}, 16, 13, 0);
    AddEllipse(left, {20, 52}, 10, 8, 0);
    Field right = MakeField(Cell, Cell);
    AddEllipse(right, {56, 47}, 15, 13, 0);
    AddEllipse(right, {42, 52}, 9, 7, 0);

    PaintTree(canvas, {8, 40}, 3.4f, Rgb(52, 150, 98), Rgb(110, 212, 140));
    PaintTree(canvas, {17, 45}, 2.4f, Rgb(40, 128, 96), Rgb(92, 190, 128));
    PaintTower(canvas, {54, 37});
    PaintTree(canvas, {45, 46}, 2.2f, Rgb(40, 128, 96), Rgb(92, 190, 128));

    Fill(canvas, NearLayer, left, Rgb(34, 102, 86));
    TopRim(canvas, NearLayer, left, 1, Rgb(74, 156, 116));
    Fill(canvas, NearLayer, right, Rgb(34, 102, 86));
    TopRim(canvas, NearLayer, right, 1, Rgb(74, 156, 116));

    // A few flowers on the slopes.
    const Point flowers[] = {{4, 41}, {12, 43}, {22, 46}, {47, 41}, {60, 36}, {38, 47}};
    for (size_t i = 0; i < std::size(flowers); ++i) {
        Colour c = i % 2 == 0 ? Rgb(255, 226, 110) : Rgb(255, 140, 190);
        SetPixel(canvas, NearLayer * Cell + static_cast<int>(flowers[i].x), static_cast<int>(flowers[i].y), c);
    }
}

void PaintGround(Canvas& canvas) {
    Field soil = MakeField(Cell, Cell);
    AddRoundBox(soil, {-4, 49}, {Cell + 4.0f, Cell + 4.0f}, 0, 0);
    Fill(canvas, GroundLayer, soil, Rgb(66, 44, 78));

    // Bands of darker earth and pebbles, laid out by a fixed rule.
    for (int y = 52; y < Cell; ++y) {
        for (int x = 0; x < Cell; ++x) {
            int h = (x * 37 + y * 91 + x * y * 7) % 23;
            if (h == 0) SetPixel(canvas, GroundLayer * Cell + x, y, Rgb(98, 70, 108));
            if (h == 11 && y > 55) SetPixel(canvas, GroundLayer * Cell + x, y, Rgb(50, 32, 62));
        }
    }

    Field grass = MakeField(Cell, Cell);
    AddRoundBox(grass, {-4, 47}, {Cell + 4.0f, 51}, 0, 0);
    for (int x = 1; x < Cell; x += 5) {
        float tall = 1.5f + static_cast<float>((x * 7) % 3);
        AddPolygon(grass, {{x - 1.5f, 48}, {x + 0.5f, 47 - tall}, {x + 1.5f, 48}}, 0);
    }
    Fill(canvas, GroundLayer, grass, Rgb(48, 140, 104));
    TopRim(canvas, GroundLayer, grass, 1, Rgb(104, 204, 140));
    Field edge = MakeField(Cell, Cell);
    AddRoundBox(edge, {-4, 51}, {Cell + 4.0f, 52}, 0, 0);
    Fill(canvas, GroundLayer, edge, Rgb(36, 98, 80));
}

}  // namespace

Canvas MakeSceneryStrip() {
    Canvas canvas = MakeCanvas(Cell * 4, Cell);
    PaintFarLayer(canvas);
    PaintNearLayer(canvas);
    PaintGround(canvas);
    return canvas;
}

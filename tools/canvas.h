// The generator's drawing surface: straight-alpha float pixels, shapes described by signed
// distance fields (negative inside, in pixels), and the save through the platform's PNG writer.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct Colour {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
};

// 0-255 channels, alpha 0-1.
Colour Rgb(int r, int g, int b, float a = 1);
Colour Mix(Colour from, Colour to, float t);
Colour Shade(Colour c, float factor);  // factor above 1 brightens toward white

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;  // alpha 0 everywhere when made
};

Canvas MakeCanvas(int w, int h);
Colour PixelAt(const Canvas& canvas, int x, int y);
void SetPixel(Canvas& canvas, int x, int y, Colour c);
// Source-over with the colour's own alpha times coverage.
void BlendPixel(Canvas& canvas, int x, int y, Colour c, float coverage);
// Copies src onto dst with its top-left at (x, y), blending.
void Stamp(Canvas& dst, const Canvas& src, int x, int y);

// A distance field sampled at pixel centres; far outside reads as a large positive value.
struct Field {
    int width = 0;
    int height = 0;
    std::vector<float> d;
};

inline constexpr float FarAway = 1e6f;

Field MakeField(int w, int h);
float FieldAt(const Field& field, int x, int y);

struct Point {
    float x = 0;
    float y = 0;
};

// Each adds a shape to the field (union), touching only the pixels within reach of it; reach is
// how far outside the shape the caller will still read distances (outlines, shadows).
void AddCapsule(Field& field, Point a, Point b, float radius, float reach);
void AddDisc(Field& field, Point centre, float radius, float reach);
void AddEllipse(Field& field, Point centre, float rx, float ry, float reach);
void AddRoundBox(Field& field, Point topLeft, Point bottomRight, float radius, float reach);
void AddPolygon(Field& field, const std::vector<Point>& corners, float reach);
// Removes a disc from the field (the field keeps what lies outside it).
void CutDisc(Field& field, Point centre, float radius);

using Paint = std::function<Colour(int x, int y)>;
Paint Solid(Colour c);
// Top-to-bottom gradient through the stops, spread evenly from y0 to y1.
Paint VerticalGradient(const std::vector<Colour>& stops, float y0, float y1);

struct Layer {
    float grow = 0;      // widens the shape by this many pixels
    int dx = 0;          // reads the field shifted, so the layer lands shifted by (dx, dy)
    int dy = 0;
    float softness = 1;  // width of the edge's fade; 0 gives hard pixel edges
};
void PaintField(Canvas& canvas, const Field& field, const Layer& layer, const Paint& paint);
// Lights the shape's rim as if it were a rounded bead lit from the top left.
void PaintBevel(Canvas& canvas, const Field& field, float width, float strength);
// A glint over the upper part of the shape: painted where the shape, moved down by drop pixels,
// would not reach, so every stroke gets a bright cap.
void PaintGlint(Canvas& canvas, const Field& field, int drop, float inset, Colour c);

// Turns each pixel into what the game's loader expects: straight alpha, and pure black only where
// nothing is drawn, since the loader masks pure black.
bool SaveCanvas(const Canvas& canvas, const std::string& path);

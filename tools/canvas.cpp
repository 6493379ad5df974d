/*
 * Draws pictures from signed distance fields: shapes are added to a Field whose values are
 * negative inside, positive outside and FarAway where no shape reached. PaintField turns those
 * distances into anti-aliased coverage and blends a Paint over a Canvas of straight-alpha float
 * colours. PaintBevel and PaintGlint then recolour pixels already painted from the same field,
 * keeping their alpha. A field must be fully built before it is painted, and each later paint lies
 * over the earlier ones. SaveCanvas packs the result into 8-bit ARGB and writes a PNG through the
 * platform layer.
 */
#include "tools/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/platform.h"

using namespace fw;

Colour Rgb(int r, int g, int b, float a) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}

Colour Mix(Colour from, Colour to, float t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
            from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
}

// A factor up to 1 scales the colour down; above 1 it moves toward white by factor - 1, reaching
// full white at 2, so 1.25 is a quarter of the way to white. Alpha is kept in both cases.
Colour Shade(Colour c, float factor) {
    if (factor <= 1) return {c.r * factor, c.g * factor, c.b * factor, c.a};
    Colour white{1, 1, 1, c.a};
    return Mix(c, white, std::min(factor - 1, 1.0f));
}

Canvas MakeCanvas(int w, int h) {
    Canvas canvas;
    canvas.width = w;
    canvas.height = h;
    canvas.pixels.assign(static_cast<size_t>(w) * h, Colour{0, 0, 0, 0});
    return canvas;
}

static bool Inside(const Canvas& canvas, int x, int y) {
    return x >= 0 && y >= 0 && x < canvas.width && y < canvas.height;
}

Colour PixelAt(const Canvas& canvas, int x, int y) {
    if (!Inside(canvas, x, y)) return {0, 0, 0, 0};
    return canvas.pixels[static_cast<size_t>(y) * canvas.width + x];
}

void SetPixel(Canvas& canvas, int x, int y, Colour c) {
    if (!Inside(canvas, x, y)) return;
    canvas.pixels[static_cast<size_t>(y) * canvas.width + x] = c;
}

// Source-over with straight alpha. Over a transparent pixel da is 0, so the colour is copied
// exactly and coverage goes into alpha only; half coverage over an opaque pixel averages the two
// colours. Returning when sa is 0 keeps oa above 0 for the divisions.
void BlendPixel(Canvas& canvas, int x, int y, Colour c, float coverage) {
    if (!Inside(canvas, x, y)) return;
    float sa = std::clamp(c.a * coverage, 0.0f, 1.0f);
    if (sa <= 0) return;
    Colour& d = canvas.pixels[static_cast<size_t>(y) * canvas.width + x];
    float da = d.a * (1 - sa);
    float oa = sa + da;
    d.r = (c.r * sa + d.r * da) / oa;
    d.g = (c.g * sa + d.g * da) / oa;
    d.b = (c.b * sa + d.b * da) / oa;
    d.a = oa;
}

// Changes the colour only, so the edge's coverage stays as the shape made it.
static void TintPixel(Canvas& canvas, int x, int y, Colour c, float t) {
    // Transparent pixels are skipped, so a tint never shows outside a painted shape.
    if (!Inside(canvas, x, y) || t <= 0) return;
    Colour& d = canvas.pixels[static_cast<size_t>(y) * canvas.width + x];
    if (d.a <= 0) return;
    float a = d.a;
    d = Mix(d, c, std::min(t, 1.0f));
    d.a = a;
}

// Composites src over dst with its top-left at (x, y); any part falling outside dst is dropped by
// BlendPixel.
void Stamp(Canvas& dst, const Canvas& src, int x, int y) {
    for (int sy = 0; sy < src.height; ++sy) {
        for (int sx = 0; sx < src.width; ++sx) {
            BlendPixel(dst, x + sx, y + sy, PixelAt(src, sx, sy), 1);
        }
    }
}

Field MakeField(int w, int h) {
    Field field;
    field.width = w;
    field.height = h;
    // FarAway marks pixels no shape has reached; PaintField and every add leave them alone unless
    // a shape's box covers them.
    field.d.assign(static_cast<size_t>(w) * h, FarAway);
    return field;
}

float FieldAt(const Field& field, int x, int y) {
    if (x < 0 || y < 0 || x >= field.width || y >= field.height) return FarAway;
    return field.d[static_cast<size_t>(y) * field.width + x];
}

// Unit vector pointing away from the shape, by central differences.
static void FieldNormal(const Field& field, int x, int y, float& nx, float& ny) {
    float c = FieldAt(field, x, y);
    auto read = [&](int px, int py) {
        float v = FieldAt(field, px, py);
        // A neighbour with no distance counts as one step further out than the centre, so normals
        // at the edge of the filled box still point away from the shape.
        return v >= FarAway ? c + 1 : v;
    };
    nx = read(x + 1, y) - read(x - 1, y);
    ny = read(x, y + 1) - read(x, y - 1);
    float len = std::sqrt(nx * nx + ny * ny);
    // Where the neighbours balance, as at a disc's centre, the normal is zero and PaintBevel
    // leaves the pixel unchanged.
    if (len < 1e-6f) {
        nx = 0;
        ny = 0;
        return;
    }
    nx /= len;
    ny /= len;
}

static float SegmentDistance(Point p, Point a, Point b) {
    float abx = b.x - a.x;
    float aby = b.y - a.y;
    float apx = p.x - a.x;
    float apy = p.y - a.y;
    float len2 = abx * abx + aby * aby;
    // Projects p onto the segment and clamps to its ends; a zero-length segment measures to a
    // alone, which is how AddDisc gets a circle.
    float t = len2 > 0 ? std::clamp((apx * abx + apy * aby) / len2, 0.0f, 1.0f) : 0.0f;
    float dx = apx - abx * t;
    float dy = apy - aby * t;
    return std::sqrt(dx * dx + dy * dy);
}

// Distance to the nearest edge, made negative when a ray toward +x crosses the outline an odd
// number of times. The crossing test only divides when the edge's ends lie on opposite sides of
// p.y, so b.y never equals a.y there. Callers pass at least three corners.
static float PolygonDistance(Point p, const std::vector<Point>& corners) {
    float best = FarAway;
    bool inside = false;
    size_t n = corners.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        Point a = corners[i];
        Point b = corners[j];
        best = std::min(best, SegmentDistance(p, a, b));
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside ? -best : best;
}

// Visits the pixels of the box, clipped to the field, with their centre point.
template <typename Fn>
static void ForBox(Field& field, float x0, float y0, float x1, float y1, Fn fn) {
    // floor and ceil widen the box to whole pixels and the end is inclusive, so 10.3 to 20.7
    // visits pixels 10 to 21.
    int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    int ix1 = std::min(field.width - 1, static_cast<int>(std::ceil(x1)));
    int iy1 = std::min(field.height - 1, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y <= iy1; ++y) {
        for (int x = ix0; x <= ix1; ++x) {
            float& d = field.d[static_cast<size_t>(y) * field.width + x];
            fn(d, Point{x + 0.5f, y + 0.5f});
        }
    }
}

void AddCapsule(Field& field, Point a, Point b, float radius, float reach) {
    // The box reaches radius + reach + 1 past the segment, so distances are exact out to reach
    // beyond the surface; taking the minimum joins this shape to those already added.
    float m = radius + reach + 1;
    ForBox(field, std::min(a.x, b.x) - m, std::min(a.y, b.y) - m, std::max(a.x, b.x) + m,
           std::max(a.y, b.y) + m,
           [&](float& d, Point p) { d = std::min(d, SegmentDistance(p, a, b) - radius); });
}

void AddDisc(Field& field, Point centre, float radius, float reach) {
    AddCapsule(field, centre, centre, radius, reach);
}

void AddEllipse(Field& field, Point centre, float rx, float ry, float reach) {
    float m = reach + 1;
    // Scaling the normalised distance by the smaller radius is exact along the short axis and
    // gives less than the true distance along the long one.
    float k = std::min(rx, ry);
    ForBox(field, centre.x - rx - m, centre.y - ry - m, centre.x + rx + m, centre.y + ry + m,
           [&](float& d, Point p) {
               float ux = (p.x - centre.x) / rx;
               float uy = (p.y - centre.y) / ry;
               d = std::min(d, (std::sqrt(ux * ux + uy * uy) - 1) * k);
           });
}

void AddRoundBox(Field& field, Point topLeft, Point bottomRight, float radius, float reach) {
    float m = reach + 1;
    float cx = (topLeft.x + bottomRight.x) / 2;
    float cy = (topLeft.y + bottomRight.y) / 2;
    // Half-extents shrunk by the radius; the distance to that inner box minus the radius rounds
    // the corners. For (21,43)-(43,49) with radius 2 the centre gives -1 - 2 = -3, half the box's
    // height.
    float hx = (bottomRight.x - topLeft.x) / 2 - radius;
    float hy = (bottomRight.y - topLeft.y) / 2 - radius;
    ForBox(field, topLeft.x - m, topLeft.y - m, bottomRight.x + m, bottomRight.y + m,
           [&](float& d, Point p) {
               float qx = std::abs(p.x - cx) - hx;
               float qy = std::abs(p.y - cy) - hy;
               float ox = std::max(qx, 0.0f);
               float oy = std::max(qy, 0.0f);
               float dist = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f);
               d = std::min(d, dist - radius);
           });
}

void AddPolygon(Field& field, const std::vector<Point>& corners, float reach) {
    if (corners.size() < 3) return;
    float x0 = FarAway, y0 = FarAway, x1 = -FarAway, y1 = -FarAway;
    for (Point c : corners) {
        x0 = std::min(x0, c.x);
        y0 = std::min(y0, c.y);
        x1 = std::max(x1, c.x);
        y1 = std::max(y1, c.y);
    }
    float m = reach + 1;
    ForBox(field, x0 - m, y0 - m, x1 + m, y1 + m,
           [&](float& d, Point p) { d = std::min(d, PolygonDistance(p, corners)); });
}

void CutDisc(Field& field, Point centre, float radius) {
    // Visits the whole field, as the cut applies to every shape added so far; max leaves FarAway
    // pixels as they are and turns the cut area positive, outside the shape.
    ForBox(field, 0, 0, field.width, field.height, [&](float& d, Point p) {
        float dx = p.x - centre.x;
        float dy = p.y - centre.y;
        d = std::max(d, radius - std::sqrt(dx * dx + dy * dy));
    });
}

Paint Solid(Colour c) {
    return [c](int, int) { return c; };
}

Paint VerticalGradient(const std::vector<Colour>& stops, float y0, float y1) {
    return [stops, y0, y1](int, int y) {
        if (stops.size() == 1) return stops[0];
        // Stops are spread evenly from y0 to y1 and sampled at the pixel centre, with rows beyond
        // either end clamped. With three stops over 6 to 58, row 31 gives t = 0.98, nearly all the
        // way from the first stop to the second; the min keeps i valid when t reaches the last
        // stop.
        float t = std::clamp((y + 0.5f - y0) / (y1 - y0), 0.0f, 1.0f) * (stops.size() - 1);
        size_t i = std::min(static_cast<size_t>(t), stops.size() - 2);
        return Mix(stops[i], stops[i + 1], t - i);
    };
}

// d is in pixels and softness is the width of the ramp: with softness 1, coverage runs from 1 at d
// = -0.5 through 0.5 on the edge to 0 at +0.5. A softness of 0 or less gives a hard edge.
static float Coverage(float d, float softness) {
    if (softness <= 0) return d < 0 ? 1.0f : 0.0f;
    return std::clamp(0.5f - d / softness, 0.0f, 1.0f);
}

void PaintField(Canvas& canvas, const Field& field, const Layer& layer, const Paint& paint) {
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            // Reading at x - dx moves the shape by +dx on the canvas, and subtracting grow widens
            // it by that many pixels; beyond the shape's filled box the value is FarAway, so
            // neither can reach further than the reach given when the shape was added.
            float d = FieldAt(field, x - layer.dx, y - layer.dy);
            if (d >= FarAway) continue;
            float cover = Coverage(d - layer.grow, layer.softness);
            if (cover > 0) BlendPixel(canvas, x, y, paint(x, y), cover);
        }
    }
}

void PaintBevel(Canvas& canvas, const Field& field, float width, float strength) {
    // Light from the upper left; (-0.6, -0.8) has length 1, so light is the cosine between it and
    // the normal.
    const float lx = -0.6f;
    const float ly = -0.8f;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            float d = FieldAt(field, x, y);
            if (d >= 0.5f || -d >= width) continue;
            float nx, ny;
            FieldNormal(field, x, y, nx, ny);
            float light = nx * lx + ny * ly;
            // The tint is strongest at the edge and fades to nothing at depth width: with width 2
            // and strength 0.5, a pixel 1 inside gets weight 0.25.
            float weight = (1 + d / width) * strength;
            if (light > 0) {
                TintPixel(canvas, x, y, Colour{1, 1, 1, 1}, light * weight);
            } else {
                TintPixel(canvas, x, y, Colour{0.03f, 0.03f, 0.06f, 1}, -light * weight * 0.7f);
            }
        }
    }
}

void PaintGlint(Canvas& canvas, const Field& field, int drop, float inset, Colour c) {
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            // inner covers the shape shrunk by inset, and cap is high only where the pixel drop
            // rows above falls near or outside that shrunk edge, so their product lights a band
            // about drop pixels deep along the top inside edge.
            float inner = std::clamp(-inset - FieldAt(field, x, y) + 0.5f, 0.0f, 1.0f);
            if (inner <= 0) continue;
            float above = FieldAt(field, x, y - drop);
            float cap = std::clamp(above + inset + 0.5f, 0.0f, 1.0f);
            TintPixel(canvas, x, y, c, inner * cap * c.a);
        }
    }
}

static uint8_t Channel255(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

bool SaveCanvas(const Canvas& canvas, const std::string& path) {
    Pixmap pixmap = CreatePixmap(canvas.width, canvas.height);
    if (!pixmap) return false;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            Colour c = PixelAt(canvas, x, y);
            uint32_t a = Channel255(c.a);
            // Pixels whose alpha rounds to 0 are not written at all.
            if (a == 0) continue;
            uint32_t r = Channel255(c.r);
            uint32_t g = Channel255(c.g);
            uint32_t b = Channel255(c.b);
            // Fully black colour with some alpha is written as 8, 8, 8 instead.
            if (r == 0 && g == 0 && b == 0) r = g = b = 8;
            WritePixel(pixmap, x, y, a << 24 | r << 16 | g << 8 | b);
        }
    }
    // Returns true only when SavePNG reports 1.
    return SavePNG(pixmap, path, 9) == 1;
}

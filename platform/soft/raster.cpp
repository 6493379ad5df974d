// The software renderer's rasteriser: quads set up once, then drawn row by row over one band of
// the frame at a time.
//
// Coverage follows OpenGL: corners land on 1/256 of a pixel, a pixel belongs to a quad when its
// centre lies inside, and a centre exactly on an edge belongs to the quad only on a left or a top
// edge, so quads that share an edge never both draw its pixels. Edges are walked in whole numbers,
// so that rule holds exactly. (Mesa's llvmpipe draws a centre on an edge for the quads on both
// sides.) Texels are read at pixel centres; a centre exactly on the boundary between two texels
// reads the one that starts there, where OpenGL's interpolation may round either way.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "platform/layer.h"
#include "platform/soft/soft.h"

namespace {

constexpr int SubPixel = 256;
constexpr int HalfPixel = SubPixel / 2;
// Corners beyond this many pixels from the display's corner are cut off first, which keeps the
// edge arithmetic within 64 bits.
constexpr double FarLimit = 1 << 20;
// The least a texel coordinate moves across a magnified pixel for it to be drawn run by run.
constexpr double RunMagnification = 8;
constexpr uint16_t NoTexel = 0xFFFF;

struct Point {
    double x, y;
};

int64_t CeilDiv(int64_t n, int64_t d) {
    return n / d + (n % d > 0 ? 1 : 0);
}

int64_t FloorDiv(int64_t n, int64_t d) {
    return n / d - (n % d < 0 ? 1 : 0);
}

// The first pixel row (or column) whose centre lies at or past a coordinate in 1/256 pixel.
int FirstCentreFrom(int64_t at) {
    return static_cast<int>(CeilDiv(at - HalfPixel, SubPixel));
}

// A coordinate in 1/256 pixel, rounded half away from zero. Past 2^52 a double holds only whole
// numbers already.
double SubPixels(double at) {
    const double scaled = at * SubPixel;
    if (!(std::fabs(scaled) < 0x1p52)) return scaled;
    return static_cast<double>(static_cast<int64_t>(scaled + (scaled < 0 ? -0.5 : 0.5)));
}

double Snapped(double at) {
    return SubPixels(at) / SubPixel;
}

// ---- Texel map ----------------------------------------------------------------------------------
// Sets the affine map from display points to texel coordinates from three corners.
bool MapTexels(const SoftTexture& texture, const SoftVertex* corners, const Point* at, SoftQuad& quad) {
    const Point e1{at[1].x - at[0].x, at[1].y - at[0].y};
    const Point e2{at[3].x - at[0].x, at[3].y - at[0].y};
    const double determinant = e1.x * e2.y - e1.y * e2.x;
    if (!(std::fabs(determinant) > 1e-9)) return false;
    const double w = texture.width;
    const double h = texture.height;
    const double du1 = (static_cast<double>(corners[1].u) - corners[0].u) * w;
    const double du2 = (static_cast<double>(corners[3].u) - corners[0].u) * w;
    const double dv1 = (static_cast<double>(corners[1].v) - corners[0].v) * h;
    const double dv2 = (static_cast<double>(corners[3].v) - corners[0].v) * h;
    quad.ux = (du1 * e2.y - du2 * e1.y) / determinant;
    quad.uy = (du2 * e1.x - du1 * e2.x) / determinant;
    quad.vx = (dv1 * e2.y - dv2 * e1.y) / determinant;
    quad.vy = (dv2 * e1.x - dv1 * e2.x) / determinant;
    quad.u0 = corners[0].u * w - quad.ux * at[0].x - quad.uy * at[0].y;
    quad.v0 = corners[0].v * h - quad.vx * at[0].x - quad.vy * at[0].y;
    return std::isfinite(quad.u0) && std::isfinite(quad.v0) && std::isfinite(quad.ux) && std::isfinite(quad.vy);
}

bool Unturned(const SoftQuad& quad) {
    return quad.uy == 0 && quad.vx == 0;
}

SpanWay WayOf(const SoftTexture& texture, const SoftQuad& quad) {
    if (texture.plainWhite) return SpanWay::Flat;
    if (!Unturned(quad)) return texture.smooth ? SpanWay::Smooth : SpanWay::Nearest;
    const bool magnified = std::fabs(quad.ux) * RunMagnification <= 1;
    if (texture.smooth) return magnified ? SpanWay::SmoothRuns : SpanWay::SmoothRow;
    return magnified ? SpanWay::NearestRuns : SpanWay::NearestRow;
}

// ---- Transparent margins ------------------------------------------------------------------------
// The smallest box of texels, within the given one, holding every texel that is not fully
// transparent; false when there is none.
bool VisibleBox(const SoftTexture& texture, const TexelBox& within, TexelBox& box) {
    if (within == texture.askedBox) {
        box = texture.visibleBox;
        return box.right >= 0;
    }
    box = {texture.width, texture.height, -1, -1};
    for (int y = within.top; y <= within.bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * texture.width;
        const int first = texture.nextVisible[row + within.left];
        if (first > within.right) continue;
        box.left = std::min(box.left, first);
        box.right = std::max(box.right, static_cast<int>(texture.lastVisible[row + within.right]));
        box.top = std::min(box.top, y);
        box.bottom = y;
    }
    texture.askedBox = within;
    texture.visibleBox = box;
    return box.right >= 0;
}

struct Range {
    double low, high;
};

// Where an image has fully transparent margins and they change nothing under the blend, the quad
// shrinks to the part that can show. The margin kept around the visible texels holds every pixel
// whose centre might read one of them: a pixel's width, and half a texel more where smoothing
// reaches the neighbours. False when nothing can show.
bool ShrinkToVisible(const SoftTexture& texture, const SoftQuad& quad, std::array<Point, 4>& corners) {
    Range u{1e300, -1e300}, v{1e300, -1e300};
    for (const Point& p : corners) {
        const double cu = quad.u0 + quad.ux * p.x + quad.uy * p.y;
        const double cv = quad.v0 + quad.vx * p.x + quad.vy * p.y;
        u = {std::min(u.low, cu), std::max(u.high, cu)};
        v = {std::min(v.low, cv), std::max(v.high, cv)};
    }
    const int reach = texture.smooth ? 1 : 0;
    auto column = [&](double at) { return static_cast<int>(std::clamp(at, 0.0, texture.width - 1.0)); };
    auto row = [&](double at) { return static_cast<int>(std::clamp(at, 0.0, texture.height - 1.0)); };
    const TexelBox within{column(std::floor(u.low) - reach), row(std::floor(v.low) - reach),
                          column(std::floor(u.high) + reach), row(std::floor(v.high) + reach)};
    TexelBox box;
    if (!VisibleBox(texture, within, box)) return false;
    const double smoothReach = texture.smooth ? 0.5 : 0.0;
    const double marginU = 1.0 / 64 + smoothReach + std::fabs(quad.ux) + std::fabs(quad.uy);
    const double marginV = 1.0 / 64 + smoothReach + std::fabs(quad.vx) + std::fabs(quad.vy);
    const Range keepU{std::max(u.low, box.left - marginU), std::min(u.high, box.right + 1 + marginU)};
    const Range keepV{std::max(v.low, box.top - marginV), std::min(v.high, box.bottom + 1 + marginV)};
    if (keepU.low >= keepU.high || keepV.low >= keepV.high) return false;
    if (keepU.low == u.low && keepU.high == u.high && keepV.low == v.low && keepV.high == v.high) return true;
    // Back from texel coordinates to the display, corner by corner round the kept box.
    const double determinant = quad.ux * quad.vy - quad.uy * quad.vx;
    const std::array<Point, 4> kept = {Point{keepU.low, keepV.low}, Point{keepU.high, keepV.low},
                                       Point{keepU.high, keepV.high}, Point{keepU.low, keepV.high}};
    for (int k = 0; k < 4; ++k) {
        const double du = kept[k].x - quad.u0;
        const double dv = kept[k].y - quad.v0;
        corners[k] = Point{Snapped((du * quad.vy - quad.uy * dv) / determinant),
                           Snapped((quad.ux * dv - du * quad.vx) / determinant)};
    }
    return true;
}

// ---- Outline ------------------------------------------------------------------------------------
struct Fixed {
    int64_t x, y;  // 1/256 pixel
};

// Adds the piece with these corners (in order round it) to out, with its rows and the edges of
// its two sides; false when a side would have more than two edges (the caller cuts it in two).
bool AddPiece(SoftQuad quad, const Point* corners, int count, int displayW, int displayH,
              std::vector<SoftQuad>& out) {
    std::array<Fixed, 4> at;
    int64_t twiceArea = 0;
    for (int k = 0; k < count; ++k) {
        at[k] = Fixed{static_cast<int64_t>(SubPixels(corners[k].x)), static_cast<int64_t>(SubPixels(corners[k].y))};
    }
    for (int k = 0; k < count; ++k) {
        const Fixed& a = at[k];
        const Fixed& b = at[(k + 1) % count];
        twiceArea += a.x * b.y - b.x * a.y;
    }
    if (twiceArea == 0) return true;
    int64_t left = at[0].x, right = left, top = at[0].y, bottom = top;
    for (int k = 1; k < count; ++k) {
        left = std::min(left, at[k].x);
        right = std::max(right, at[k].x);
        top = std::min(top, at[k].y);
        bottom = std::max(bottom, at[k].y);
    }
    if (FirstCentreFrom(right) <= 0 || FirstCentreFrom(left) >= displayW) return true;
    quad.top = std::max(FirstCentreFrom(top), 0);
    quad.bottom = std::min(FirstCentreFrom(bottom), displayH);
    if (quad.top >= quad.bottom) return true;
    quad.leftCount = 0;
    quad.rightCount = 0;
    for (int k = 0; k < count; ++k) {
        const Fixed a = at[k];
        const Fixed b = at[(k + 1) % count];
        if (a.y == b.y) continue;
        const bool down = b.y > a.y;
        const Fixed upper = down ? a : b;
        const Fixed lower = down ? b : a;
        const SoftEdge edge{static_cast<int32_t>(upper.x), static_cast<int32_t>(upper.y),
                            static_cast<int32_t>(lower.x - upper.x), static_cast<int32_t>(lower.y - upper.y),
                            FirstCentreFrom(upper.y), FirstCentreFrom(lower.y)};
        if (edge.firstRow == edge.endRow) continue;
        // Going round with a positive area, the way down is the right side.
        const bool rightSide = down == (twiceArea > 0);
        uint8_t& used = rightSide ? quad.rightCount : quad.leftCount;
        if (used == 2) return false;
        (rightSide ? quad.right : quad.left)[used++] = edge;
    }
    out.push_back(quad);
    return true;
}

// Keeps the part of a polygon on the near side of one line x = limit or y = limit.
int CutPolygon(const Point* in, int count, Point* out, bool alongX, double limit, double side) {
    auto coordinate = [&](const Point& p) { return (alongX ? p.x : p.y) * side; };
    int kept = 0;
    for (int k = 0; k < count; ++k) {
        const Point& a = in[k];
        const Point& b = in[(k + 1) % count];
        const double ca = coordinate(a) - limit;
        const double cb = coordinate(b) - limit;
        if (ca <= 0) out[kept++] = a;
        if ((ca < 0 && cb > 0) || (ca > 0 && cb < 0)) {
            const double t = ca / (ca - cb);
            out[kept++] = Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        }
    }
    return kept;
}

// A quad reaching beyond the far limit, cut to it and laid down as a fan of triangles.
void AddFarQuad(const SoftQuad& quad, const std::array<Point, 4>& corners, int displayW, int displayH,
                std::vector<SoftQuad>& out) {
    std::array<Point, 8> polygon;
    std::array<Point, 8> cut;
    std::copy(corners.begin(), corners.end(), polygon.begin());
    int count = 4;
    for (bool alongX : {true, false}) {
        for (double side : {1.0, -1.0}) {
            const double limit = side > 0 ? FarLimit + (alongX ? displayW : displayH) : FarLimit;
            count = CutPolygon(polygon.data(), count, cut.data(), alongX, limit, side);
            std::copy(cut.begin(), cut.begin() + count, polygon.begin());
        }
    }
    for (int k = 1; k + 1 < count; ++k) {
        const std::array<Point, 3> triangle = {polygon[0], polygon[k], polygon[k + 1]};
        AddPiece(quad, triangle.data(), 3, displayW, displayH, out);
    }
}

bool FarOff(const std::array<Point, 4>& corners, int displayW, int displayH) {
    return std::any_of(corners.begin(), corners.end(), [&](const Point& p) {
        return p.x < -FarLimit || p.y < -FarLimit || p.x > FarLimit + displayW || p.y > FarLimit + displayH;
    });
}

// ---- Drawing ------------------------------------------------------------------------------------
// Where an edge crosses the centre line of row after row: the first pixel whose centre lies at
// or right of the crossing, kept exact by whole-number steps.
struct EdgeWalk {
    int row = INT_MIN;
    int endRow = INT_MIN;
    int64_t pixel = 0;
    int64_t excess = 0;  // pixel * denominator less the crossing's numerator, in [0, denominator)
    int64_t denominator = 1;
    int64_t stepPixels = 0;
    int64_t stepExcess = 0;

    void Start(const SoftEdge& edge, int at) {
        denominator = int64_t{SubPixel} * edge.dy;
        const int64_t numerator = (int64_t{edge.x} - HalfPixel) * edge.dy +
                                  (int64_t{SubPixel} * at + HalfPixel - edge.y) * int64_t{edge.dx};
        pixel = CeilDiv(numerator, denominator);
        excess = pixel * denominator - numerator;
        const int64_t step = int64_t{SubPixel} * edge.dx;
        stepPixels = FloorDiv(step, denominator);
        stepExcess = step - stepPixels * denominator;
        row = at;
        endRow = edge.endRow;
    }

    void Next() {
        excess -= stepExcess;
        if (excess < 0) {
            ++pixel;
            excess += denominator;
        }
        pixel += stepPixels;
        ++row;
    }

    // Brings the walk to a row of its side; false when no edge of the side spans it.
    bool Reach(const SoftEdge* edges, int count, int at) {
        if (row + 1 == at && at < endRow) Next();
        if (row == at) return true;
        for (int k = 0; k < count; ++k) {
            if (at < edges[k].firstRow || at >= edges[k].endRow) continue;
            Start(edges[k], at);
            return true;
        }
        return false;
    }
};

bool RowWay(SpanWay way) {
    return way == SpanWay::NearestRuns || way == SpanWay::NearestRow || way == SpanWay::SmoothRuns ||
           way == SpanWay::SmoothRow;
}

// An unturned span narrowed to the pixels that may reach a texel that is not fully transparent,
// with a pixel and a texel to spare on each side; false when none may.
bool NarrowToVisible(const SoftQuad& quad, double centreY, int& x0, int& x1) {
    const SoftTexture& texture = *quad.texture;
    const double v = quad.v0 + quad.vy * centreY;
    const double uFirst = quad.u0 + quad.ux * (x0 + 0.5);
    const double uLast = quad.u0 + quad.ux * (x1 - 0.5);
    const int lastU = texture.width - 1;
    const int lastV = texture.height - 1;
    const int low = std::clamp(static_cast<int>(std::floor(std::min(uFirst, uLast))) - 1, 0, lastU);
    const int high = std::clamp(static_cast<int>(std::floor(std::max(uFirst, uLast))) + 1, 0, lastU);
    // The rows a crisp or a smoothed read may take, whichever way the coordinate rounds.
    const int middle = std::clamp(static_cast<int>(std::floor(v)), 0, lastV);
    int first = texture.width;
    int last = -1;
    for (int y = std::max(middle - 1, 0); y <= std::min(middle + 1, lastV); ++y) {
        const size_t row = static_cast<size_t>(y) * texture.width;
        const int next = texture.nextVisible[row + low];
        if (next > high) continue;
        first = std::min(first, next);
        last = std::max(last, static_cast<int>(texture.lastVisible[row + high]));
    }
    if (last < 0) return false;
    double from = (first - 1 - quad.u0) / quad.ux - 0.5;
    double to = (last + 2 - quad.u0) / quad.ux - 0.5;
    if (from > to) std::swap(from, to);
    x0 = std::max(x0, static_cast<int>(std::floor(std::max(from, -FarLimit))));
    x1 = std::min(x1, static_cast<int>(std::ceil(std::min(to, FarLimit))) + 1);
    return x0 < x1;
}

// Returns the pixels handed to the span loops.
int64_t DrawQuadRows(const SoftQuad& quad, uint32_t* frame, int pitch, int top, int bottom, uint32_t* mixed) {
    const int width = pitch - SpanOverrun;
    const SpanDraw draw = Kernels().draw[static_cast<size_t>(BlendSlot(quad.blend))][static_cast<size_t>(quad.way)];
    const bool narrow = quad.skipClear && RowWay(quad.way);
    const bool flat = quad.way == SpanWay::Flat;
    SpanSource source{quad.texture, 0, 0, static_cast<float>(quad.ux), static_cast<float>(quad.vx), quad.tint,
                      quad.skipClear, mixed};
    EdgeWalk left;
    EdgeWalk right;
    int64_t pixels = 0;
    for (int row = std::max(quad.top, top); row < std::min(quad.bottom, bottom); ++row) {
        if (!left.Reach(quad.left, quad.leftCount, row) || !right.Reach(quad.right, quad.rightCount, row)) continue;
        int x0 = static_cast<int>(std::clamp<int64_t>(left.pixel, 0, width));
        int x1 = static_cast<int>(std::clamp<int64_t>(right.pixel, 0, width));
        const double centreY = row + 0.5;
        if (x0 >= x1 || (narrow && !NarrowToVisible(quad, centreY, x0, x1))) continue;
        if (!flat) {
            const double centreX = x0 + 0.5;
            source.u = static_cast<float>(quad.u0 + quad.ux * centreX + quad.uy * centreY);
            source.v = static_cast<float>(quad.v0 + quad.vx * centreX + quad.vy * centreY);
        }
        draw(frame + static_cast<size_t>(row) * pitch + x0, x1 - x0, source);
        pixels += x1 - x0;
    }
    return pixels;
}

}  // namespace

void SetSoftTexels(SoftTexture& texture, int w, int h, const uint32_t* pixels) {
    const size_t count = static_cast<size_t>(w) * h;
    texture.width = w;
    texture.height = h;
    texture.texels.assign(pixels, pixels + count);
    texture.askedBox = {0, 0, -1, -1};
    texture.plainWhite = std::all_of(pixels, pixels + count, [](uint32_t p) { return p == 0xFFFFFFFF; });
    texture.nextVisible.resize(count);
    texture.lastVisible.resize(count);
    for (int y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        uint16_t last = NoTexel;
        for (int x = 0; x < w; ++x) {
            if (pixels[row + x] >> 24 != 0) last = static_cast<uint16_t>(x);
            texture.lastVisible[row + x] = last;
        }
        auto next = static_cast<uint16_t>(w);
        for (int x = w - 1; x >= 0; --x) {
            if (pixels[row + x] >> 24 != 0) next = static_cast<uint16_t>(x);
            texture.nextVisible[row + x] = next;
        }
    }
}

void SetUpSoftQuad(const SoftTexture& texture, int blend, const SoftVertex* corners, int displayW, int displayH,
                   std::vector<SoftQuad>& out) {
    std::array<Point, 4> at;
    for (int k = 0; k < 4; ++k) {
        at[k] = Point{Snapped(corners[k].x), Snapped(corners[k].y)};
        if (!std::isfinite(at[k].x) || !std::isfinite(at[k].y)) return;
    }
    SoftQuad quad;
    quad.texture = &texture;
    quad.blend = static_cast<uint8_t>(blend);
    quad.tint = corners[0].colour;
    quad.skipClear = blend == AlphaBlend || blend == LightBlend;
    if (!MapTexels(texture, corners, at.data(), quad)) return;
    quad.way = WayOf(texture, quad);
    if (quad.skipClear && quad.way != SpanWay::Flat && !ShrinkToVisible(texture, quad, at)) return;
    if (FarOff(at, displayW, displayH)) return AddFarQuad(quad, at, displayW, displayH, out);
    if (AddPiece(quad, at.data(), 4, displayW, displayH, out)) return;
    for (const std::array<Point, 3>& triangle : {std::array<Point, 3>{at[0], at[1], at[2]},
                                                 std::array<Point, 3>{at[0], at[2], at[3]}}) {
        AddPiece(quad, triangle.data(), 3, displayW, displayH, out);
    }
}

int64_t DrawSoftBand(const SoftQuad* quads, const uint32_t* order, size_t count, uint32_t* frame, int pitch, int top,
                     int bottom, uint32_t* mixed) {
    int64_t pixels = 0;
    for (size_t k = 0; k < count; ++k) pixels += DrawQuadRows(quads[order[k]], frame, pitch, top, bottom, mixed);
    return pixels;
}

// The software renderer's rasteriser: quads set up once, then drawn row by row over one band of
// the frame at a time.
//
// Coverage follows OpenGL: corners land on 1/256 of a pixel, a pixel belongs to a quad when its
// centre lies inside, and a centre exactly on an edge belongs to the quad only on a left or a top
// edge, so quads that share an edge never both draw its pixels. Each edge is walked in whole
// numbers from its upper end, the same in every quad it bounds, so that rule holds exactly; a quad
// reaching far beyond the display is cut where its neighbours are cut too. (Mesa's llvmpipe draws
// a centre on an edge for the quads on both sides.) Texels are read at pixel centres; a centre
// exactly on the boundary between two texels reads the one that starts there, where OpenGL's
// interpolation may round either way.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <tuple>
#include <vector>

#include "platform/platform.h"
#include "platform/soft/soft.h"
#include "platform/soft/switches.h"

namespace fw {

namespace {

constexpr int SubPixel = 256;
constexpr int HalfPixel = SubPixel / 2;
// A quad reaching more than this many pixels beyond the display is cut to that band round it
// first. Corners then stay under 2^29 in 1/256 pixel, and the edge walk's products under 2^59.
constexpr double GuardBand = 1 << 20;
// Each of the band's four sides adds at most half as many corners again: 4, 6, 9, 13, 19.
constexpr int MaxCorners = 20;
// The least a texel coordinate moves across a magnified pixel for it to be drawn run by run.
constexpr double RunMagnification = 8;
constexpr uint16_t NoTexel = 0xFFFF;
// Texel coordinates and their steps reach the span loops within this, far beyond any texture, so
// that the loops' float arithmetic stays finite over any span.
constexpr double TexelLimit = 1 << 24;

struct Point {
    double x, y;
};

struct RasterSwitches {
    bool skipClear = true;
    bool skipCovered = true;
};
RasterSwitches Switches;

struct Outline {
    std::array<Point, MaxCorners> at;
    int count = 0;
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

// A display pixel range [first, end) from a range of display x or y, clamped to [low, high]
// before it is made whole, so that any double, infinities too, gives a defined int.
int WholeAtMost(double at, int low, int high) {
    return static_cast<int>(std::clamp(at, static_cast<double>(low), static_cast<double>(high)));
}

float TexelCoordinate(double at) {
    return static_cast<float>(std::clamp(at, -TexelLimit, TexelLimit));
}

// ---- Texel map ----------------------------------------------------------------------------------
// Sets the affine map from display points to texel coordinates from the corner whose two edges
// span the most: any three corners of a parallelogram give the same map, and a quad with three
// corners on one line still has a corner that gives one.
bool MapTexels(const SoftTexture& texture, const SoftVertex* corners, const std::array<Point, 4>& at,
               SoftQuad& quad) {
    int best = 0;
    double most = 0;
    for (int k = 0; k < 4; ++k) {
        const Point& o = at[static_cast<size_t>(k)];
        const Point& a = at[static_cast<size_t>((k + 1) % 4)];
        const Point& b = at[static_cast<size_t>((k + 3) % 4)];
        const double area = std::fabs((a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x));
        if (area > most) {
            most = area;
            best = k;
        }
    }
    if (!(most > 1e-9)) return false;
    const int next = (best + 1) % 4;
    const int previous = (best + 3) % 4;
    const Point& origin = at[static_cast<size_t>(best)];
    const Point e1{at[static_cast<size_t>(next)].x - origin.x, at[static_cast<size_t>(next)].y - origin.y};
    const Point e2{at[static_cast<size_t>(previous)].x - origin.x, at[static_cast<size_t>(previous)].y - origin.y};
    const double determinant = e1.x * e2.y - e1.y * e2.x;
    const double w = texture.width;
    const double h = texture.height;
    const SoftVertex& c0 = corners[best];
    const double du1 = (static_cast<double>(corners[next].u) - c0.u) * w;
    const double du2 = (static_cast<double>(corners[previous].u) - c0.u) * w;
    const double dv1 = (static_cast<double>(corners[next].v) - c0.v) * h;
    const double dv2 = (static_cast<double>(corners[previous].v) - c0.v) * h;
    quad.ux = (du1 * e2.y - du2 * e1.y) / determinant;
    quad.uy = (du2 * e1.x - du1 * e2.x) / determinant;
    quad.vx = (dv1 * e2.y - dv2 * e1.y) / determinant;
    quad.vy = (dv2 * e1.x - dv1 * e2.x) / determinant;
    quad.u0 = c0.u * w - quad.ux * origin.x - quad.uy * origin.y;
    quad.v0 = c0.v * h - quad.vx * origin.x - quad.vy * origin.y;
    return std::isfinite(quad.u0) && std::isfinite(quad.v0) && std::isfinite(quad.ux) && std::isfinite(quad.uy) &&
           std::isfinite(quad.vx) && std::isfinite(quad.vy);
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

// ---- Far corners --------------------------------------------------------------------------------
double Along(const Point& p, bool alongX) {
    return alongX ? p.x : p.y;
}

double Across(const Point& p, bool alongX) {
    return alongX ? p.y : p.x;
}

// Where the segment between a and b crosses the line on which the coordinate along one axis is
// limit, on the 1/256 grid. The point is the same whichever way round the segment comes, so that
// quads sharing an edge are cut at one place; it is worked out from the end nearer the line,
// which keeps the error small, and never leaves the segment's own span.
Point CutAt(Point a, Point b, bool alongX, double limit) {
    const double nearA = std::fabs(Along(a, alongX) - limit);
    const double nearB = std::fabs(Along(b, alongX) - limit);
    if (nearB < nearA || (nearB == nearA && (b.x < a.x || (b.x == a.x && b.y < a.y)))) std::swap(a, b);
    const double ca = Along(a, alongX) - limit;
    const double cb = Along(b, alongX) - limit;
    const double t = ca / (ca - cb);
    const double from = Across(a, alongX);
    const double to = Across(b, alongX);
    const double across = Snapped(std::clamp(from + (to - from) * t, std::min(from, to), std::max(from, to)));
    return alongX ? Point{limit, across} : Point{across, limit};
}

// Keeps the part of an outline on the near side of the line where the coordinate along one axis
// is limit: side 1 keeps what lies at or before it, side -1 what lies at or past it.
void CutOutline(Outline& outline, bool alongX, double limit, double side) {
    Outline kept;
    for (int k = 0; k < outline.count; ++k) {
        const Point& a = outline.at[static_cast<size_t>(k)];
        const Point& b = outline.at[static_cast<size_t>((k + 1) % outline.count)];
        const double ca = (Along(a, alongX) - limit) * side;
        const double cb = (Along(b, alongX) - limit) * side;
        if (ca <= 0) kept.at[static_cast<size_t>(kept.count++)] = a;
        if ((ca < 0 && cb > 0) || (ca > 0 && cb < 0)) kept.at[static_cast<size_t>(kept.count++)] = CutAt(a, b, alongX, limit);
    }
    outline = kept;
}

bool BeyondGuardBand(const Outline& outline, int displayW, int displayH) {
    return std::any_of(outline.at.begin(), outline.at.begin() + outline.count, [&](const Point& p) {
        return p.x < -GuardBand || p.y < -GuardBand || p.x > GuardBand + displayW || p.y > GuardBand + displayH;
    });
}

void CutToGuardBand(Outline& outline, int displayW, int displayH) {
    CutOutline(outline, true, -GuardBand, -1);
    CutOutline(outline, true, GuardBand + displayW, 1);
    CutOutline(outline, false, -GuardBand, -1);
    CutOutline(outline, false, GuardBand + displayH, 1);
}

// ---- Transparent margins ------------------------------------------------------------------------
// The smallest box of texels, within the given one, holding every texel that is not fully
// transparent, and whether the given box holds a fully transparent one.
void VisibleBox(const SoftTexture& texture, const TexelBox& within, TexelBox& box, bool& anyClear) {
    if (within != texture.askedBox) {
        TexelBox found{texture.width, texture.height, -1, -1};
        bool clear = false;
        for (int y = within.top; y <= within.bottom; ++y) {
            const size_t row = static_cast<size_t>(y) * texture.width;
            clear = clear || texture.nextClear[row + within.left] <= within.right;
            const int first = texture.nextVisible[row + within.left];
            if (first > within.right) continue;
            found.left = std::min(found.left, first);
            found.right = std::max(found.right, static_cast<int>(texture.lastVisible[row + within.right]));
            found.top = std::min(found.top, y);
            found.bottom = y;
        }
        texture.askedBox = within;
        texture.visibleBox = found;
        texture.clearInBox = clear;
    }
    box = texture.visibleBox;
    anyClear = texture.clearInBox;
}

// The least and the greatest of c * t for t in the range, where 0 times an infinity is 0.
TexelRange Scaled(double c, TexelRange range) {
    if (c == 0) return {0, 0};
    const double a = c * range.low;
    const double b = c * range.high;
    return {std::min(a, b), std::max(a, b)};
}

// The display x where a texel coordinate (a + slope x + across y) reaches a value, as a line
// along the rows: x = at + perRow * y.
SoftQuad::KeepLine LineWhere(double value, double a, double slope, double across) {
    return {(value - a) / slope, -across / slope};
}

// The display columns, row by row, where the coordinate lies within the range; none when it does
// not change along a row (the rows kept see to that).
void KeepWithin(TexelRange range, double a, double slope, double across, SoftQuad::KeepLine& left,
                SoftQuad::KeepLine& right) {
    if (slope == 0 || !std::isfinite(across / slope)) return;
    left = LineWhere(range.low, a, slope, across);
    right = LineWhere(range.high, a, slope, across);
    if (slope < 0) std::swap(left, right);
}

// Where a quad's fully transparent texels change nothing, only the pixels whose centres may read a
// texel that is not are drawn: the quad keeps its outline, and so every edge its place, while the
// rows and the stretches of row beyond the texels that show are left out. The window kept holds
// every centre whose texel coordinates, as the span loops work them out in float, may reach such a
// texel. False when no centre can.
bool KeepToVisible(const SoftTexture& texture, const Outline& outline, int displayW, int displayH, SoftQuad& quad) {
    // The span loops work a pixel's coordinates out in float from the row's column 0, and so
    // stray from the exact ones by a few parts in 2^24 of the largest they meet on the display.
    // Where that could be more than a quarter of a texel, every pixel is drawn.
    const double largest = std::max(std::fabs(quad.u0) + std::fabs(quad.ux) * (displayW + 1) +
                                        std::fabs(quad.uy) * (displayH + 1),
                                    std::fabs(quad.v0) + std::fabs(quad.vx) * (displayW + 1) +
                                        std::fabs(quad.vy) * (displayH + 1));
    if (!(largest <= 0x1p18)) {
        quad.skipClear = false;
        return true;
    }
    TexelRange u{INFINITY, -INFINITY};
    TexelRange v{INFINITY, -INFINITY};
    for (int k = 0; k < outline.count; ++k) {
        const Point& p = outline.at[static_cast<size_t>(k)];
        const double cu = quad.u0 + quad.ux * p.x + quad.uy * p.y;
        const double cv = quad.v0 + quad.vx * p.x + quad.vy * p.y;
        u = {std::min(u.low, cu), std::max(u.high, cu)};
        v = {std::min(v.low, cv), std::max(v.high, cv)};
    }
    // Smoothing reads half a texel further.
    const double margin = 1.0 / 64 + largest * 0x1p-20 + (texture.smooth ? 0.5 : 0);
    auto column = [&](double at) { return WholeAtMost(std::floor(at), 0, texture.width - 1); };
    auto row = [&](double at) { return WholeAtMost(std::floor(at), 0, texture.height - 1); };
    const TexelBox within{column(u.low - margin), row(v.low - margin), column(u.high + margin), row(v.high + margin)};
    TexelBox box;
    bool anyClear = false;
    VisibleBox(texture, within, box, anyClear);
    if (box.right < 0) return false;
    // Nothing to leave out: the rows need not look for it.
    if (!anyClear) {
        quad.skipClear = false;
        return true;
    }
    // Reads past the texture's edge take the texels at the edge.
    const TexelRange keepU{box.left == 0 ? -INFINITY : box.left - margin,
                           box.right == texture.width - 1 ? INFINITY : box.right + 1 + margin};
    const TexelRange keepV{box.top == 0 ? -INFINITY : box.top - margin,
                           box.bottom == texture.height - 1 ? INFINITY : box.bottom + 1 + margin};
    KeepWithin(keepU, quad.u0, quad.ux, quad.uy, quad.keepLeft[0], quad.keepRight[0]);
    KeepWithin(keepV, quad.v0, quad.vx, quad.vy, quad.keepLeft[1], quad.keepRight[1]);
    // The rows: display y as a map of texel coordinates, over the window.
    const double determinant = quad.ux * quad.vy - quad.uy * quad.vx;
    if (determinant == 0) return true;
    const double yu = -quad.vx / determinant;
    const double yv = quad.ux / determinant;
    const double y0 = (quad.vx * quad.u0 - quad.ux * quad.v0) / determinant;
    if (!std::isfinite(yu) || !std::isfinite(yv) || !std::isfinite(y0)) return true;
    const TexelRange fromU = Scaled(yu, keepU);
    const TexelRange fromV = Scaled(yv, keepV);
    const double low = y0 + fromU.low + fromV.low;
    const double high = y0 + fromU.high + fromV.high;
    quad.top = std::max(quad.top, WholeAtMost(std::floor(low) - 1, quad.top, quad.bottom));
    quad.bottom = std::min(quad.bottom, WholeAtMost(std::ceil(high) + 1, quad.top, quad.bottom));
    return quad.top < quad.bottom;
}

// How far the span loops' texel coordinates may stray from the exact ones anywhere on the display:
// they are worked out in float from the row's column 0, a few parts in 2^24 of the largest they
// meet. Infinite where that could be more than a quarter of a texel.
float StrayOf(const SoftQuad& quad, int displayW, int displayH) {
    const double largest = std::max(std::fabs(quad.u0) + std::fabs(quad.ux) * (displayW + 1) +
                                        std::fabs(quad.uy) * (displayH + 1),
                                    std::fabs(quad.v0) + std::fabs(quad.vx) * (displayW + 1) +
                                        std::fabs(quad.vy) * (displayH + 1));
    if (!(largest <= 0x1p18)) return INFINITY;
    return static_cast<float>(1.0 / 64 + largest * 0x1p-20);
}

// ---- Covers -------------------------------------------------------------------------------------
// The stretch [from, to) of a row that quads later in the order hide.
struct Hidden {
    int from = 0;
    int to = 0;
};

// Adds a stretch a quad hides to what is known hidden on the row: their union where they meet,
// else the longer of the two. What is kept is hidden everywhere.
void Hide(Hidden& hidden, int from, int to) {
    if (from >= to) return;
    if (hidden.from >= hidden.to || to < hidden.from || from > hidden.to) {
        if (to - from > hidden.to - hidden.from) hidden = {from, to};
        return;
    }
    hidden = {std::min(hidden.from, from), std::max(hidden.to, to)};
}

// Whether a stretch hides the whole row of a quad: its rows so hidden need not be walked.
bool Hides(const Hidden& hidden, const SoftQuad& quad) {
    return hidden.from < hidden.to && hidden.from <= quad.left && hidden.to >= quad.right;
}

// Narrower quads (most sprites) hide too little to pay for finding what they hide.
constexpr double MinCoverWidth = 32;

// The leftmost and rightmost x of an outline.
struct XRange {
    double left, right;
};

XRange XRangeOf(const Outline& outline) {
    const auto [left, right] = std::minmax_element(outline.at.begin(), outline.at.begin() + outline.count,
                                                   [](const Point& a, const Point& b) { return a.x < b.x; });
    return {left->x, right->x};
}

Cover CoverOf(const SoftQuad& quad, const Outline& outline) {
    if (!Switches.skipCovered) return Cover::None;
    const XRange across = XRangeOf(outline);
    if (!(across.right - across.left >= MinCoverWidth)) return Cover::None;
    if (quad.blend == SolidBlend) return Cover::Spans;
    if (quad.blend != AlphaBlend || quad.tint >> 24 != 255) return Cover::None;
    if (quad.way == SpanWay::Flat) return Cover::Spans;
    const bool crispRow = quad.way == SpanWay::NearestRow || quad.way == SpanWay::NearestRuns;
    return crispRow && std::isfinite(quad.stray) ? Cover::OpaqueTexels : Cover::None;
}

// The first texel at or right of t that is opaque in both rows (width when none).
int NextOpaqueInBoth(const SoftTexture& texture, size_t rowA, size_t rowB, int t) {
    while (t < texture.width) {
        const int a = texture.nextOpaque[rowA + t];
        if (a >= texture.width) return texture.width;
        const int b = texture.nextOpaque[rowB + a];
        if (b == a) return a;
        t = b;
    }
    return texture.width;
}

// Hides the pixels of the span [x0, x1) of a crisp unturned quad that can read only opaque texels
// however the loops' coordinates stray (from either of two texel rows where the row read is in
// doubt), a pixel to spare at each end of each run of them.
void HideOpaque(const SoftQuad& quad, double centreY, int x0, int x1, Hidden& hidden) {
    const SoftTexture& texture = *quad.texture;
    const double m = quad.stray;
    const double v = quad.v0 + quad.vy * centreY;
    if (quad.ux == 0) return;
    const auto rowA = static_cast<size_t>(WholeAtMost(std::floor(v - m), 0, texture.height - 1)) * texture.width;
    const auto rowB = static_cast<size_t>(WholeAtMost(std::floor(v + m), 0, texture.height - 1)) * texture.width;
    const double uFirst = quad.u0 + quad.ux * (x0 + 0.5);
    const double uLast = quad.u0 + quad.ux * (x1 - 0.5);
    const int high = WholeAtMost(std::floor(std::max(uFirst, uLast) + m), 0, texture.width - 1);
    int t = WholeAtMost(std::floor(std::min(uFirst, uLast) - m), 0, texture.width - 1);
    while (t <= high) {
        t = NextOpaqueInBoth(texture, rowA, rowB, t);
        if (t > high) return;
        const int end = std::min(texture.nextTranslucent[rowA + t], texture.nextTranslucent[rowB + t]);
        // Reads past the texture's edge take the texels at the edge.
        const double low = t == 0 ? -INFINITY : t + m;
        const double top = end == texture.width ? INFINITY : end - m;
        double a = (low - quad.u0) / quad.ux - 0.5;
        double b = (top - quad.u0) / quad.ux - 0.5;
        if (a > b) std::swap(a, b);
        Hide(hidden, WholeAtMost(std::ceil(a) + 1, x0, x1), WholeAtMost(std::floor(b), x0, x1));
        t = end;
    }
}

// ---- Outline ------------------------------------------------------------------------------------
struct Fixed {
    int64_t x, y;  // 1/256 pixel
};

// Within the guard band every coordinate is under 2^29 in 1/256 pixel: an edge's numbers fit 31
// bits. Checked all the same, so that nothing is ever narrowed that does not fit.
constexpr int64_t EdgeReach = int64_t{1} << 30;

bool FitsEdge(const Fixed& p) {
    return p.x > -EdgeReach && p.x < EdgeReach && p.y > -EdgeReach && p.y < EdgeReach;
}

SoftEdge EdgeBetween(const Fixed& upper, const Fixed& lower) {
    return SoftEdge{static_cast<int32_t>(upper.x), static_cast<int32_t>(upper.y),
                    static_cast<int32_t>(lower.x - upper.x), static_cast<int32_t>(lower.y - upper.y),
                    FirstCentreFrom(upper.y), FirstCentreFrom(lower.y)};
}

// Edges of one chain in order down the rows.
void SortChain(SoftEdge* first, SoftEdge* end) {
    std::sort(first, end, [](const SoftEdge& a, const SoftEdge& b) { return a.firstRow < b.firstRow; });
}

// The quad's rows and the edges of its outline that cross a row's centre line; false when it
// covers no pixel centre of the display. Where the outline goes down on one side and up on the
// other only (every row crosses it twice: any convex outline), its edges are kept as the two
// chains, which the rows walk without looking at the others.
bool LayEdges(SoftQuad& quad, const Outline& outline, int displayW, int displayH, SoftPieces& out) {
    std::array<Fixed, MaxCorners> at;
    for (int k = 0; k < outline.count; ++k) {
        const Point& p = outline.at[static_cast<size_t>(k)];
        at[static_cast<size_t>(k)] = Fixed{static_cast<int64_t>(SubPixels(p.x)), static_cast<int64_t>(SubPixels(p.y))};
        if (!FitsEdge(at[static_cast<size_t>(k)])) return false;
    }
    int64_t left = at[0].x, right = left, top = at[0].y, bottom = top;
    for (int k = 1; k < outline.count; ++k) {
        left = std::min(left, at[static_cast<size_t>(k)].x);
        right = std::max(right, at[static_cast<size_t>(k)].x);
        top = std::min(top, at[static_cast<size_t>(k)].y);
        bottom = std::max(bottom, at[static_cast<size_t>(k)].y);
    }
    if (FirstCentreFrom(right) <= 0 || FirstCentreFrom(left) >= displayW) return false;
    quad.top = std::max(FirstCentreFrom(top), 0);
    quad.bottom = std::min(FirstCentreFrom(bottom), displayH);
    if (quad.top >= quad.bottom) return false;
    // Downward edges first, then upward ones; the turns between the two ways, going round,
    // tell whether the outline is two chains.
    std::array<SoftEdge, MaxCorners> edges;
    std::array<SoftEdge, MaxCorners> upwardEdges;
    int downward = 0;
    int upward = 0;
    int turns = 0;
    int lastWay = 0;
    int firstWay = 0;
    for (int k = 0; k < outline.count; ++k) {
        const Fixed& a = at[static_cast<size_t>(k)];
        const Fixed& b = at[static_cast<size_t>((k + 1) % outline.count)];
        if (a.y == b.y) continue;
        const int way = b.y > a.y ? 1 : -1;
        if (lastWay != 0 && way != lastWay) ++turns;
        if (firstWay == 0) firstWay = way;
        lastWay = way;
        const SoftEdge edge = way > 0 ? EdgeBetween(a, b) : EdgeBetween(b, a);
        if (edge.firstRow == edge.endRow) continue;
        if (way > 0) edges[static_cast<size_t>(downward++)] = edge;
        else upwardEdges[static_cast<size_t>(upward++)] = edge;
    }
    if (lastWay != firstWay) ++turns;
    std::copy(upwardEdges.begin(), upwardEdges.begin() + upward, edges.begin() + downward);
    const int count = downward + upward;
    if (count < 2) return false;
    const bool chains = turns == 2 && downward > 0 && upward > 0;
    if (chains) {
        SortChain(edges.data(), edges.data() + downward);
        SortChain(edges.data() + downward, edges.data() + count);
    }
    quad.edgeCount = static_cast<uint8_t>(count);
    quad.chainSplit = static_cast<uint8_t>(chains ? downward : 0);
    if (count <= SoftQuad::InlineEdges) {
        std::copy(edges.begin(), edges.begin() + count, quad.edges.begin());
    } else {
        quad.firstEdge = static_cast<uint32_t>(out.edges.size());
        out.edges.insert(out.edges.end(), edges.begin(), edges.begin() + count);
    }
    return true;
}

// ---- Drawing ------------------------------------------------------------------------------------
// Where an edge crosses the centre line of row after row: the first pixel whose centre lies at
// or right of the crossing, kept exact by whole-number steps. Starting at any row gives what
// stepping to it gives, so a band's output does not depend on where the band begins.
struct EdgeWalk {
    int row;
    int64_t pixel;
    int64_t excess;  // pixel * denominator less the crossing's numerator, in [0, denominator)
    int64_t denominator;
    int64_t stepPixels;
    int64_t stepExcess;

    void Start(const SoftEdge& edge, int at) {
        denominator = int64_t{SubPixel} * edge.dy;
        const int64_t numerator =
            (int64_t{edge.x} - HalfPixel) * edge.dy + (int64_t{SubPixel} * at + HalfPixel - edge.y) * edge.dx;
        pixel = CeilDiv(numerator, denominator);
        excess = pixel * denominator - numerator;
        const int64_t step = int64_t{SubPixel} * edge.dx;
        stepPixels = FloorDiv(step, denominator);
        stepExcess = step - stepPixels * denominator;
        row = at;
    }

    void Reach(const SoftEdge& edge, int at) {
        if (row + 1 != at) return Start(edge, at);
        excess -= stepExcess;
        if (excess < 0) {
            ++pixel;
            excess += denominator;
        }
        pixel += stepPixels;
        ++row;
    }
};

bool RowWay(SpanWay way) {
    return way == SpanWay::NearestRuns || way == SpanWay::NearestRow || way == SpanWay::SmoothRuns ||
           way == SpanWay::SmoothRow;
}

// Narrows [x0, x1) to the pixels whose centres lie within [from, to], with a pixel to spare each
// side; false when none is left.
bool NarrowToCentres(double from, double to, int& x0, int& x1) {
    if (!(from <= to)) return false;
    const int first = WholeAtMost(std::floor(from - 0.5), x0, x1);
    const int end = WholeAtMost(std::ceil(to - 0.5) + 1, x0, x1);
    x0 = first;
    x1 = end;
    return x0 < x1;
}

// The stretch of a row inside the quad's window of texels that show.
bool NarrowToWindow(const SoftQuad& quad, double centreY, int& x0, int& x1) {
    auto at = [&](const SoftQuad::KeepLine& line) { return line.at + line.perRow * centreY; };
    return NarrowToCentres(std::max(at(quad.keepLeft[0]), at(quad.keepLeft[1])),
                           std::min(at(quad.keepRight[0]), at(quad.keepRight[1])), x0, x1);
}

// The texel row an unturned quad's row of pixels reads (clamped to the texture).
int TexelRowOf(const SoftQuad& quad, double centreY) {
    return WholeAtMost(std::floor(quad.v0 + quad.vy * centreY), 0, quad.texture->height - 1);
}

// An unturned span narrowed to the pixels that may reach a texel of its row that is not fully
// transparent, with a texel to spare on each side.
bool NarrowToVisible(const SoftQuad& quad, double centreY, int& x0, int& x1) {
    const SoftTexture& texture = *quad.texture;
    const double uFirst = quad.u0 + quad.ux * (x0 + 0.5);
    const double uLast = quad.u0 + quad.ux * (x1 - 0.5);
    const int lastU = texture.width - 1;
    const int lastV = texture.height - 1;
    const int low = WholeAtMost(std::floor(std::min(uFirst, uLast)) - 1, 0, lastU);
    const int high = WholeAtMost(std::floor(std::max(uFirst, uLast)) + 1, 0, lastU);
    // The rows a crisp or a smoothed read may take, whichever way the coordinate rounds.
    const int middle = TexelRowOf(quad, centreY);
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
    if (quad.ux == 0) return true;
    const double a = quad.u0;
    double from = (first == 0 ? -INFINITY : first - 1 - a) / quad.ux;
    double to = (last == lastU ? INFINITY : last + 2 - a) / quad.ux;
    if (from > to) std::swap(from, to);
    return NarrowToCentres(from, to, x0, x1);
}

// Where along a row a quad's spans begin and end, row after row: by its two chains, or by every
// edge the row crosses, the crossings taken in pairs from the left.
class RowCrossings {
public:
    RowCrossings(const SoftQuad& quad, const SoftEdge* edges)
        : edges(edges), count(quad.edgeCount), split(quad.chainSplit) {
        if (split == 0) {
            for (int k = 0; k < count; ++k) walks[static_cast<size_t>(k)].row = INT_MIN;
        }
    }

    // The crossings of the row's centre line, left to right; returns how many.
    int At(int row, int64_t* crossings) {
        if (split > 0) {
            const int64_t a = Chain(chains[0], row, 0, split);
            const int64_t b = Chain(chains[1], row, split, count);
            crossings[0] = std::min(a, b);
            crossings[1] = std::max(a, b);
            return 2;
        }
        int found = 0;
        for (int k = 0; k < count; ++k) {
            const SoftEdge& edge = edges[k];
            if (row < edge.firstRow || row >= edge.endRow) continue;
            EdgeWalk& walk = walks[static_cast<size_t>(k)];
            walk.Reach(edge, row);
            int place = found++;
            for (; place > 0 && crossings[place - 1] > walk.pixel; --place) crossings[place] = crossings[place - 1];
            crossings[place] = walk.pixel;
        }
        return found;
    }

private:
    // A chain spans every row of the quad, one edge after another down the rows.
    struct ChainWalk {
        int edge = -1;
        EdgeWalk walk{};
    };

    const SoftEdge* edges;
    int count;
    int split;
    std::array<ChainWalk, 2> chains;
    std::array<EdgeWalk, MaxCorners> walks;

    int64_t Chain(ChainWalk& chain, int row, int first, int end) {
        int k = std::max(chain.edge, first);
        while (k + 1 < end && row >= edges[k].endRow) ++k;
        if (k == chain.edge) {
            chain.walk.Reach(edges[k], row);
        } else {
            chain.edge = k;
            chain.walk.Start(edges[k], row);
        }
        return chain.walk.pixel;
    }
};

// NarrowToVisible for row after row of a quad: a magnified image reads one texel row for several
// rows of pixels, mostly over the same span.
struct RowNarrowing {
    int texelRow = -1;
    int from = 0, to = 0;  // the span asked about
    bool any = false;      // and what came of it
    int narrowFrom = 0, narrowTo = 0;

    bool Narrow(const SoftQuad& quad, double centreY, int& x0, int& x1) {
        const int row = TexelRowOf(quad, centreY);
        if (row != texelRow || x0 != from || x1 != to) {
            texelRow = row;
            from = x0;
            to = x1;
            any = NarrowToVisible(quad, centreY, x0, x1);
            narrowFrom = x0;
            narrowTo = x1;
        }
        x0 = narrowFrom;
        x1 = narrowTo;
        return any;
    }
};

// Returns the pixels handed to the span loops.
int64_t DrawQuadRows(const SoftQuad& quad, const SoftEdge* edges, const SpanKernels& kernels, uint32_t* frame,
                     int pitch, int top, int bottom, uint32_t* mixed, const Hidden* hidden) {
    const int width = pitch - SpanOverrun;
    const SpanDraw draw = kernels.draw[static_cast<size_t>(BlendSlot(quad.blend))][static_cast<size_t>(quad.way)];
    const bool flat = quad.way == SpanWay::Flat;
    // Unturned spans are narrowed by the texels of their own row, turned ones by the window.
    const bool narrowRow = quad.skipClear && RowWay(quad.way);
    const bool narrowWindow = quad.skipClear && !flat && !narrowRow;
    RowNarrowing narrowing;
    SpanSource source{quad.texture, 0, 0, TexelCoordinate(quad.ux), TexelCoordinate(quad.vx), 0, quad.tint,
                      quad.skipClear, mixed};
    const double u0 = quad.u0 + quad.ux * 0.5;
    const double v0 = quad.v0 + quad.vx * 0.5;
    RowCrossings rows(quad, edges);
    std::array<int64_t, MaxCorners> crossings;
    int64_t pixels = 0;
    auto drawSpan = [&](int row, int x0, int x1) {
        if (x0 >= x1) return;
        source.column = x0;
        draw(frame + static_cast<size_t>(row) * pitch + x0, x1 - x0, source);
        pixels += x1 - x0;
    };
    const int first = std::max(quad.top, top);
    for (int row = first; row < std::min(quad.bottom, bottom); ++row) {
        const Hidden cut = hidden ? hidden[row - first] : Hidden{};
        if (Hides(cut, quad)) continue;
        const int found = rows.At(row, crossings.data());
        const double centreY = row + 0.5;
        if (!flat) {
            source.u = TexelCoordinate(u0 + quad.uy * centreY);
            source.v = TexelCoordinate(v0 + quad.vy * centreY);
        }
        for (int k = 0; k + 1 < found; k += 2) {
            int x0 = static_cast<int>(std::clamp<int64_t>(crossings[static_cast<size_t>(k)], 0, width));
            int x1 = static_cast<int>(std::clamp<int64_t>(crossings[static_cast<size_t>(k + 1)], 0, width));
            if (x0 >= x1) continue;
            if (narrowWindow && !NarrowToWindow(quad, centreY, x0, x1)) continue;
            if (narrowRow && !narrowing.Narrow(quad, centreY, x0, x1)) continue;
            if (cut.from >= cut.to || cut.from >= x1 || cut.to <= x0) {
                drawSpan(row, x0, x1);
                continue;
            }
            drawSpan(row, x0, cut.from);
            drawSpan(row, cut.to, x1);
        }
    }
    return pixels;
}

// Hides what each cover hides, row by row, a quad's rows over [first, end).
void HideUnder(const SoftQuad& quad, const SoftEdge* edges, int first, int end, int width, Hidden* hidden) {
    RowCrossings rows(quad, edges);
    std::array<int64_t, MaxCorners> crossings;
    for (int row = first; row < end; ++row) {
        Hidden& known = hidden[row - first];
        if (Hides(known, quad)) continue;
        const int found = rows.At(row, crossings.data());
        for (int k = 0; k + 1 < found; k += 2) {
            const int x0 = static_cast<int>(std::clamp<int64_t>(crossings[static_cast<size_t>(k)], 0, width));
            const int x1 = static_cast<int>(std::clamp<int64_t>(crossings[static_cast<size_t>(k + 1)], 0, width));
            if (quad.cover == Cover::Spans) Hide(known, x0, x1);
            else if (x0 < x1) HideOpaque(quad, row + 0.5, x0, x1, known);
        }
    }
}

const SoftEdge* EdgesOf(const SoftPieces& pieces, const SoftQuad& quad) {
    return quad.edgeCount <= SoftQuad::InlineEdges ? quad.edges.data() : pieces.edges.data() + quad.firstEdge;
}

// For each quad of a band, row by row, the stretch that the quads after it hide.
struct BandCovers {
    std::vector<Hidden> hidden;  // by row of the band, while the quads are gone through
    std::vector<Hidden> cuts;    // by quad, then by its row in the band
    std::vector<size_t> firstCut;
};
thread_local BandCovers Covers;

// Goes through the band's quads from the last drawn back; false when nothing hides anything: no
// quad hides another, nor the clear beneath them all where the band is cleared first.
bool FindCovers(const SoftPieces& pieces, const uint32_t* order, size_t count, int width, int top, int bottom,
                bool clear) {
    size_t last = count;
    while (last > 0 && pieces.quads[order[last - 1]].cover == Cover::None) --last;
    if (last == 0 || (last == 1 && !clear)) return false;
    auto rowsOf = [&](const SoftQuad& quad) { return std::max(0, std::min(quad.bottom, bottom) - std::max(quad.top, top)); };
    Covers.firstCut.resize(count);
    size_t total = 0;
    for (size_t k = 0; k < count; ++k) {
        Covers.firstCut[k] = total;
        total += static_cast<size_t>(rowsOf(pieces.quads[order[k]]));
    }
    Covers.cuts.assign(total, Hidden{});
    Covers.hidden.assign(static_cast<size_t>(bottom - top), Hidden{});
    for (size_t k = last; k-- > 0;) {
        const SoftQuad& quad = pieces.quads[order[k]];
        const int first = std::max(quad.top, top);
        const int rows = rowsOf(quad);
        if (rows == 0) continue;
        const auto from = Covers.hidden.begin() + (first - top);
        std::copy(from, from + rows, Covers.cuts.begin() + static_cast<ptrdiff_t>(Covers.firstCut[k]));
        if (quad.cover != Cover::None) {
            HideUnder(quad, EdgesOf(pieces, quad), first, first + rows, width, Covers.hidden.data() + (first - top));
        }
    }
    return true;
}

// Clears the band's rows but for what the quads hide: their result does not depend on it.
void ClearRows(uint32_t* frame, int pitch, int top, int bottom, const Hidden* hidden) {
    const int width = pitch - SpanOverrun;
    for (int row = top; row < bottom; ++row) {
        uint32_t* pixels = frame + static_cast<size_t>(row) * pitch;
        const Hidden cut = hidden ? hidden[row - top] : Hidden{};
        if (cut.from >= cut.to) {
            std::fill(pixels, pixels + width, 0xFF000000u);
            continue;
        }
        std::fill(pixels, pixels + cut.from, 0xFF000000u);
        std::fill(pixels + cut.to, pixels + width, 0xFF000000u);
    }
}

}  // namespace

void SkipClearTexels(bool on) {
    Switches.skipClear = on;
}

void SkipCoveredPixels(bool on) {
    Switches.skipCovered = on;
}

void SetSoftTexels(SoftTexture& texture, int w, int h, const uint32_t* pixels) {
    static uint64_t lastStamp = 0;
    texture.stamp = ++lastStamp;
    const size_t count = static_cast<size_t>(w) * h;
    texture.width = w;
    texture.height = h;
    texture.texels.assign(pixels, pixels + count);
    texture.askedBox = {0, 0, -1, -1};
    texture.plainWhite = std::all_of(pixels, pixels + count, [](uint32_t p) { return p == 0xFFFFFFFF; });
    texture.nextVisible.resize(count);
    texture.lastVisible.resize(count);
    texture.nextClear.resize(count);
    texture.nextTranslucent.resize(count);
    texture.nextOpaque.resize(count);
    for (int y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        uint16_t last = NoTexel;
        for (int x = 0; x < w; ++x) {
            if (pixels[row + x] >> 24 != 0) last = static_cast<uint16_t>(x);
            texture.lastVisible[row + x] = last;
        }
        auto next = static_cast<uint16_t>(w);
        auto nextClear = static_cast<uint16_t>(w);
        auto nextTranslucent = static_cast<uint16_t>(w);
        auto nextOpaque = static_cast<uint16_t>(w);
        for (int x = w - 1; x >= 0; --x) {
            const uint32_t alpha = pixels[row + x] >> 24;
            if (alpha != 0) next = static_cast<uint16_t>(x);
            else nextClear = static_cast<uint16_t>(x);
            if (alpha == 255) nextOpaque = static_cast<uint16_t>(x);
            else nextTranslucent = static_cast<uint16_t>(x);
            texture.nextVisible[row + x] = next;
            texture.nextClear[row + x] = nextClear;
            texture.nextTranslucent[row + x] = nextTranslucent;
            texture.nextOpaque[row + x] = nextOpaque;
        }
    }
}

// A pixel a row crossing starts or ends at lies within a pixel of the outline's sides.
void SetColumns(SoftQuad& quad, const Outline& outline, int displayW) {
    const XRange across = XRangeOf(outline);
    quad.left = WholeAtMost(std::floor(across.left) - 1, 0, displayW);
    quad.right = WholeAtMost(std::ceil(across.right) + 1, 0, displayW);
}

void SetUpSoftQuad(const SoftTexture& texture, int blend, const SoftVertex* corners, int displayW, int displayH,
                   SoftPieces& out) {
    std::array<Point, 4> at;
    for (int k = 0; k < 4; ++k) {
        const SoftVertex& c = corners[k];
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.u) || !std::isfinite(c.v)) return;
        at[static_cast<size_t>(k)] = Point{Snapped(c.x), Snapped(c.y)};
    }
    SoftQuad quad;
    quad.texture = &texture;
    quad.textureStamp = texture.stamp;
    quad.blend = static_cast<uint8_t>(blend);
    quad.tint = corners[0].colour;
    quad.skipClear = Switches.skipClear && (blend == AlphaBlend || blend == LightBlend);
    if (!MapTexels(texture, corners, at, quad)) return;
    quad.way = WayOf(texture, quad);
    Outline outline;
    std::copy(at.begin(), at.end(), outline.at.begin());
    outline.count = 4;
    if (BeyondGuardBand(outline, displayW, displayH)) CutToGuardBand(outline, displayW, displayH);
    if (outline.count < 3) return;
    const size_t edgesBefore = out.edges.size();
    if (!LayEdges(quad, outline, displayW, displayH, out) ||
        (quad.skipClear && quad.way != SpanWay::Flat && !KeepToVisible(texture, outline, displayW, displayH, quad))) {
        out.edges.resize(edgesBefore);
        return;
    }
    quad.stray = StrayOf(quad, displayW, displayH);
    quad.cover = CoverOf(quad, outline);
    SetColumns(quad, outline, displayW);
    out.quads.push_back(quad);
}

// The edges are compared through the pieces that hold them: where in its pieces a quad's
// outside edges begin says nothing of them.
bool SameSoftQuads(const SoftPieces& a, const std::vector<uint32_t>& orderA, const SoftPieces& b,
                   const std::vector<uint32_t>& orderB) {
    auto look = [](const SoftQuad& q) {
        return std::tie(q.texture, q.textureStamp, q.blend, q.way, q.skipClear, q.cover, q.stray, q.tint, q.top,
                        q.bottom, q.edgeCount, q.chainSplit, q.u0, q.ux, q.uy, q.v0, q.vx, q.vy, q.keepLeft,
                        q.keepRight);
    };
    if (orderA.size() != orderB.size()) return false;
    for (size_t k = 0; k < orderA.size(); ++k) {
        const SoftQuad& p = a.quads[orderA[k]];
        const SoftQuad& q = b.quads[orderB[k]];
        if (look(p) != look(q)) return false;
        const SoftEdge* edges = EdgesOf(a, p);
        if (!std::equal(edges, edges + p.edgeCount, EdgesOf(b, q))) return false;
    }
    return true;
}

int64_t DrawSoftBand(const SoftPieces& pieces, const uint32_t* order, size_t count, bool clear, uint32_t* frame,
                     int pitch, int top, int bottom, uint32_t* mixed) {
    const SpanKernels& kernels = Kernels();
    const bool covered = FindCovers(pieces, order, count, pitch - SpanOverrun, top, bottom, clear);
    if (clear) ClearRows(frame, pitch, top, bottom, covered ? Covers.hidden.data() : nullptr);
    int64_t pixels = 0;
    for (size_t k = 0; k < count; ++k) {
        const SoftQuad& quad = pieces.quads[order[k]];
        const Hidden* hidden = covered ? Covers.cuts.data() + Covers.firstCut[k] : nullptr;
        pixels += DrawQuadRows(quad, EdgesOf(pieces, quad), kernels, frame, pitch, top, bottom, mixed, hidden);
    }
    return pixels;
}

}  // namespace fw

// The software renderer's rasteriser: quads set up once, then drawn row by row over one band of
// the frame at a time.
//
// Coverage follows OpenGL: corners land on 1/256 of a pixel, a pixel belongs to a quad when its
// centre lies inside, and a centre exactly on an edge belongs to the quad on the edge's right or
// lower side only, so quads that share an edge never both draw its pixels. Texels are read at
// pixel centres.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/layer.h"
#include "platform/soft.h"

namespace {

constexpr double SubPixel = 256;
constexpr uint16_t NoTexel = 0xFFFF;
// Past any display: keeps conversions to int defined for corners far off screen.
constexpr double FarAway = 1 << 30;

struct Point {
    double x, y;
};

// The first pixel row or column whose centre lies at or past a coordinate.
int FirstCentreFrom(double at) {
    return static_cast<int>(std::ceil(std::clamp(at, -FarAway, FarAway) - 0.5));
}

double Snapped(float at) {
    return std::round(static_cast<double>(at) * SubPixel) / SubPixel;
}

int MakeEdges(const Point* corners, SoftEdge* edges) {
    int count = 0;
    for (int k = 0; k < 4; ++k) {
        const Point a = corners[k];
        const Point b = corners[(k + 1) % 4];
        if (a.y == b.y) continue;
        edges[count++] = SoftEdge{a.x, a.y, (b.x - a.x) / (b.y - a.y), FirstCentreFrom(std::min(a.y, b.y)),
                                  FirstCentreFrom(std::max(a.y, b.y))};
    }
    return count;
}

// Rows and edges of a quad given by its corners; false when it covers no pixel of the display.
bool PlaceCorners(const Point* corners, int displayW, int displayH, SoftQuad& quad) {
    double left = corners[0].x, right = left, top = corners[0].y, bottom = top;
    for (int k = 1; k < 4; ++k) {
        left = std::min(left, corners[k].x);
        right = std::max(right, corners[k].x);
        top = std::min(top, corners[k].y);
        bottom = std::max(bottom, corners[k].y);
    }
    if (FirstCentreFrom(right) <= 0 || FirstCentreFrom(left) >= displayW) return false;
    quad.top = std::max(FirstCentreFrom(top), 0);
    quad.bottom = std::min(FirstCentreFrom(bottom), displayH);
    quad.edgeCount = static_cast<uint8_t>(MakeEdges(corners, quad.edges));
    return quad.top < quad.bottom;
}

struct TexelBox {
    int left, top, right, bottom;  // inclusive
};

// The smallest box of texels, within the given one, holding every texel that is not fully
// transparent; false when there is none.
bool VisibleBox(const SoftTexture& texture, const TexelBox& within, TexelBox& box) {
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
    return box.right >= 0;
}

struct TexelRange {
    double low, high;
};

// Where an image has fully transparent margins and they change nothing under the blend, the quad
// shrinks to the part that can show. The margin kept around the visible texels holds every pixel
// whose centre might read one of them: a pixel's width, and half a texel more where smoothing
// reaches the neighbours. False when nothing can show.
bool ShrinkToVisible(const SoftTexture& texture, const Point* corners, SoftQuad& quad, Point* shrunk) {
    TexelRange u{1e300, -1e300}, v{1e300, -1e300};
    for (int k = 0; k < 4; ++k) {
        const double cu = quad.u0 + quad.ux * corners[k].x + quad.uy * corners[k].y;
        const double cv = quad.v0 + quad.vx * corners[k].x + quad.vy * corners[k].y;
        u = {std::min(u.low, cu), std::max(u.high, cu)};
        v = {std::min(v.low, cv), std::max(v.high, cv)};
    }
    const int reach = texture.smooth ? 1 : 0;
    auto clampU = [&](double at) { return static_cast<int>(std::clamp(at, 0.0, texture.width - 1.0)); };
    auto clampV = [&](double at) { return static_cast<int>(std::clamp(at, 0.0, texture.height - 1.0)); };
    const TexelBox within{clampU(std::floor(u.low) - reach), clampV(std::floor(v.low) - reach),
                          clampU(std::floor(u.high) + reach), clampV(std::floor(v.high) + reach)};
    TexelBox box;
    if (!VisibleBox(texture, within, box)) return false;
    const double smoothReach = texture.smooth ? 0.5 : 0.0;
    const double marginU = 1.0 / 64 + smoothReach + std::fabs(quad.ux) + std::fabs(quad.uy);
    const double marginV = 1.0 / 64 + smoothReach + std::fabs(quad.vx) + std::fabs(quad.vy);
    const TexelRange keepU{std::max(u.low, box.left - marginU), std::min(u.high, box.right + 1 + marginU)};
    const TexelRange keepV{std::max(v.low, box.top - marginV), std::min(v.high, box.bottom + 1 + marginV)};
    if (keepU.low >= keepU.high || keepV.low >= keepV.high) return false;
    // Back from texel coordinates to the display, corner by corner in the quad's own order.
    const double determinant = quad.ux * quad.vy - quad.uy * quad.vx;
    const std::array<Point, 4> texelCorners = {Point{keepU.low, keepV.low}, Point{keepU.high, keepV.low},
                                               Point{keepU.high, keepV.high}, Point{keepU.low, keepV.high}};
    for (int k = 0; k < 4; ++k) {
        const double du = texelCorners[k].x - quad.u0;
        const double dv = texelCorners[k].y - quad.v0;
        const double x = (du * quad.vy - quad.uy * dv) / determinant;
        const double y = (quad.ux * dv - du * quad.vx) / determinant;
        shrunk[k] = Point{std::round(x * SubPixel) / SubPixel, std::round(y * SubPixel) / SubPixel};
    }
    return true;
}

SpanWay WayOf(const SoftTexture& texture, const SoftQuad& quad) {
    if (texture.plainWhite) return SpanWay::Flat;
    const bool unturned = quad.uy == 0 && quad.vx == 0;
    if (texture.smooth) return unturned ? SpanWay::SmoothRow : SpanWay::Smooth;
    if (!unturned) return SpanWay::Nearest;
    return std::fabs(quad.ux) <= 0.5 ? SpanWay::NearestRuns : SpanWay::NearestRow;
}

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
    return std::isfinite(quad.u0) && std::isfinite(quad.v0);
}

// The pixels [x0, x1) of a row whose centres lie inside the quad; false when there are none.
bool RowSpan(const SoftQuad& quad, int row, int width, int& x0, int& x1) {
    const double centre = row + 0.5;
    double left = FarAway, right = -FarAway;
    for (int k = 0; k < quad.edgeCount; ++k) {
        const SoftEdge& edge = quad.edges[k];
        if (row < edge.firstRow || row >= edge.endRow) continue;
        const double x = edge.x0 + edge.slope * (centre - edge.y0);
        left = std::min(left, x);
        right = std::max(right, x);
    }
    x0 = std::max(FirstCentreFrom(left), 0);
    x1 = std::min(FirstCentreFrom(right), width);
    return x0 < x1;
}

// An unturned span narrowed to the pixels that may reach a texel that is not fully transparent,
// with a pixel and a texel to spare on each side; false when none may.
bool NarrowToVisible(const SoftQuad& quad, double centreY, int& x0, int& x1) {
    const SoftTexture& texture = *quad.texture;
    const double v = quad.v0 + quad.vy * centreY;
    const double uFirst = quad.u0 + quad.ux * (x0 + 0.5) + quad.uy * centreY;
    const double uLast = quad.u0 + quad.ux * (x1 - 0.5) + quad.uy * centreY;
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
    double from = (first - 1 - quad.u0 - quad.uy * centreY) / quad.ux - 0.5;
    double to = (last + 2 - quad.u0 - quad.uy * centreY) / quad.ux - 0.5;
    if (from > to) std::swap(from, to);
    x0 = std::max(x0, static_cast<int>(std::floor(std::max(from, -FarAway))));
    x1 = std::min(x1, static_cast<int>(std::ceil(std::min(to, FarAway))) + 1);
    return x0 < x1;
}

void DrawSpan(const SoftQuad& quad, uint32_t* destination, int x0, int x1, double centreY, uint32_t* scratch) {
    const SpanKernels& kernels = Kernels();
    const int slot = BlendSlot(quad.blend);
    const SpanWay way = quad.way;
    if (way == SpanWay::Flat) return kernels.fill[slot](destination + x0, x1 - x0, quad.tint);
    const bool unturned = way == SpanWay::NearestRuns || way == SpanWay::NearestRow || way == SpanWay::SmoothRow;
    if (unturned && quad.skipClear && !NarrowToVisible(quad, centreY, x0, x1)) return;
    const SoftTexture& texture = *quad.texture;
    const int n = x1 - x0;
    const double centreX = x0 + 0.5;
    const auto u = static_cast<float>(quad.u0 + quad.ux * centreX + quad.uy * centreY);
    const auto v = static_cast<float>(quad.v0 + quad.vx * centreX + quad.vy * centreY);
    const auto du = static_cast<float>(quad.ux);
    const auto dv = static_cast<float>(quad.vx);
    switch (way) {
        case SpanWay::NearestRuns:
            return kernels.drawRuns(destination + x0, n, texture, u, v, du, quad.tint, slot, quad.skipClear);
        case SpanWay::NearestRow: kernels.fetchNearestRow(scratch, n, texture, u, v, du); break;
        case SpanWay::Nearest: kernels.fetchNearest(scratch, n, texture, u, v, du, dv); break;
        case SpanWay::SmoothRow: kernels.fetchSmoothRow(scratch, n, texture, u, v, du, scratch + n); break;
        default: kernels.fetchSmooth(scratch, n, texture, u, v, du, dv); break;
    }
    kernels.blend[slot](destination + x0, scratch, n, quad.tint);
}

}  // namespace

void DrawSoftBand(const SoftQuad* quads, const uint32_t* order, size_t count, uint32_t* frame, int width, int top,
                  int bottom, uint32_t* scratch) {
    for (size_t k = 0; k < count; ++k) {
        const SoftQuad& quad = quads[order[k]];
        const int first = std::max(quad.top, top);
        const int end = std::min(quad.bottom, bottom);
        for (int row = first; row < end; ++row) {
            int x0 = 0;
            int x1 = 0;
            if (!RowSpan(quad, row, width, x0, x1)) continue;
            DrawSpan(quad, frame + static_cast<size_t>(row) * width, x0, x1, row + 0.5, scratch);
        }
    }
}

void SetSoftTexels(SoftTexture& texture, int w, int h, const uint32_t* pixels) {
    const size_t count = static_cast<size_t>(w) * h;
    texture.width = w;
    texture.height = h;
    texture.texels.assign(pixels, pixels + count);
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

bool SetUpSoftQuad(const SoftTexture& texture, int blend, const SoftVertex* corners, int displayW, int displayH,
                   SoftQuad& out) {
    std::array<Point, 4> at;
    for (int k = 0; k < 4; ++k) {
        at[k] = Point{Snapped(corners[k].x), Snapped(corners[k].y)};
        if (!std::isfinite(at[k].x) || !std::isfinite(at[k].y)) return false;
    }
    SoftQuad quad;
    quad.texture = &texture;
    quad.blend = static_cast<uint8_t>(blend);
    quad.tint = corners[0].colour;
    quad.skipClear = blend == AlphaBlend || blend == LightBlend;
    if (!MapTexels(texture, corners, at.data(), quad)) return false;
    quad.way = WayOf(texture, quad);
    std::array<Point, 4> shrunk;
    const Point* outline = at.data();
    if (quad.skipClear && quad.way != SpanWay::Flat) {
        if (!ShrinkToVisible(texture, at.data(), quad, shrunk.data())) return false;
        outline = shrunk.data();
    }
    if (!PlaceCorners(outline, displayW, displayH, quad)) return false;
    out = quad;
    return true;
}

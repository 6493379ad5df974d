// Platform-internal: the layer's own software renderer, shared by its files. It draws every
// operation of the drawing layer into a buffer in memory and shows it through the window surface.
//   display.cpp  the renderer behind the seam: back buffer, textures, commands, presenting
//   raster.cpp   quads turned into rows of pixels, one band of the frame at a time
//   spans.cpp    the per-pixel loops, compiled for SSE2 and for AVX2
//   bands.cpp    the threads that draw the bands
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fw {

struct TexelBox {
    int left, top, right, bottom;  // inclusive
    bool operator==(const TexelBox&) const = default;
};

struct SoftTexture {
    int width = 0;
    int height = 0;
    bool smooth = false;
    // New whenever the texels are set, and never another texture's: a quad drawn again over the same
    // stamp reads the same texels.
    uint64_t stamp = 0;
    // Every texel opaque white: a rectangle's colour needs no texel read.
    bool plainWhite = false;
    std::vector<uint32_t> texels;  // 0xAARRGGBB, straight alpha, rows top to bottom
    // For each texel, along its row: the first texel at or right of it that is not fully
    // transparent (width when none), and the last at or left of it (-1 when none, stored as
    // 0xFFFF). Drawing skips what lies outside.
    std::vector<uint16_t> nextVisible;
    std::vector<uint16_t> lastVisible;
    // For each texel: the first fully transparent texel at or right of it in its row (width when
    // none).
    std::vector<uint16_t> nextClear;
    // For each texel: the first texel at or right of it in its row that is not fully opaque, and
    // the first that is (width when none).
    std::vector<uint16_t> nextTranslucent;
    std::vector<uint16_t> nextOpaque;
    // The box of texels last asked about, the box of visible texels found in it (none when its
    // right is -1) and whether it holds a clear texel: a sprite drawn many times asks about the
    // same cell over and over. Only the program's own thread, which sets quads up, uses them.
    mutable TexelBox askedBox{0, 0, -1, -1};
    mutable TexelBox visibleBox{0, 0, -1, -1};
    mutable bool clearInBox = false;
};
void SetSoftTexels(SoftTexture& texture, int w, int h, const uint32_t* pixels);

// An edge of a quad's outline, from its upper to its lower end, in 1/256 of a pixel. Only edges
// that cross the centre line of some row are kept, so dy > 0 always. Outlines lie within a guard
// band a million pixels round the display: every coordinate and difference fits 31 bits (checked
// where they are made), and every product of the edge walk 64 bits.
struct SoftEdge {
    int32_t x, y;
    int32_t dx, dy;  // dy > 0
    int32_t firstRow, endRow;  // the rows whose centres it spans, [firstRow, endRow)
    bool operator==(const SoftEdge&) const = default;
};

// How a quad's spans are drawn, chosen once for the quad.
enum class SpanWay : uint8_t {
    Flat,         // one colour: a rectangle or a line
    NearestRuns,  // crisp, unturned, magnified: runs of equal texels
    NearestRow,   // crisp, unturned: one texel row a span
    Nearest,      // crisp, turned
    SmoothRuns,   // smoothed, unturned, magnified: runs between two texel centres
    SmoothRow,    // smoothed, unturned
    Smooth,       // smoothed, turned
};
constexpr int SpanWayCount = 7;

// What a quad hides of the quads drawn before it, pixel for pixel: the result of an opaque
// source under the solid or the alpha blend does not depend on what lies beneath.
enum class Cover : uint8_t {
    None,
    Spans,         // every pixel it draws (solid blend, or an opaque flat colour)
    OpaqueTexels,  // crisp and unturned at full alpha: the pixels that can only read opaque texels
};

struct TexelRange {
    double low, high;
};

// A quad ready to draw (cut to the guard band where it reached beyond it): its rows, its edges,
// and the affine map from a display point to texel coordinates (texel k covers [k, k + 1)). A
// pixel is drawn when its centre lies inside: where an odd number of edges cross the row to its
// left, a crossing exactly at the centre counting as left of it.
struct SoftQuad {
    const SoftTexture* texture = nullptr;
    uint64_t textureStamp = 0;  // its texels' when the quad was set up
    uint8_t blend = 0;
    SpanWay way = SpanWay::Flat;
    bool skipClear = false;  // alpha and light blends: fully transparent texels change nothing
    Cover cover = Cover::None;
    // How far the span loops' float texel coordinates may stray from the exact ones, in texels.
    float stray = 0;
    uint32_t tint = 0;  // 0xAARRGGBB
    int top = 0;        // rows [top, bottom)
    int bottom = 0;
    int left = 0;       // columns [left, right) on the display that its spans may reach
    int right = 0;
    // Its edges: in the quad when there are at most InlineEdges of them, else from firstEdge on
    // among the edges set up beside the quads. An outline that every row crosses twice (a convex
    // one, say) keeps them as two chains, each top to bottom: [0, chainSplit) and the rest.
    static constexpr int InlineEdges = 4;
    uint8_t edgeCount = 0;
    uint8_t chainSplit = 0;  // 0 for any other outline
    uint32_t firstEdge = 0;
    std::array<SoftEdge, InlineEdges> edges;
    double u0, ux, uy;  // u = u0 + ux * x + uy * y at display point (x, y)
    double v0, vx, vy;
    // With skipClear, where along each row pixels may show anything, for u and for v: pixels whose
    // centres lie left of a left line or right of a right line are left out, and only those.
    struct KeepLine {
        double at, perRow;  // display x = at + perRow * y
        bool operator==(const KeepLine&) const = default;
    };
    std::array<KeepLine, 2> keepLeft{{{-INFINITY, 0}, {-INFINITY, 0}}};
    std::array<KeepLine, 2> keepRight{{{INFINITY, 0}, {INFINITY, 0}}};
};

// The quads set up for a frame, and the edges of those with more than fit in a quad.
struct SoftPieces {
    std::vector<SoftQuad> quads;
    std::vector<SoftEdge> edges;
    void Clear() {
        quads.clear();
        edges.clear();
    }
};

struct SoftVertex {
    float x, y;
    uint32_t colour;  // 0xAARRGGBB
    float u, v;       // 0-1 across the texture
};
// Prepares a quad of four corners in order round it, adding what it draws to out: nothing when it
// covers no pixel of the display or any of its numbers is not finite. A quad that is not convex
// covers the centres inside its outline, each once.
void SetUpSoftQuad(const SoftTexture& texture, int blend, const SoftVertex* corners, int displayW, int displayH,
                   SoftPieces& out);
// Whether two lists of quads, each named by order into its own pieces, draw the same pixels over a
// band cleared first: the same quads, set up alike over the same texels, in the same order.
bool SameSoftQuads(const SoftPieces& a, const std::vector<uint32_t>& orderA, const SoftPieces& b,
                   const std::vector<uint32_t>& orderB);
// Draws the quads named by order, in that order, over the rows [top, bottom) of the frame, whose
// rows lie pitch pixels apart and reach SpanOverrun pixels past the display's width, the rows first
// cleared to black where clear is set; nothing is drawn, nor cleared, where a quad later in the
// order covers it. mixed holds a row of the widest texture. Returns the pixels it handed to the
// span loops.
int64_t DrawSoftBand(const SoftPieces& pieces, const uint32_t* order, size_t count, bool clear, uint32_t* frame,
                     int pitch, int top, int bottom, uint32_t* mixed);

// ---- Spans (spans.cpp) ------------------------------------------------------------------
// The per-pixel loops. The same source is compiled once for SSE2, every x86-64 processor's floor,
// and once for AVX2, chosen at run time when the processor has it.
struct SpanSource {
    const SoftTexture* texture;
    float u, v;    // texel coordinates at the centre of the row's column 0
    float du, dv;  // and their step a column
    int column;    // the span's first column
    uint32_t tint;  // 0xAARRGGBB; for a flat span the colour itself
    bool skipClear;
    uint32_t* mixed;  // room for a row of the texture
};
// The span loops work in whole vectors of this many pixels: they read and write back up to this
// many pixels past a span's end, which the back buffer's rows have room for.
constexpr int SpanOverrun = 16;
using SpanDraw = void (*)(uint32_t* destination, int n, const SpanSource& source);
struct SpanKernels {
    // Indexed by BlendSlot, then by SpanWay.
    std::array<std::array<SpanDraw, SpanWayCount>, 4> draw;
};
// The kernels for this processor, or the SSE2 ones while those are forced.
const SpanKernels& Kernels();
// Index into blend and fill for a blend mode of the layer.
int BlendSlot(int blend);

// ---- Bands (bands.cpp) ------------------------------------------------------------------
// Runs work(band, worker) for bands 0 to count - 1 over the renderer's threads and the calling
// one. A band is drawn by one thread only, so pixels need no locks.
using BandWork = void (*)(void* context, int band, int worker);
// Threads beside the calling one from the next start (0: one for each other processor).
void SetBandHelpers(int helpers);
void StartBandThreads();
void StopBandThreads();
int BandWorkers();  // threads that draw, the calling one included
// Sets the other threads to work and returns at once (first finishing a job still under way).
void StartBands(int count, BandWork work, void* context);
// The calling thread takes the bands left and returns when all are done.
void FinishBands();
void RunBands(int count, BandWork work, void* context);

}  // namespace fw

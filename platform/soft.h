// Platform-internal: the layer's own software renderer, shared by its files. It draws every
// operation of the drawing layer into a buffer in memory and shows it through the window surface.
//   soft_display.cpp  the renderer behind the seam: back buffer, textures, commands, presenting
//   soft_raster.cpp   quads turned into rows of pixels, one band of the frame at a time
//   soft_spans.cpp    the per-pixel loops, compiled for SSE2 and for AVX2
//   soft_bands.cpp    the threads that draw the bands
#pragma once

#include <cstdint>
#include <vector>

struct SoftTexture {
    int width = 0;
    int height = 0;
    bool smooth = false;
    // Every texel opaque white: a rectangle's colour needs no texel read.
    bool plainWhite = false;
    std::vector<uint32_t> texels;  // 0xAARRGGBB, straight alpha, rows top to bottom
    // For each texel, along its row: the first texel at or right of it that is not fully
    // transparent (width when none), and the last at or left of it (-1 when none, stored as
    // 0xFFFF). Drawing skips what lies outside.
    std::vector<uint16_t> nextVisible;
    std::vector<uint16_t> lastVisible;
};
void SetSoftTexels(SoftTexture& texture, int w, int h, const uint32_t* pixels);

// One quad ready to draw: the rows it covers, its edges, and the affine map from a display point
// to texel coordinates (texel k covers [k, k + 1)).
struct SoftEdge {
    double x0, y0;   // a point of the edge
    double slope;    // dx / dy
    int firstRow;    // rows whose centres the edge spans, [firstRow, endRow)
    int endRow;
};

enum class SpanWay : uint8_t {
    Flat,            // one colour: a rectangle or a line
    NearestRuns,     // unturned, magnified, crisp: runs of equal texels
    NearestRow,      // unturned, crisp
    Nearest,         // turned, crisp
    SmoothRow,       // unturned, smoothed
    Smooth,          // turned, smoothed
};

struct SoftQuad {
    const SoftTexture* texture = nullptr;
    uint8_t blend = 0;
    SpanWay way = SpanWay::Flat;
    uint8_t edgeCount = 0;
    bool skipClear = false;  // alpha and light blends: fully transparent texels change nothing
    uint32_t tint = 0;       // 0xAARRGGBB
    int top = 0;             // rows [top, bottom)
    int bottom = 0;
    SoftEdge edges[4];
    double u0, ux, uy;  // u = u0 + ux * x + uy * y at display point (x, y)
    double v0, vx, vy;
};

struct SoftVertex {
    float x, y;
    uint32_t colour;  // 0xAARRGGBB
    float u, v;       // 0-1 across the texture
};
// Prepares a quad of four corners in order around it; false for one that covers nothing.
bool SetUpSoftQuad(const SoftTexture& texture, int blend, const SoftVertex* corners, int displayW, int displayH,
                   SoftQuad& out);
// Draws the quads named by order, in that order, over the rows [top, bottom) of the frame. scratch
// holds the frame's width and the widest texture's.
void DrawSoftBand(const SoftQuad* quads, const uint32_t* order, size_t count, uint32_t* frame, int width, int top,
                  int bottom, uint32_t* scratch);

// ---- Spans (soft_spans.cpp) ------------------------------------------------------------------
// The per-pixel loops. The same source is compiled once for SSE2, every x86-64 processor's floor,
// and once for AVX2, chosen at run time when the processor has it. Texel coordinates u and v start
// at the first pixel's centre and step by du and dv a pixel.
struct SpanKernels {
    // Texels along a span into out: crisp or smoothed, turned or along one texel row.
    void (*fetchNearest)(uint32_t* out, int n, const SoftTexture& texture, float u, float v, float du, float dv);
    void (*fetchNearestRow)(uint32_t* out, int n, const SoftTexture& texture, float u, float v, float du);
    void (*fetchSmooth)(uint32_t* out, int n, const SoftTexture& texture, float u, float v, float du, float dv);
    // mixed holds at least the texture's width.
    void (*fetchSmoothRow)(uint32_t* out, int n, const SoftTexture& texture, float u, float v, float du,
                           uint32_t* mixed);
    // An unturned crisp span magnified at least twofold, drawn run by run of equal texels.
    void (*drawRuns)(uint32_t* destination, int n, const SoftTexture& texture, float u, float v, float du,
                     uint32_t tint, int slot, bool skipClear);
    // Source pixels times the tint, blended into the destination; one per blend mode.
    void (*blend[4])(uint32_t* destination, const uint32_t* source, int n, uint32_t tint);
    // One colour, already tinted, over a span; one per blend mode.
    void (*fill[4])(uint32_t* destination, int n, uint32_t colour);
};
// The kernels for this processor, or the SSE2 ones while those are forced.
const SpanKernels& Kernels();
// Index into blend and fill for a blend mode of the layer.
int BlendSlot(int blend);

// ---- Bands (soft_bands.cpp) ------------------------------------------------------------------
// Runs work(band, worker) for bands 0 to count - 1 over the renderer's threads and the calling
// one, returning when all are done. A band is drawn by one thread only, so pixels need no locks.
using BandWork = void (*)(void* context, int band, int worker);
void StartBandThreads();
void StopBandThreads();
int BandWorkers();  // threads that draw, the calling one included
void RunBands(int count, BandWork work, void* context);

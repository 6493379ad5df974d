// Platform-internal: the software renderer's switches and counters, which only the headless rig
// turns and reads.
#pragma once

#include <cstdint>

namespace fw {

// Pixels handed to the per-pixel loops since the software display opened, once what waits is drawn.
int64_t SoftPixelsDrawn();
// The SSE2 loops even where the processor has AVX2.
void ForceSse2Loops(bool on);
// How the software renderer splits the next display's frame: rows a band and drawing threads
// beside the program's own (0 for each: the usual).
void SplitSoftFrame(int bandRows, int helpers);
// Whether the software renderer leaves out pixels that read only fully transparent texels (on).
void SkipClearTexels(bool on);
// Whether the software renderer leaves out pixels that a quad drawn later covers (on).
void SkipCoveredPixels(bool on);
// Whether a band of the frame drawn with the same quads as last time keeps its pixels (on).
void ReuseUnchangedBands(bool on);

}  // namespace fw

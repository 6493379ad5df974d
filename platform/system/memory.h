// Platform-internal: the byte count MemoryInUse reports. Every part of the layer that holds
// textures, pixmaps or sounds adds what it allocates and takes it off again when it frees.
#pragma once

#include <cstdint>

namespace fw {

void TrackMemory(int64_t delta);
// Heap trims ReclaimMemory has started, and a wait for the one under way to finish.
int MemoryTrimsStarted();
void FinishMemoryTrim();

}  // namespace fw

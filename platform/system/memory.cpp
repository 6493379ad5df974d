// Memory accounting: the bytes the layer holds in textures, pixmaps and sounds. Handing freed heap
// back to the system is the backend's: system/reclaim.cpp on the desktop, web/reclaim.cpp in the
// browser.
#include <atomic>

#include "platform/system/memory.h"
#include "platform/platform.h"

namespace fw {

namespace {
// Sound bytes may be counted from the audio thread.
std::atomic<int64_t> TrackedBytes{0};
}  // namespace

void TrackMemory(int64_t delta) {
    TrackedBytes += delta;
}

int64_t MemoryInUse() {
    return TrackedBytes;
}

}  // namespace fw

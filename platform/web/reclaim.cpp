// Handing freed heap back to the system, in the browser: a WebAssembly memory only grows, so
// nothing can be handed back and no trim ever starts.
#include "platform/system/memory.h"
#include "platform/platform.h"

namespace fw {

int64_t ReclaimMemory() {
    return 0;
}

int MemoryTrimsStarted() {
    return 0;
}

void FinishMemoryTrim() {}

}  // namespace fw

// Handing freed heap back to the system, on the desktop.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/system/memory.h"
#include "platform/platform.h"

namespace fw {

namespace {

// Memory is freed when its last reference goes, and the allocator keeps what was freed for the
// allocations to come. Once this much more has been freed since the heap was last this empty, the
// surplus is worth handing back to the system.
constexpr int64_t ReclaimWorthBytes = int64_t{4} << 20;

// Handing memory back walks the whole heap and can take a good part of a second, so it runs on a
// thread of its own, never in a frame.
struct ReclaimState {
    std::thread worker;
    std::atomic<bool> busy{false};
    std::atomic<int64_t> freed{0};  // by trims finished since ReclaimMemory last reported
    int64_t lowestFree = 0;         // the least free heap seen since the last trim
    int trims = 0;
    ~ReclaimState() {
        if (worker.joinable()) worker.join();
    }
};
ReclaimState Reclaim;

int64_t FreeHeapBytes() {
    return static_cast<int64_t>(mallinfo2().fordblks);
}

int64_t ResidentBytes() {
    long total = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    if (std::fscanf(statm, "%ld %ld", &total, &resident) != 2) resident = 0;
    std::fclose(statm);
    return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

void Trim() {
    const int64_t before = ResidentBytes();
    malloc_trim(0);
    Reclaim.freed += std::max<int64_t>(0, before - ResidentBytes());
    Reclaim.busy = false;
}

void FinishTrim() {
    if (Reclaim.worker.joinable()) Reclaim.worker.join();
}

}  // namespace

// Reports what trims finished since the last call gave back, and starts one when enough has been
// freed since: the game calls this every other frame, so it must cost next to nothing.
int64_t ReclaimMemory() {
    if (Reclaim.busy) return 0;
    FinishTrim();
    const int64_t freed = Reclaim.freed.exchange(0);
    const int64_t free = FreeHeapBytes();
    Reclaim.lowestFree = std::min(Reclaim.lowestFree, free);
    if (free - Reclaim.lowestFree >= ReclaimWorthBytes) {
        Reclaim.lowestFree = free;
        Reclaim.busy = true;
        Reclaim.trims += 1;
        Reclaim.worker = std::thread(Trim);
    }
    return freed;
}

int MemoryTrimsStarted() {
    return Reclaim.trims;
}

void FinishMemoryTrim() {
    FinishTrim();
}

}  // namespace fw

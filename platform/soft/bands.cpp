// The software renderer's drawing threads: one for each processor beside the calling thread, each
// taking the next band of the frame until none is left.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/soft/soft.h"

namespace {

constexpr int MaxWorkers = 16;

struct BandJob {
    BandWork work = nullptr;
    void* context = nullptr;
    int count = 0;
};

struct BandPool {
    std::vector<std::thread> threads;
    BandJob job;
    // Bumped for every job; the threads sleep on it between jobs.
    std::atomic<uint32_t> generation{0};
    std::atomic<int> nextBand{0};
    std::atomic<int> busy{0};  // threads still on the current job
    std::atomic<bool> quit{false};
    bool started = false;  // a job was started and not yet finished
    ~BandPool() { Stop(); }
    void Stop();
};
BandPool Pool;

void TakeBands(int worker) {
    for (int band = Pool.nextBand.fetch_add(1); band < Pool.job.count; band = Pool.nextBand.fetch_add(1)) {
        Pool.job.work(Pool.job.context, band, worker);
    }
}

void WorkerLoop(int worker, uint32_t seen) {
    for (;;) {
        Pool.generation.wait(seen);
        seen = Pool.generation.load();
        if (Pool.quit.load()) return;
        TakeBands(worker);
        if (Pool.busy.fetch_sub(1) == 1) Pool.busy.notify_one();
    }
}

// Also at the program's end, so that threads still waiting for work never outlive it.
void BandPool::Stop() {
    if (threads.empty()) return;
    quit = true;
    generation.fetch_add(1);
    generation.notify_all();
    for (auto& thread : threads) thread.join();
    threads.clear();
}

// A forked child (the tests run whole programs that way) has none of the drawing threads: it
// lets go of them, as they cannot be joined there, and draws every band on its own thread.
void ForgetThreadsInChild() {
    for (auto& thread : Pool.threads) thread.detach();
    Pool.threads.clear();
    Pool.busy = 0;
    Pool.started = false;
}

}  // namespace

void StartBandThreads() {
    static std::once_flag forkWatched;
    std::call_once(forkWatched, [] { pthread_atfork(nullptr, nullptr, ForgetThreadsInChild); });
    if (!Pool.threads.empty()) return;
    Pool.quit = false;
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    const int helpers = std::clamp(processors, 1, MaxWorkers) - 1;
    const uint32_t now = Pool.generation.load();
    for (int worker = 1; worker <= helpers; ++worker) Pool.threads.emplace_back(WorkerLoop, worker, now);
}

void StopBandThreads() {
    FinishBands();
    Pool.Stop();
}

int BandWorkers() {
    return static_cast<int>(Pool.threads.size()) + 1;
}

void StartBands(int count, BandWork work, void* context) {
    FinishBands();
    if (count <= 0) return;
    Pool.job = BandJob{work, context, count};
    Pool.nextBand = 0;
    Pool.started = true;
    if (Pool.threads.empty()) return;
    Pool.busy = static_cast<int>(Pool.threads.size());
    Pool.generation.fetch_add(1);
    Pool.generation.notify_all();
}

void FinishBands() {
    if (!Pool.started) return;
    TakeBands(0);
    for (int left = Pool.busy.load(); left != 0; left = Pool.busy.load()) Pool.busy.wait(left);
    Pool.started = false;
}

void RunBands(int count, BandWork work, void* context) {
    StartBands(count, work, context);
    FinishBands();
}

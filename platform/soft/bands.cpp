// The software renderer's drawing threads: one for each processor beside the calling thread, each
// taking the next band of the frame until none is left.
//
// They are POSIX threads rather than std::thread: a forked child has none of them, and a
// pthread_t it cannot join is simply let go, where a std::thread would have to be detached (a call
// into a thread that does not exist there) or would end the program when destroyed.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/soft/soft.h"

namespace fw {

namespace {

constexpr int MaxWorkers = 16;

struct BandJob {
    BandWork work = nullptr;
    void* context = nullptr;
    int count = 0;
};

struct BandPool {
    std::vector<pthread_t> threads;
    int helpersWanted = 0;  // 0: one for each processor beside the calling thread
    BandJob job;
    // Bumped for every job; the threads sleep on it between jobs.
    std::atomic<uint32_t> generation{0};
    uint32_t firstGeneration = 0;  // when the threads were made, which they wait past
    std::atomic<int> nextBand{0};
    std::atomic<int> busy{0};  // threads still on the current job
    std::atomic<bool> quit{false};
    bool started = false;  // a job was started and not yet finished
    pthread_t owner{};     // the thread that started it, which alone may finish it
    ~BandPool() { Stop(); }
    void Stop();
};
BandPool Pool;

void TakeBands(int worker) {
    for (int band = Pool.nextBand.fetch_add(1); band < Pool.job.count; band = Pool.nextBand.fetch_add(1)) {
        Pool.job.work(Pool.job.context, band, worker);
    }
}

void* WorkerLoop(void* argument) {
    const auto worker = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    for (uint32_t seen = Pool.firstGeneration;;) {
        Pool.generation.wait(seen);
        seen = Pool.generation.load();
        if (Pool.quit.load()) return nullptr;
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
    for (pthread_t thread : threads) pthread_join(thread, nullptr);
    threads.clear();
}

// Before a fork (the tests run whole programs that way), the job under way is finished, so that
// the child's copy of the frame is whole: the child has none of the drawing threads, and bands
// they had half drawn could not be drawn again without blending twice.
void FinishBandsBeforeFork() {
    if (Pool.started && pthread_equal(Pool.owner, pthread_self())) FinishBands();
}

// The child lets go of the threads it does not have, without a call into any of them, and draws
// every band on its own thread from then on.
void ForgetThreadsInChild() {
    Pool.threads.clear();
    Pool.busy = 0;
    Pool.started = false;
}

}  // namespace

void SetBandHelpers(int helpers) {
    Pool.helpersWanted = std::clamp(helpers, 0, MaxWorkers - 1);
}

void StartBandThreads() {
    static std::once_flag forkWatched;
    std::call_once(forkWatched, [] { pthread_atfork(FinishBandsBeforeFork, nullptr, ForgetThreadsInChild); });
    if (!Pool.threads.empty()) return;
    Pool.quit = false;
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    const int helpers = Pool.helpersWanted > 0 ? Pool.helpersWanted : std::clamp(processors, 1, MaxWorkers) - 1;
    Pool.firstGeneration = Pool.generation.load();
    for (int worker = 1; worker <= helpers; ++worker) {
        pthread_t thread;
        // Where no thread can be made (a browser without shared memory), the calling thread draws alone.
        if (pthread_create(&thread, nullptr, WorkerLoop, reinterpret_cast<void*>(static_cast<intptr_t>(worker))) != 0) {
            break;
        }
        Pool.threads.push_back(thread);
    }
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
    Pool.owner = pthread_self();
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

}  // namespace fw

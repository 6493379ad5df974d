/*
 * The desktop worker is a real thread that sleeps on one condition variable under the caller's
 * mutex: WakeWorker ends that sleep, and LendTurn has nothing to do.
 */
#include <condition_variable>
#include <thread>

#include "online/worker.h"

namespace fw {

namespace {
std::thread Worker;
std::condition_variable Wake;
}  // namespace

void StartWorker(void (*work)()) { Worker = std::thread(work); }

void JoinWorker() { Worker.join(); }

void WaitForWish(std::unique_lock<std::mutex>& lock, const WorkerClock::time_point* until,
                 const std::function<bool()>& woken) {
    if (until) {
        Wake.wait_until(lock, *until, woken);
        return;
    }
    Wake.wait(lock, woken);
}

void WakeWorker() { Wake.notify_one(); }

// The thread takes its turns itself.
void LendTurn() {}

}  // namespace fw

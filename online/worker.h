// The exchange's own line of work beside the frames: a thread on the desktop; in the browser, which
// gives a page one thread, a fiber the frame thread lends a turn to once a frame.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace fw {

using WorkerClock = std::chrono::steady_clock;

void StartWorker(void (*work)());
// Once the work was asked to stop: returns when it has.
void JoinWorker();
// The worker waits, the lock held, until woken() holds or the time given (if any) comes.
void WaitForWish(std::unique_lock<std::mutex>& lock, const WorkerClock::time_point* until,
                 const std::function<bool()>& woken);
// From the frame thread, after a wish was handed over.
void WakeWorker();
// From the frame thread once a frame: where the worker has no thread, it runs until it waits.
void LendTurn();

}  // namespace fw

#pragma once
// The server's clock: the system's UTC time plus an offset that only the test switch moves.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace fw::server {

class Clock {
public:
    int64_t NowMs() const {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + offsetMs_.load();
    }
    int64_t NowSeconds() const { return NowMs() / 1000; }
    void Advance(int64_t ms) { offsetMs_ += ms; }

private:
    std::atomic<int64_t> offsetMs_{0};
};

// Periods in UTC: days since 1970-01-01, weeks starting on Mondays (1970-01-01 was a Thursday).
inline int64_t DayOf(int64_t ms) { return ms / 86400000; }
inline int64_t WeekOf(int64_t ms) { return (DayOf(ms) + 3) / 7; }

}  // namespace fw::server

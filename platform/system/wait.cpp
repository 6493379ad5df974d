// Waiting on the desktop: the thread sleeps.
#include <chrono>
#include <thread>

#include "platform/system/system.h"

namespace fw {

void WaitRealMillis(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace fw

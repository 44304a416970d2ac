/*
 * Counts time from a base fixed on the first call, so values start near zero and never go
 * backwards.
 */
#include "engine/core/clock.h"

#include <chrono>
#include <thread>

namespace Sys {

int64_t Nanoseconds() {
    static const auto baseTime = std::chrono::steady_clock::now();
    return std::chrono::nanoseconds(std::chrono::steady_clock::now() - baseTime).count();
}

int Milliseconds() {
    // Division truncates: 1,999,999 nanoseconds give 1.
    return static_cast<int>(Nanoseconds() / NANOSECONDS_PER_MILLISECOND);
}

void SleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Sys

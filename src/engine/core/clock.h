#pragma once

#include <cstdint>

namespace Sys {

constexpr int64_t NANOSECONDS_PER_MILLISECOND = 1'000'000;

/// Nanoseconds of the steady clock since the engine first read it. Any thread.
int64_t Nanoseconds();

/// The same clock in milliseconds. The frame loop ends the process before this overflows.
int Milliseconds();

/// Suspends the calling thread for at least this long.
void SleepMilliseconds(int milliseconds);

} // namespace Sys

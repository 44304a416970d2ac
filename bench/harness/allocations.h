#pragma once

#include <functional>

namespace Bench {

/// Whether `work` allocates nothing from the heap on this thread. Every program of the benchmarks counts allocations.
bool AllocatesNothing(const std::function<void()>& work);

} // namespace Bench

#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <vector>

#include "common/bytes.h"

// A fuzz target is a file that defines Run and Seeds.
namespace Fuzz {

/// Tries one input. A drop may escape; a crash, a fatal error or a failed Check is a find.
void Run(ByteSpan input);

/// Sound inputs to start from, made by the real writers where there are any.
std::vector<Bytes> Seeds();

inline void Check(bool holds, std::source_location where = std::source_location::current()) {
    if (!holds) {
        std::fprintf(stderr, "%s:%u: check failed\n", where.file_name(), where.line());
        std::abort();
    }
}

} // namespace Fuzz

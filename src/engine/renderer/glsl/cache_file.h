#pragma once

#include <cstdint>
#include <span>

#include "common/bytes.h"
#include "engine/renderer/glsl/compile_macros.h"

/// What a cached program binary was made from.
struct CacheKey {
    uint32_t sourceChecksum = 0;
    uint32_t driverChecksum = 0;
    std::span<const CompileMacro> macros; ///< All that the program has, whether on or off.
};

struct CachedBinary {
    enum class Status {
        USABLE,
        STALE,   ///< Of other sources, or no cache file at all.
        FOREIGN, ///< Of another driver or format version, as the other files will then be.
        WRONG_SIZE,
    };

    Status status;
    uint32_t format = 0;
    ByteSpan binary; ///< A view of the file.
};

Bytes WriteCacheFile(const CacheKey& key, uint32_t format, ByteSpan binary);

CachedBinary ReadCacheFile(ByteSpan file, const CacheKey& key);

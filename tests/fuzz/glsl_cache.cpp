// The header of a cached program binary.

#include "engine/renderer/glsl/cache_file.h"
#include "fuzz/harness/fuzz.h"

namespace {

constexpr CompileMacro MACROS[] = {USE_VERTEX_SKINNING, USE_VERTEX_ANIMATION, USE_DEPTH_FADE};
// Seeds are written and inputs read with this one key, so a seed is not turned away for a key that
// differs.
constexpr CacheKey KEY = {0x12345678, 0x9abcdef0, MACROS};

} // namespace

void Fuzz::Run(ByteSpan input) {
    CachedBinary cached = ReadCacheFile(input, KEY);
    if (cached.status != CachedBinary::Status::USABLE) {
        // Whatever the reason for a refusal, no bytes may be left for a caller to use.
        Check(cached.binary.empty());
        return;
    }
    Bytes rewritten = WriteCacheFile(KEY, cached.format, cached.binary);
    // Equal sizes mean that a usable file has no bytes beyond what the writer would put there.
    Check(rewritten.size() == input.size());
    Check(AsText(ReadCacheFile(rewritten, KEY).binary) == AsText(cached.binary));
}

std::vector<Bytes> Fuzz::Seeds() {
    return {WriteCacheFile(KEY, 7, AsBytes("a binary")), WriteCacheFile(KEY, 0, {})};
}

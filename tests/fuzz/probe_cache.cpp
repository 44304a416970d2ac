// The saved grid of a map's reflection probes.

#include "engine/renderer/world/probe_cache.h"
#include "fuzz/harness/fuzz.h"

void Fuzz::Run(ByteSpan input) {
    const Result<ProbeCacheFile> cache = ReadProbeCache(AsText(input));
    if (!cache)
        return;
    // The loader reads the head first: a whole file must give the same head.
    const Result<ProbeCacheFile> head = ReadProbeCacheHead(AsText(input));
    Check(head && head->version == cache->version && head->header == cache->header &&
          head->probeSize == cache->probeSize && head->spacing == cache->spacing);
    if (cache->version != ProbeCacheFile::VERSION)
        return;
    Check(cache->cells.size() == uint64_t{cache->gridSize.x} * cache->gridSize.y * cache->gridSize.z);
    for (uint32_t probe : cache->cells)
        Check(probe <= cache->origins.size());

    // Origins lose digits to the text once; after that the text is stable.
    const std::string written = WriteProbeCache(*cache);
    const Result<ProbeCacheFile> again = ReadProbeCache(written);
    Check(static_cast<bool>(again));
    Check(again->cells == cache->cells);
    Check(WriteProbeCache(*again) == written);
}

std::vector<Bytes> Fuzz::Seeds() {
    const ProbeCacheFile twoProbes{.header = "1104 1296 2016 120 2424",
                                   .probeSize = 32,
                                   .spacing = 256,
                                   .gridSize = {3, 2, 1},
                                   .origins = {{128, 0, 64}, {-96.5f, 32, 1e4f}},
                                   .cells = {0, 1, 1, 2, 2, 0}};
    return {ToBytes(AsBytes(WriteProbeCache(twoProbes))),
            ToBytes(AsBytes(WriteProbeCache({.gridSize = {1, 1, 1}, .cells = {0}})))};
}

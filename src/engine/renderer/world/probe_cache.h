#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/math.h"
#include "common/result.h"

/// The text file that keeps the placed reflection probes of a map, and which probe serves each cell of its grid.
/// The cube maps themselves are files beside it.
struct ProbeCacheFile {
    /// The only layout there is. A file of another version is read no further than its key.
    static constexpr uint32_t VERSION = 0;

    uint32_t version = VERSION;
    std::string header; ///< The map's lump lengths.

    uint32_t probeSize = 0; ///< The side of each cube map.
    uint32_t spacing = 0;
    glm::uvec3 gridSize{0};

    /// Of probes 1 on: the default probe is never kept.
    std::vector<Vec3> origins;
    /// One for each cell, x fastest; 0 is the default probe, and none is beyond the probes.
    std::vector<uint32_t> cells;
};

/// Reads a whole file. Every number is checked: a float must be finite, the cells as many as the grid has and each
/// at most the number of probes, and nothing may follow. Carriage returns before a line's end are ignored.
Result<ProbeCacheFile> ReadProbeCache(std::string_view text);

/// Reads only what a file was made for: its first line, and for the current version its second, so that a file made
/// for another map or other settings is told apart from a damaged one.
Result<ProbeCacheFile> ReadProbeCacheHead(std::string_view text);

/// The text that ReadProbeCache reads back as the same record.
std::string WriteProbeCache(const ProbeCacheFile& cache);

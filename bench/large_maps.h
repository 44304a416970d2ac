#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/format.h"
#include "harness/bench.h"
#include "standin/content/map_builder.h"
#include "support/renderer/renderer_host.h"

namespace Bench {

/// Where MountLargeMaps puts the large map of so many surfaces.
inline std::string LargeMapName(int surfaces) {
    return Str::Format("maps/%d.bsp", surfaces);
}

/// Mounts a large map of `small`, twice `small`, half `large` and `large` surfaces, then compares the cost of each
/// further surface from half `large` to `large` with that from `small` to twice `small`, so that what a map costs
/// whatever its size cancels. `seconds` times the work for the map of so many surfaces. Each size's time is the median
/// of its rounds, after one to warm up: a difference of two single times is at the mercy of one interruption.
inline Figures ComparePerFurtherSurface(Testing::RendererHost& host, int small, int large, int rounds,
                                        const std::function<double(int surfaces)>& seconds) {
    std::vector<Testing::PakFile> maps;
    for (int surfaces : {small, 2 * small, large / 2, large})
        maps.emplace_back(LargeMapName(surfaces), Content::LargeMap(surfaces).Write());
    host.files.Mount(maps);
    const int sizes[] = {large, large / 2, 2 * small, small};
    std::vector<double> times[std::size(sizes)];
    for (int round = 0; round <= rounds; round++) {
        for (size_t size = 0; size < std::size(sizes); size++) {
            const double time = seconds(sizes[size]);
            if (round > 0)
                times[size].push_back(time);
        }
    }
    double medians[std::size(sizes)];
    for (size_t size = 0; size < std::size(sizes); size++)
        medians[size] = Median(times[size]);
    return {(medians[0] - medians[1]) / (sizes[0] - sizes[1]), (medians[2] - medians[3]) / (sizes[2] - sizes[3])};
}

} // namespace Bench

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
/// whatever its size cancels. `seconds` times the work for the map of so many surfaces.
inline Figures ComparePerFurtherSurface(Testing::RendererHost& host, int small, int large, int rounds,
                                        const std::function<double(int surfaces)>& seconds) {
    std::vector<Testing::PakFile> maps;
    for (int surfaces : {small, 2 * small, large / 2, large})
        maps.emplace_back(LargeMapName(surfaces), Content::LargeMap(surfaces).Write());
    host.files.Mount(maps);
    auto perFurtherSurface = [&](int from, int to) { return (seconds(to) - seconds(from)) / (to - from); };
    return CompareMeasured([&] { return perFurtherSurface(large / 2, large); },
                           [&] { return perFurtherSurface(small, 2 * small); }, rounds);
}

} // namespace Bench

#include <string>
#include <vector>

#include "engine/renderer/world/tr_world.h"
#include "harness/bench.h"
#include "standin/content/map_builder.h"
#include "support/renderer/renderer_host.h"

namespace {

constexpr int SMALL = 5000;
constexpr int LARGE = 50000;
constexpr int ROUNDS = 11;

// Loading ten times the surfaces should take ten times as long; what grows faster shows here. A load's fixed part
// (the map's eight lightmaps, whatever its size) would hide that, so the benchmark compares the cost of each further
// surface between two sizes among large maps with that between two sizes among small ones.
const Bench::Case growth("map-growth", 1.4, [] {
    Testing::RendererHost host;
    std::vector<Testing::PakFile> maps;
    for (int surfaces : {SMALL, 2 * SMALL, LARGE / 2, LARGE})
        maps.emplace_back(Str::Format("maps/%d.bsp", surfaces), Content::LargeMap(surfaces).Write());
    host.files.Mount(maps);
    auto seconds = [&](int surfaces) {
        host.Restart();
        const std::string name = Str::Format("maps/%d.bsp", surfaces);
        const double seconds = Bench::Time([&] { host.re.LoadWorldMap(name.c_str()); });
        Bench::Check(trWorld.world && std::ssize(trWorld.world->surfaces) >= surfaces, "the map did not load");
        return seconds;
    };
    auto perFurtherSurface = [&](int from, int to) { return (seconds(to) - seconds(from)) / (to - from); };
    return Bench::CompareMeasured([&] { return perFurtherSurface(LARGE / 2, LARGE); },
                                  [&] { return perFurtherSurface(SMALL, 2 * SMALL); }, ROUNDS);
});

} // namespace

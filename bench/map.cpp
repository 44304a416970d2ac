#include <string>
#include <vector>

#include "engine/renderer/world/tr_world.h"
#include "harness/bench.h"
#include "large_maps.h"
#include "standin/content/map_builder.h"
#include "support/renderer/renderer_host.h"

namespace {

constexpr int SMALL = 5000;
constexpr int LARGE = 50000;
constexpr int ROUNDS = 11;

// Loading ten times the surfaces should take ten times as long; what grows faster shows here. A load's fixed part
// (the map's eight lightmaps, whatever its size) would hide that, so the benchmark compares the cost of each further
// surface between two sizes among large maps with that between two sizes among small ones.
const Bench::Case growth("map-growth", 1.3, [] {
    Testing::RendererHost host;
    return Bench::ComparePerFurtherSurface(host, SMALL, LARGE, ROUNDS, [&](int surfaces) {
        host.Restart();
        const std::string name = Bench::LargeMapName(surfaces);
        const double seconds = Bench::Time([&] { host.re.LoadWorldMap(name.c_str()); });
        Bench::Check(trWorld.world && std::ssize(trWorld.world->surfaces) >= surfaces, "the map did not load");
        return seconds;
    });
});

} // namespace

#include "engine/renderer/world/tr_world.h"
#include "harness/bench.h"
#include "standin/content/map_builder.h"
#include "support/renderer/renderer_host.h"

namespace {

constexpr int SMALL = 5000;
constexpr int LARGE = 50000;
constexpr int ROUNDS = 5;

// Loading ten times the surfaces should take ten times as long; what grows faster shows here.
const Bench::Case growth("map-growth", 1.2, [] {
    Testing::RendererHost host;
    host.files.Mount(
        {{"maps/small.bsp", Content::LargeMap(SMALL).Write()}, {"maps/large.bsp", Content::LargeMap(LARGE).Write()}});
    auto perSurface = [&](const char* name, int surfaces) {
        host.Restart();
        const double seconds = Bench::Time([&] { host.re.LoadWorldMap(name); });
        Bench::Check(trWorld.world && std::ssize(trWorld.world->surfaces) >= surfaces, "the map did not load");
        return seconds / surfaces;
    };
    return Bench::CompareMeasured([&] { return perSurface("maps/large.bsp", LARGE); },
                                  [&] { return perSurface("maps/small.bsp", SMALL); }, ROUNDS);
});

} // namespace

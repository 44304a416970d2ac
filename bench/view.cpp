#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "engine/core/cvar_registry.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"
#include "harness/allocations.h"
#include "harness/bench.h"
#include "standin/content/map_builder.h"
#include "support/renderer/renderer_host.h"

namespace {

constexpr int SURFACES = 50000;
constexpr size_t IN_SIGHT = 10000;

/// The driver allocates too, while it compiles its variants of the programs in the first frames drawn.
bool SettlesWithoutAllocating(const std::function<double()>& frame) {
    for (int attempt = 0; attempt < 10; attempt++) {
        if (Bench::AllocatesNothing(frame))
            return true;
    }
    return false;
}

refdef_t Overview() {
    refdef_t view{};
    view.width = Testing::RendererHost::WIDTH;
    view.height = Testing::RendererHost::HEIGHT;
    view.fovX = 120;
    view.fovY = 100;
    view.viewOrigin = {0, 0, 48};
    view.viewAxis = AnglesToAxis({10, 0, 0});
    view.gradingWeights = {1, 0, 0, 0};
    return view;
}

// Walking the tree and sorting what it finds should cost little more than sorting the keys alone.
const Bench::Case view("view", 3, [] {
    // Unmerged, so that the sort has every surface to order.
    Testing::RendererHost host({.settings = {{"r_skipBackEnd", "1"}, {"r_mergeLeafSurfaces", "0"}}});
    host.files.Mount({{"maps/large.bsp", Content::LargeMap(SURFACES).Write()}});
    host.re.LoadWorldMap("maps/large.bsp");
    Bench::Check(trWorld.world != nullptr, "the map did not load");

    std::vector<uint64_t> keys;
    // The frame around the scene is not part of the walk.
    auto walkAndSort = [&] {
        host.re.BeginFrame();
        const double seconds = Bench::Time([&] { host.re.RenderScene(Overview()); });
        keys.clear();
        for (const drawSurf_t& surface : tr.viewParms.drawSurfs)
            keys.push_back(surface.sortKey);
        host.re.EndFrame(nullptr, nullptr);
        return seconds;
    };
    walkAndSort();
    Bench::Check(Bench::AllocatesNothing(walkAndSort), "a steady view allocates");
    Cvar::SetValueForce("r_skipBackEnd", "0");
    Bench::Check(SettlesWithoutAllocating(walkAndSort), "a steady frame allocates");
    Cvar::SetValueForce("r_skipBackEnd", "1");
    Bench::Check(keys.size() >= IN_SIGHT, "too few surfaces in sight");
    Bench::Check(std::is_sorted(keys.begin(), keys.end()), "the surfaces are not sorted");

    const std::vector<uint64_t> shuffled = [&] {
        std::vector<uint64_t> copy = keys;
        std::shuffle(copy.begin(), copy.end(), std::mt19937(7));
        return copy;
    }();
    std::vector<uint64_t> sorted;
    return Bench::CompareMeasured(walkAndSort, [&] {
        sorted = shuffled;
        return Bench::Time([&] { std::sort(sorted.begin(), sorted.end()); });
    });
});

} // namespace

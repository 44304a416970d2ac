#include <algorithm>
#include <functional>
#include <vector>

#include "engine/core/cvar_registry.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"
#include "harness/allocations.h"
#include "harness/bench.h"
#include "standin/content/map_builder.h"
#include "support/renderer/renderer_host.h"

namespace {

constexpr int SURFACES = 50000;
/// Draw surfaces, most of them merged: they stand for about five times as many surfaces of the map.
constexpr size_t IN_SIGHT = 3000;

/// The driver allocates too, while it compiles its variants of the programs in the first frames drawn.
bool SettlesWithoutAllocating(const std::function<double()>& frame) {
    for (int attempt = 0; attempt < 10; attempt++) {
        if (Bench::AllocatesNothing(frame))
            return true;
    }
    return false;
}

/// The view's sort keys in the order that the walk added them. The key of an opaque surface ends with its index in
/// the frame, that of any other with the index counted from the end.
void KeysInWalkOrder(std::span<const drawSurf_t> surfaces, std::vector<uint64_t>& keys) {
    const ptrdiff_t viewStart = surfaces.data() - tr.refdef.drawSurfs;
    keys.resize(surfaces.size());
    for (const drawSurf_t& surface : surfaces) {
        const auto order = static_cast<ptrdiff_t>(surface.sortKey & (MAX_DRAWSURFS - 1));
        const ptrdiff_t index = surface.shader->sort <= SS_OPAQUE ? order : MAX_DRAWSURFS - 1 - order;
        keys.at(index - viewStart) = surface.sortKey;
    }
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
const Bench::Case view("view", 4.0, [] {
    Testing::RendererHost host({.settings = {{"r_skipBackEnd", "1"}}});
    host.files.Mount({{"maps/large.bsp", Content::LargeMap(SURFACES).Write()}});
    host.re.LoadWorldMap("maps/large.bsp");
    Bench::Check(trWorld.world != nullptr, "the map did not load");

    // What the view holds: its keys as the walk made them, and as the sort left them.
    std::vector<uint64_t> keys, ordered;
    // The frame around the scene is not part of the walk.
    auto walkAndSort = [&] {
        host.re.BeginFrame();
        const double seconds = Bench::Time([&] { host.re.RenderScene(Overview()); });
        KeysInWalkOrder(tr.viewParms.drawSurfs, keys);
        ordered.resize(keys.size());
        std::ranges::transform(tr.viewParms.drawSurfs, ordered.begin(), &drawSurf_t::sortKey);
        host.re.EndFrame(nullptr, nullptr);
        return seconds;
    };
    walkAndSort();
    Bench::Check(Bench::AllocatesNothing(walkAndSort), "a steady view allocates");
    Cvar::SetValueForce("r_skipBackEnd", "0");
    Bench::Check(SettlesWithoutAllocating(walkAndSort), "a steady frame allocates");
    Cvar::SetValueForce("r_skipBackEnd", "1");
    Bench::Check(keys.size() >= IN_SIGHT, "too few surfaces in sight");
    Bench::Check(std::is_sorted(ordered.begin(), ordered.end()), "the surfaces are not sorted");

    // The same keys in the same order, sorted alone.
    const std::vector<uint64_t> walked = keys;
    std::vector<uint64_t> sorted;
    return Bench::CompareMeasured(walkAndSort, [&] {
        sorted = walked;
        const double seconds = Bench::Time([&] { std::sort(sorted.begin(), sorted.end()); });
        Bench::Check(sorted == ordered, "the keys are sorted otherwise");
        return seconds;
    });
});

} // namespace

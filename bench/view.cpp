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

/// Views in turn, each a step or a turn from the last, so that neither side meets the same keys twice in a row: a
/// sort that sees one set of keys again and again has its branches learnt, which no frame of a game gives it.
constexpr int VIEWS = 64;

/// The views of a player who walks about the middle of the map looking round: an 8 x 8 grid of places 32 units
/// apart, each looking a little further round.
refdef_t NearbyView(int n) {
    refdef_t view{};
    view.width = Testing::RendererHost::WIDTH;
    view.height = Testing::RendererHost::HEIGHT;
    view.fovX = 120;
    view.fovY = 100;
    view.viewOrigin = {(n % 8) * 32.0f - 112, (n / 8) * 32.0f - 112, 48};
    view.viewAxis = AnglesToAxis({10, static_cast<float>(n * 37 % 64) - 32, 0});
    view.gradingWeights = {1, 0, 0, 0};
    return view;
}

/// What one view holds: its keys as the walk made them, and as the engine's sort left them.
struct ViewKeys {
    std::vector<uint64_t> walked;
    std::vector<uint64_t> ordered;
};

// Walking the tree and sorting what it finds should cost little more than sorting the keys alone.
const Bench::Case view("view", 2.8, [] {
    Testing::RendererHost host({.settings = {{"r_skipBackEnd", "1"}}});
    host.files.Mount({{"maps/large.bsp", Content::LargeMap(SURFACES).Write()}});
    host.re.LoadWorldMap("maps/large.bsp");
    Bench::Check(trWorld.world != nullptr, "the map did not load");

    std::vector<ViewKeys> views(VIEWS);
    // The frame around the scene is not part of the walk. The keys are kept without allocating, once they have room.
    auto walkAndSort = [&](int n) {
        host.re.BeginFrame();
        const double seconds = Bench::Time([&] { host.re.RenderScene(NearbyView(n)); });
        ViewKeys& keys = views[n];
        KeysInWalkOrder(tr.viewParms.drawSurfs, keys.walked);
        keys.ordered.resize(keys.walked.size());
        std::ranges::transform(tr.viewParms.drawSurfs, keys.ordered.begin(), &drawSurf_t::sortKey);
        host.re.EndFrame(nullptr, nullptr);
        return seconds;
    };
    for (int n = 0; n < VIEWS; n++) {
        walkAndSort(n);
        Bench::Check(views[n].walked.size() >= IN_SIGHT, "too few surfaces in sight");
        Bench::Check(std::ranges::is_sorted(views[n].ordered), "the surfaces are not sorted");
    }
    Bench::Check(Bench::AllocatesNothing([&] { walkAndSort(VIEWS / 2); }), "a steady view allocates");
    Cvar::SetValueForce("r_skipBackEnd", "0");
    Bench::Check(SettlesWithoutAllocating([&] { return walkAndSort(VIEWS / 2); }), "a steady frame allocates");
    Cvar::SetValueForce("r_skipBackEnd", "1");

    // Each view sorted by the engine as it was the first time, and its keys in the order of the walk sorted alone.
    const std::vector<ViewKeys> expected = views;
    std::vector<uint64_t> sorted;
    return Bench::CompareMeasured(
        [&] {
            double seconds = 0;
            for (int n = 0; n < VIEWS; n++) {
                seconds += walkAndSort(n);
                Bench::Check(views[n].ordered == expected[n].ordered, "a view was sorted otherwise than before");
            }
            return seconds;
        },
        [&] {
            double seconds = 0;
            for (const ViewKeys& keys : expected) {
                sorted = keys.walked;
                seconds += Bench::Time([&] { std::sort(sorted.begin(), sorted.end()); });
                Bench::Check(sorted == keys.ordered, "the keys are sorted otherwise");
            }
            return seconds;
        });
});

} // namespace

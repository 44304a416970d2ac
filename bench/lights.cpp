#include <algorithm>
#include <random>
#include <vector>

#include "engine/renderer/gl/config.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/light_interactions.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"
#include "harness/allocations.h"
#include "harness/bench.h"
#include "standin/content/map_builder.h"
#include "support/renderer/renderer_host.h"

namespace {

constexpr int SURFACES = 50000;
constexpr int FEW = 8;
constexpr int MANY = 64;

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

/// Lights over the ground ahead, in an order in which any first few are spread as widely as all of them.
std::vector<Vec3> LightPlaces() {
    std::vector<Vec3> places;
    for (int row = 0; row < 8; row++) {
        for (int column = 0; column < 8; column++)
            places.push_back({150.0f + 180 * row, -700.0f + 200 * column, 40});
    }
    std::shuffle(places.begin(), places.end(), std::mt19937(3));
    return places;
}

/// Each light's records are in the order that the back end wants.
bool ListsAreSorted(std::span<const trRefLight_t> lights) {
    for (const trRefLight_t& light : lights) {
        for (const interaction_t* i = light.firstInteraction; i && i->next; i = i->next) {
            if (InteractionCompare(*i, *i->next) > 0)
                return false;
        }
    }
    return true;
}

// The cost of a light's interactions should not grow with the number of lights in the scene.
const Bench::Case lightGrowth("light-growth", 1.15, [] {
    Testing::RendererHost host({.settings = {{"r_skipBackEnd", "1"}, {"r_realtimeLightingRenderer", "0"}}});
    host.files.Mount({{"maps/large.bsp", Content::LargeMap(SURFACES).Write()}});
    host.re.LoadWorldMap("maps/large.bsp");
    Bench::Check(trWorld.world != nullptr, "the map did not load");
    // The lights of a scene are gathered whether or not this driver could draw them.
    glConfig2.realtimeLighting = true;

    host.re.BeginFrame();
    for (const Vec3 place : LightPlaces())
        host.re.AddDynamicLightToSceneVX(place, 160, 1, Vec3(1), 0, 0);
    host.re.RenderScene(Overview());
    const std::span all = R_FrameData().lights.first(r_numLights);
    Bench::Check(all.size() == MANY, "the scene lacks lights");

    // The view that the scene left is walked again for each light of the slice, in place of the scene's lights.
    const int first = static_cast<int>(tr.viewParms.interactions.data() - tr.refdef.interactions);
    int count = 0;
    auto perInteraction = [&](int lights) {
        tr.refdef.lights = all.first(lights);
        tr.refdef.numInteractions = first;
        const double seconds = Bench::Time(R_AddLightInteractions);
        count = tr.refdef.numInteractions - first;
        return seconds / std::max(count, 1);
    };
    perInteraction(MANY);
    const int many = count;
    Bench::Check(Bench::AllocatesNothing([&] { perInteraction(MANY); }), "the lights allocate");
    Bench::Check(ListsAreSorted(all), "the interactions are not sorted");
    perInteraction(FEW);
    Bench::Check(count > 500 && many > 4 * count, "the lights reach too little");

    const Bench::Figures figures =
        Bench::CompareMeasured([&] { return perInteraction(MANY); }, [&] { return perInteraction(FEW); });
    host.re.EndFrame(nullptr, nullptr);
    return figures;
});

} // namespace

#include <gmock/gmock.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "common/frustum.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"
#include "standin/content/map_builder.h"
#include "support/renderer/renderer_host.h"

namespace {

/// Rooms whose leaves hold merged surfaces, each standing for several entries of its leaf.
class WorldWalk : public testing::Test {
protected:
    WorldWalk() : host_({.settings = {{"r_skipBackEnd", "1"}}}) {
        host_.files.Mount({{"maps/rooms.bsp", Content::LargeMap(2000).Write()}});
        host_.re.LoadWorldMap("maps/rooms.bsp");
    }
    ~WorldWalk() override { Cvar::SetValueForce("r_nocull", "0"); }

    /// Across the rooms, with some of them behind the eye.
    static refdef_t View() {
        refdef_t view = Testing::WindowView({40, 40, 48}, AnglesToAxis({10, 30, 0}));
        view.fovX = 100;
        return view;
    }

    /// The world surfaces of the view in the order in which the walk added them.
    static std::vector<const surface_t*> WalkOrder() {
        const ptrdiff_t viewStart = tr.viewParms.drawSurfs.data() - tr.refdef.drawSurfs;
        std::vector<std::pair<ptrdiff_t, const surface_t*>> added;
        for (const drawSurf_t& surface : tr.viewParms.drawSurfs) {
            if (!surface.bspSurface || surface.isDepthPass)
                continue;
            const auto order = static_cast<ptrdiff_t>(surface.sortKey & (MAX_DRAWSURFS - 1));
            added.emplace_back(surface.shader->sort <= SS_OPAQUE ? order : MAX_DRAWSURFS - 1 - order, surface.surface);
        }
        std::ranges::sort(added);
        std::vector<const surface_t*> surfaces;
        for (const auto& [index, surface] : added) {
            EXPECT_GE(index, viewStart);
            surfaces.push_back(surface);
        }
        return surfaces;
    }

    /// The leaves that the last view entered, in its order.
    static std::vector<const bspNode_t*> LeavesEntered() {
        std::vector<const bspNode_t*> leaves;
        const backEndData_t& frame = R_FrameData();
        for (const bspNode_t* node : std::span(frame.visitedNodes).first(frame.numVisitedNodes)) {
            if (node->IsLeaf())
                leaves.push_back(node);
        }
        return leaves;
    }

    /// Entry by entry: each leaf's view surfaces, the first time that any leaf lists them.
    static std::vector<const bspSurface_t*> EntryByEntry(std::span<const bspNode_t* const> leaves) {
        std::vector<const bspSurface_t*> surfaces;
        std::unordered_set<const bspSurface_t*> met;
        for (const bspNode_t* leaf : leaves) {
            for (const bspSurface_t* surface : trWorld.world->ViewSurfaces(*leaf)) {
                if (met.insert(surface).second)
                    surfaces.push_back(surface);
            }
        }
        return surfaces;
    }

    Testing::RendererHost host_;
};

TEST_F(WorldWalk, EachLeafListsWhatItDrawsOnceInTheOrderOfItsEntries) {
    const world_t& world = *trWorld.world;
    ASSERT_FALSE(world.mergedSurfaces.empty());
    size_t repeated = 0;
    for (const bspNode_t& leaf : world.Leafs()) {
        std::vector<bspSurface_t*> once;
        for (bspSurface_t* surface : world.ViewSurfaces(leaf)) {
            if (std::ranges::find(once, surface) == once.end())
                once.push_back(surface);
        }
        repeated += leaf.numMarkSurfaces - once.size();
        EXPECT_THAT(world.DrawSurfaces(leaf), testing::ElementsAreArray(once));
    }
    EXPECT_GT(repeated, 0u) << "no leaf holds a merged surface twice";
}

// Once per view a merged surface is judged and drawn, where the walk first meets one of its entries, and every loaded
// surface of an entered leaf carries the view's stamp.
TEST_F(WorldWalk, MergedSurfacesAreDrawnAsAWalkEntryByEntryDrawsThem) {
    for (const char* nocull : {"1", "0"}) {
        SCOPED_TRACE(std::string("r_nocull ") + nocull);
        Cvar::SetValueForce("r_nocull", nocull);
        host_.re.BeginFrame();
        host_.re.RenderScene(View());
        const std::vector<const bspNode_t*> leaves = LeavesEntered();
        const std::vector<const bspSurface_t*> met = EntryByEntry(leaves);
        const std::vector<const surface_t*> drawn = WalkOrder();
        for (const bspNode_t* leaf : leaves) {
            for (const bspSurface_t* loaded : trWorld.world->MarkSurfaces(*leaf))
                EXPECT_EQ(loaded->viewCount, tr.viewCount);
        }

        std::vector<const surface_t*> expected;
        for (const bspSurface_t* surface : met) {
            const Bounds& bounds = static_cast<const srfBounded_t&>(*surface->data).bounds;
            const bool out = CullBox(std::span(tr.viewParms.frustum).first<FRUSTUM_FAR>(), bounds) == CULL_OUT;
            // Without culling everything met is drawn; with it, a surface that is drawn is not wholly outside.
            if (*nocull == '1' || std::ranges::find(drawn, surface->data) != drawn.end()) {
                EXPECT_FALSE(*nocull == '0' && out);
                expected.push_back(surface->data);
            } else {
                EXPECT_TRUE(out || surface->data->surfaceType == SF_FACE) << "only a face may be culled by its plane";
            }
        }
        EXPECT_EQ(drawn, expected);
        EXPECT_GT(drawn.size(), 10u);
        if (*nocull == '0') {
            EXPECT_LT(drawn.size(), met.size()) << "the view culls nothing";
        }
        host_.re.EndFrame(nullptr, nullptr);
    }
}

} // namespace

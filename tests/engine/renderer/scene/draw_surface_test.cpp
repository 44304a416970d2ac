/*
 * Tests how draw surfaces are added to a frame and how the records of a view are sorted. Each test
 * points the global tr at an array owned by the fixture, adds records with R_AddDrawSurf, then
 * reads the array directly or hands a slice of it to R_SortDrawSurfs as the view. The sort key
 * decides the order, so its bit fields are checked as well as the order they give. Records hold
 * their materials by pointer, so a material must outlast the sort.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/draw_surface.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"
#include "support/drop.h"

namespace {

/// A view being built over a frame array of its own.
class DrawSurfaces : public testing::Test {
protected:
    DrawSurfaces() : frame_(MAX_DRAWSURFS) {
        // tr is global. It is cleared here and again in the destructor, or it would keep pointers
        // into frame_ and entities_ after they are gone.
        tr = {};
        tr.refdef.drawSurfs = frame_.data();
        tr.refdef.entities = entities_;
        tr.currentEntity = &tr.worldEntity;
    }
    ~DrawSurfaces() override { tr = {}; }

    static shader_t Material(shaderSort_t sort, int sortedIndex) {
        shader_t material;
        material.name = "wall";
        material.sort = sort;
        material.sortedIndex = sortedIndex;
        return material;
    }

    /// The view's slice is all that was added.
    void Sort() {
        tr.viewParms.drawSurfs = std::span(frame_).first(tr.refdef.numDrawSurfs);
        R_SortDrawSurfs();
    }

    std::vector<const surface_t*> SortedSurfaces() const {
        std::vector<const surface_t*> order;
        for (const drawSurf_t& added : tr.viewParms.drawSurfs)
            order.push_back(added.surface);
        return order;
    }

    std::vector<drawSurf_t> frame_;
    std::array<trRefEntity_t, 3> entities_{};
    std::array<surface_t, 2> surfaces_{};
};

// From the top, a key holds the sorted index from bit 48, lightmap + 1 from bit 39, the entity
// from bit 29 with 0 for the world, fog from bit 16 and the order in the low 16 bits. Entity index
// 2 with lightmap 3 and fog 2 thus gives 3 << 29, 4 << 39 and 2 << 16. At sort 8 the order counts
// down, so slot 10 becomes 65535 - 10 = 65525.
TEST_F(DrawSurfaces, KeysPackMaterialLightmapEntityFogAndOrder) {
    struct Case {
        const char* what;
        shaderSort_t sort;
        int entity; // -1 for the world
        int lightmap;
        int fog;
        int slot;
        uint64_t key;
    };
    const Case cases[] = {
        {"opaque world surface", SS_OPAQUE, -1, -1, 0, 10, uint64_t{5} << 48 | 10},
        {"translucent counts down", 8, -1, -1, 0, 10, uint64_t{5} << 48 | 65525},
        {"third entity", SS_OPAQUE, 2, 3, 2, 0, uint64_t{5} << 48 | uint64_t{4} << 39 | uint64_t{3} << 29 | 2 << 16},
        {"lightmap wraps at 512", SS_OPAQUE, -1, 511, 0, 0, uint64_t{5} << 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shader_t material = Material(c.sort, 5);
        tr.refdef.numDrawSurfs = c.slot;
        tr.currentEntity = c.entity < 0 ? &tr.worldEntity : &entities_[c.entity];
        R_AddDrawSurf(&surfaces_[0], &material, c.lightmap, c.fog, false);

        const drawSurf_t& added = frame_[c.slot];
        EXPECT_EQ(added.sortKey, c.key);
        EXPECT_EQ(added.entity, tr.currentEntity);
        EXPECT_EQ(added.FogNum(), c.fog);
        // The lightmap field has nine bits. 511 is stored as 512 % 512 = 0 and reads back as -1,
        // just as -1 itself does.
        EXPECT_EQ(added.LightmapNum(), (c.lightmap + 1) % 512 - 1);
    }
}

// The keys differ in their order alone. Slots 0 and 1 give 0 and 1 for the opaque sort, but 65535
// and 65534 for sort 8, which puts the later surface first.
TEST_F(DrawSurfaces, TranslucentSurfacesOfOneKeyComeInReverse) {
    for (const shaderSort_t sort : {SS_OPAQUE, shaderSort_t{8}}) {
        tr.refdef.numDrawSurfs = 0;
        shader_t material = Material(sort, 1);
        R_AddDrawSurf(&surfaces_[0], &material, -1, 0, true);
        R_AddDrawSurf(&surfaces_[1], &material, -1, 0, true);
        Sort();
        const std::vector<const surface_t*> inOrder{&surfaces_[0], &surfaces_[1]};
        const std::vector<const surface_t*> reversed{&surfaces_[1], &surfaces_[0]};
        EXPECT_EQ(SortedSurfaces(), sort == SS_OPAQUE ? inOrder : reversed) << sort;
    }
}

// The order in a key counts from the start of the frame for opaque surfaces and from its end for the others, so that
// where a view lies in the frame decides which of the two readings falls inside it: in the middle, both do.
TEST_F(DrawSurfaces, SortingPutsEachRecordOfTheViewOnceInTheOrderOfItsKey) {
    struct Case {
        const char* what;
        int viewStart;
        int count;
    };
    const Case cases[] = {
        {"the first view of the frame", 0, 500},
        {"a later view", 700, 500},
        {"a view across the middle of the frame", MAX_DRAWSURFS / 2 - 250, 500},
        {"a view at the end of a full frame", MAX_DRAWSURFS - 500, 500},
    };
    // The sorted indices do not rise with the sorts: sort 9 has index 0 and comes first. The key
    // holds the index, while the sort chooses which way the order counts.
    std::array materials{Material(SS_OPAQUE, 3), Material(SS_OPAQUE, 1), Material(shaderSort_t{8}, 2),
                         Material(shaderSort_t{9}, 0), Material(shaderSort_t{1}, 4)};
    // With a surface for each record, one that is lost or doubled shows up as a wrong pointer.
    std::vector<surface_t> surfaces(500);
    std::mt19937 random(36);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tr.refdef.numDrawSurfs = c.viewStart;
        for (int i = 0; i < c.count; i++) {
            tr.currentEntity = random() % 4 == 0 ? &entities_[random() % entities_.size()] : &tr.worldEntity;
            // random() is unsigned, so 0 - 1 wraps around and becomes -1 again when converted to
            // int.
            R_AddDrawSurf(&surfaces[i], &materials[random() % materials.size()], random() % 3 - 1, random() % 2, true);
        }
        std::vector<drawSurf_t> expected(frame_.begin() + c.viewStart, frame_.begin() + tr.refdef.numDrawSurfs);
        // No two keys are equal, since records of one material count the same way from different
        // slots. An unstable sort therefore has only one possible result.
        std::ranges::sort(expected, {}, &drawSurf_t::sortKey);

        tr.viewParms.drawSurfs = std::span(frame_).subspan(c.viewStart, c.count);
        R_SortDrawSurfs();
        ASSERT_EQ(tr.viewParms.drawSurfs.size(), expected.size());
        for (size_t i = 0; i < expected.size(); i++) {
            const drawSurf_t& sorted = tr.viewParms.drawSurfs[i];
            ASSERT_EQ(sorted.sortKey, expected[i].sortKey) << i;
            ASSERT_EQ(sorted.surface, expected[i].surface) << i;
            ASSERT_EQ(sorted.shader, expected[i].shader) << i;
            ASSERT_EQ(sorted.entity, expected[i].entity) << i;
        }
    }
}

TEST_F(DrawSurfaces, TheTableFindsWhereEachSortStarts) {
    shader_t portal = Material(1, 0);
    shader_t opaque = Material(3, 1);
    shader_t partial = Material(3.5f, 2);
    shader_t blend = Material(9, 3);
    for (shader_t* material : {&blend, &opaque, &portal, &partial, &opaque})
        R_AddDrawSurf(&surfaces_[0], material, -1, 0, true);
    Sort();

    // Sorted: portal, opaque, opaque, partial, blend.
    const auto& starts = tr.viewParms.firstDrawSurfOfSort;
    EXPECT_THAT(std::span(starts).first(11), testing::ElementsAre(0, 0, 1, 1, 3, 4, 4, 4, 4, 4, 5));
    EXPECT_EQ(starts[NUM_SORT_STARTS - 1], 5);
    EXPECT_EQ(tr.viewParms.drawSurfs[starts[1]].shader, &portal);
    EXPECT_EQ(starts[2] - starts[1], 1);

    tr.refdef.numDrawSurfs = 0;
    Sort();
    EXPECT_THAT(starts, testing::Each(0)) << "an empty view must not keep the table of the one before";
}

TEST_F(DrawSurfaces, SortBadDrops) {
    shader_t bad = Material(SS_BAD, 0);
    bad.name = "broken";
    // Adding accepts the material. The drop comes from the sort, the only call inside the capture.
    R_AddDrawSurf(&surfaces_[0], &bad, -1, 0, true);
    EXPECT_EQ(Testing::DropMessage([&] { Sort(); }), "Shader 'broken'with sort == SS_BAD");
}

TEST_F(DrawSurfaces, ADepthPassAddsACompanion) {
    shader_t depth = Material(SS_OPAQUE, 0);
    shader_t material = Material(SS_OPAQUE, 7);
    material.depthPrepassShader = &depth;
    tr.currentEntity = &entities_[0];
    // Lightmap 4 and fog 3 go to the main record; the companion in the next slot gets 0 for both.
    R_AddDrawSurf(&surfaces_[0], &material, 4, 3, true);

    ASSERT_EQ(tr.refdef.numDrawSurfs, 2);
    EXPECT_EQ(frame_[0].depthSurface, &frame_[1]);
    EXPECT_FALSE(frame_[0].isDepthPass);
    EXPECT_TRUE(frame_[1].isDepthPass);
    EXPECT_EQ(frame_[1].shader, &depth);
    EXPECT_EQ(frame_[1].LightmapNum(), 0);
    EXPECT_EQ(frame_[1].FogNum(), 0);
}

TEST_F(DrawSurfaces, AFullFrameTakesNoMore) {
    shader_t depth = Material(SS_OPAQUE, 0);
    shader_t material = Material(SS_OPAQUE, 1);
    material.depthPrepassShader = &depth;

    // One slot is left, and the main record takes it. The next add changes neither the count nor
    // that last record.
    tr.refdef.numDrawSurfs = MAX_DRAWSURFS - 1;
    R_AddDrawSurf(&surfaces_[0], &material, -1, 0, true);
    EXPECT_EQ(tr.refdef.numDrawSurfs, MAX_DRAWSURFS);
    EXPECT_EQ(frame_.back().depthSurface, nullptr) << "the companion does not fit";

    R_AddDrawSurf(&surfaces_[1], &material, -1, 0, true);
    EXPECT_EQ(tr.refdef.numDrawSurfs, MAX_DRAWSURFS);
    EXPECT_EQ(frame_.back().surface, &surfaces_[0]);
}

} // namespace

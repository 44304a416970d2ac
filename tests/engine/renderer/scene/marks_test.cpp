/*
 * Projects a square decal onto small hand-made worlds and checks which surfaces R_MarkFragments
 * cuts pieces from, and how it packs them. A test adds surfaces to a DecalWorld, then Mark links
 * them into a BSP tree, publishes that tree through the global trWorld.world and returns the count
 * of fragments. The pieces themselves are read from points_ and fragments_ afterwards. Surfaces
 * have to be added before Mark, because the tree is built from what is there at that moment.
 */
#include <gmock/gmock.h>

#include <deque>
#include <vector>

#include "common/surface_flags.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/marks.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"

namespace {

/// A world cut in two by the plane y = 0, whose leafs both hold every surface.
class DecalWorld {
public:
    DecalWorld() { LegacySetting::RegisterAll(); }
    ~DecalWorld() {
        // The global points at a member of this object, so it must be cleared before that member
        // is gone.
        trWorld.world = nullptr;
        // TriangleSoupsTakeDecalsOnlyWhenAllowed sets this to "0"; putting "1" back keeps that
        // from leaking into later tests.
        r_noMarksOnTrisurfs.SetNow("1");
    }

    /// A quad across the whole world at that x, whose normal points along -x, or +x when it faces away.
    void AddQuad(float x, bool facesAway = false, uint32_t surfaceFlags = 0, surfaceType_t type = SF_FACE) {
        std::array<srfVert_t, 4>& verts =
            Verts({Vec3(x, -50, -50), Vec3(x, 50, -50), Vec3(x, 50, 50), Vec3(x, -50, 50)});
        auto& face = faces_.emplace_back();
        face.surfaceType = type;
        face.verts = verts;
        face.triangles = triangles_;
        // The distance is the normal times a point of the plane, so its sign turns with the
        // normal: at x = 100 it is -100 for (-1, 0, 0) and 100 for (1, 0, 0).
        face.plane = cplane_t::Make(Vec3(facesAway ? 1 : -1, 0, 0), facesAway ? x : -x);
        AddSurface(face, surfaceFlags);
    }

    /// Three by three points at x = 100, facing along -x.
    void AddPatch() {
        std::array<Vec3, 9> points;
        // Rows run from top to bottom and columns from low to high y: point 5 is in column 2 of
        // row 1, at y = 50 and z = 0.
        for (int i = 0; i < 9; i++)
            points[i] = Vec3(100, -50 + 50 * (i % 3), 50 - 50 * (i / 3));
        auto& verts = patchVerts_.emplace_back();
        for (int i = 0; i < 9; i++)
            verts[i].xyz = points[i];
        auto& grid = grids_.emplace_back();
        grid.surfaceType = SF_GRID;
        grid.verts = verts;
        grid.width = grid.height = 3;
        AddSurface(grid, 0);
    }

    int Mark(std::span<const Vec3> polygon, size_t maxPoints = 256, size_t maxFragments = 32) {
        BuildWorld();
        // Sentinels: a NAN point or a fragment of -1 was not written by the call, which lets a
        // test see where the output ends.
        points_.assign(maxPoints, Vec3(NAN));
        fragments_.assign(maxFragments, {-1, -1});
        return R_MarkFragments(polygon, Vec3(20, 0, 0), points_, fragments_);
    }

    /// A square of 20 units at x = 90, projected onto the wall at 100.
    static constexpr std::array<Vec3, 4> SQUARE{Vec3(90, -10, -10), Vec3(90, 10, -10), Vec3(90, 10, 10),
                                                Vec3(90, -10, 10)};

    std::vector<Vec3> points_;
    std::vector<markFragment_t> fragments_;

private:
    std::array<srfVert_t, 4>& Verts(const std::array<Vec3, 4>& corners) {
        auto& verts = quadVerts_.emplace_back();
        for (int i = 0; i < 4; i++)
            verts[i].xyz = corners[i];
        return verts;
    }

    void AddSurface(surface_t& data, uint32_t surfaceFlags) {
        shader_t& material = materials_.emplace_back();
        material.sort = SS_OPAQUE;
        material.surfaceFlags = surfaceFlags;
        surfaces_.push_back({.shader = &material, .data = &data});
    }

    void BuildWorld() {
        // Without this a second Mark on the same world would add its pointers behind the old ones.
        marks_.clear();
        for (int leaf = 0; leaf < 2; leaf++)
            for (bspSurface_t& surface : surfaces_)
                marks_.push_back(&surface);

        plane_ = cplane_t::Make(Vec3(0, 1, 0), 0);
        // Node 0 is the single decision node and its children are the leafs. Each leaf has its own
        // run of marks_, which lists the surfaces twice: with one surface the runs start at 0 and
        // 1.
        nodes_[0] = {.contents = CONTENTS_NODE, .plane = &plane_, .children = {&nodes_[1], &nodes_[2]}};
        const int count = static_cast<int>(surfaces_.size());
        nodes_[1] = {.firstMarkSurface = 0, .numMarkSurfaces = count};
        nodes_[2] = {.firstMarkSurface = count, .numMarkSurfaces = count};

        world_.nodes = nodes_;
        world_.numDecisionNodes = 1;
        world_.markSurfaces = marks_;
        trWorld.world = &world_;
    }

    std::array<srfTriangle_t, 2> triangles_{{{{0, 1, 2}}, {{0, 2, 3}}}};
    // Deques, because their elements stay where they are when more are added at the end. The
    // surfaces keep pointers to materials and geometry, which a growing vector would leave
    // dangling.
    std::deque<std::array<srfVert_t, 4>> quadVerts_;
    std::deque<std::array<srfVert_t, 9>> patchVerts_;
    std::deque<srfSurfaceFace_t> faces_;
    std::deque<srfGridMesh_t> grids_;
    std::deque<shader_t> materials_;
    std::deque<bspSurface_t> surfaces_;
    std::vector<bspSurface_t*> marks_;
    cplane_t plane_;
    std::array<bspNode_t, 3> nodes_;
    world_t world_{};
};

TEST(Decals, AWallTakesTheSquareOnceThoughTwoLeafsHoldIt) {
    DecalWorld world;
    world.AddQuad(100);
    const int made = world.Mark(DecalWorld::SQUARE);
    ASSERT_EQ(made, 2) << "one piece for each triangle of the wall";

    // Each fragment must start where the one before it ended, so the sum of the lengths so far is
    // the expected first point.
    int written = 0;
    for (const markFragment_t& fragment : std::span(world.fragments_).first(made)) {
        EXPECT_EQ(fragment.firstPoint, written);
        EXPECT_GE(fragment.numPoints, 3);
        written += fragment.numPoints;
    }
    for (const Vec3 point : std::span(world.points_).first(written)) {
        EXPECT_NEAR(point.x, 100, 1e-3f);
        EXPECT_LE(std::abs(point.y), 10 + 1e-3f);
        EXPECT_LE(std::abs(point.z), 10 + 1e-3f);
    }
    EXPECT_TRUE(std::isnan(world.points_[written].x)) << "nothing beyond what was counted";
}

TEST(Decals, WhatTakesNoDecal) {
    struct Case {
        const char* what;
        float x;
        bool facesAway;
        uint32_t flags;
    };
    // The last two walls lie one unit past the limits: the square at 90 reaches 90 + 20 = 110
    // behind it and 90 - 32 = 58 before it.
    const Case cases[] = {
        {"facing away", 100, true, 0},
        {"nomarks", 100, false, SURF_NOMARKS},
        {"noimpact", 100, false, SURF_NOIMPACT},
        {"beyond 20 units behind", 111, false, 0},
        {"beyond 32 units before", 57, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecalWorld world;
        world.AddQuad(c.x, c.facesAway, c.flags);
        EXPECT_EQ(world.Mark(DecalWorld::SQUARE), 0);
    }
}

TEST(Decals, TriangleSoupsTakeDecalsOnlyWhenAllowed) {
    for (const char* allowed : {"1", "0"}) {
        DecalWorld world;
        world.AddQuad(100, false, 0, SF_TRIANGLES);
        // Must follow the construction of the world, which registers the settings. A "1" here
        // refuses the decal, so the quad gives its 2 pieces only for "0".
        r_noMarksOnTrisurfs.SetNow(allowed);
        EXPECT_EQ(world.Mark(DecalWorld::SQUARE), allowed == std::string("0") ? 2 : 0) << allowed;
    }
}

TEST(Decals, APatchTakesTheTrianglesThatFaceTheProjection) {
    DecalWorld world;
    world.AddPatch();
    // The square lies across the middle of the patch. The diagonals of two cells cut it; it misses one triangle of
    // each of the others.
    EXPECT_EQ(world.Mark(DecalWorld::SQUARE), 6);
}

TEST(Decals, LimitsEndTheSearch) {
    struct Case {
        const char* what;
        size_t points;
        size_t maxPoints;
        size_t maxFragments;
        int expected;
    };
    // The wall yields two pieces of at least 3 points each, so 5 points hold one of them and 2
    // points hold none.
    const Case cases[] = {
        {"one fragment asked for", 4, 256, 1, 1}, {"no fragment asked for", 4, 256, 0, 0},
        {"a line is no polygon", 2, 256, 32, 0},  {"room for one piece only", 4, 5, 32, 1},
        {"room for no piece", 4, 2, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecalWorld world;
        world.AddQuad(100);
        EXPECT_EQ(world.Mark(std::span(DecalWorld::SQUARE).first(c.points), c.maxPoints, c.maxFragments), c.expected);
    }
}

// No DecalWorld is made here. The test relies on the destructor of earlier ones having set
// trWorld.world back to null.
TEST(Decals, NoWorldNoFragments) {
    std::array<Vec3, 16> points;
    std::array<markFragment_t, 4> fragments;
    EXPECT_EQ(R_MarkFragments(DecalWorld::SQUARE, Vec3(20, 0, 0), points, fragments), 0);
}

} // namespace

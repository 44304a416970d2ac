// What the loader makes of a map that its checks let through, short of GL: surfaces, patches, fogs, visibility,
// the light grid and the layout of the world's buffers.

#include "engine/core/hunk.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/world/entities.h"
#include "engine/renderer/world/load_world.h"
#include "engine/renderer/world/static_geometry.h"
#include "engine/renderer/world/tr_world.h"
#include "fuzz/harness/fuzz.h"
#include "standin/content/map_builder.h"
#include "support/material/fake_assets.h"

namespace {

// The sign is tested before the cast, so only indexes of 0 or more are compared as unsigned. An
// empty list passes.
bool Within(std::span<const srfTriangle_t> triangles, size_t numVerts) {
    for (const srfTriangle_t& triangle : triangles) {
        for (int32_t index : triangle.indexes) {
            if (index < 0 || static_cast<size_t>(index) >= numVerts)
                return false;
        }
    }
    return true;
}

// A fog index starts at 0 here, while the file's fogNum may be -1, so a world with any surface
// needs at least one entry in its fogs.
void CheckSurface(const world_t& world, const bspSurface_t& surface) {
    Fuzz::Check(surface.data && surface.fogIndex >= 0 && surface.fogIndex < std::ssize(world.fogs));
    // The cast below is valid only for surface data that has triangles, so the others must leave
    // here.
    if (!HasTriangles(*surface.data))
        return;
    const auto& triangles = static_cast<const srfTriangles_t&>(*surface.data);
    Fuzz::Check(Within(triangles.triangles, triangles.verts.size()));
    if (surface.data->surfaceType == SF_GRID) {
        const auto& grid = static_cast<const srfGridMesh_t&>(triangles);
        // Once both sides are known to be from 2 to 65, the product below is at most 65 * 65 =
        // 4225 and cannot overflow.
        Fuzz::Check(grid.width >= 2 && grid.width <= 65 && grid.height >= 2 && grid.height <= 65);
        Fuzz::Check(std::ssize(grid.verts) == grid.width * grid.height);
        Fuzz::Check(std::ssize(grid.widthLodError) == grid.width && std::ssize(grid.heightLodError) == grid.height);
    }
}

void Examine(world_t& world) {
    for (const bspSurface_t& surface : world.surfaces)
        CheckSurface(world, surface);
    // Mark surfaces are pointers into world.surfaces, so their range is checked by address.
    auto inWorld = [&](const bspSurface_t* surface) {
        return surface >= world.surfaces.data() && surface < world.surfaces.data() + world.surfaces.size();
    };
    for (const bspSurface_t* surface : world.markSurfaces)
        Fuzz::Check(inWorld(surface));
    for (const bspNode_t& leaf : world.Leafs())
        Fuzz::Check(leaf.firstMarkSurface + int64_t{leaf.numMarkSurfaces} <= std::ssize(world.markSurfaces));
    const glm::ivec3 grid = world.lightGridBounds;
    // Multiplied in 64 bits: bounds of 2048, 2048 and 1024 make 2^32, which would wrap to 0 in 32
    // bits and match an empty grid.
    Fuzz::Check(int64_t{grid.x} * grid.y * grid.z == std::ssize(world.lightGridData1));
    Fuzz::Check(world.visvis.size() == world.vis.size());
    // The test for emptiness sits in the loop condition, so a world without visibility rows is
    // skipped whole.
    for (int cluster = 0; !world.visvis.empty() && cluster < world.numClusters; cluster++)
        Fuzz::Check(world.visvis.Row(cluster).size() == size_t(world.clusterBytes));

    // Packing puts the surfaces into shared lists, so the triangles are checked again, now against
    // the vertices of the whole world.
    const StaticGeometry geometry = R_PackWorldSurfaces(world);
    Fuzz::Check(Within(geometry.triangles, geometry.verts.size()));
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    static Testing::FakeAssets assets;
    // The lambda runs once in the process. The assets are static as well, because later runs go on
    // using what was started here.
    static const bool started = [] {
        Hunk_Init();
        assets.Start();
        // The grid is built without GL; only its textures need it.
        glConfig2.max3DTextureSize = 256;
        return true;
    }();
    static_cast<void>(started);
    // The hunk and trWorld outlive a run, so both are emptied to keep one input's world from
    // reaching the next.
    Hunk_Clear();
    trWorld = {};

    const MapFile map = R_ReadMapFile("maps/f.bsp", input);
    // The entities are parsed before the world is built, because the build needs the grid size
    // from the worldspawn keys.
    const WorldspawnKeys keys = R_ParseWorldspawn(map.entities);
    Examine(R_BuildWorld("maps/f.bsp", map, keys.gridSize));
}

std::vector<Bytes> Fuzz::Seeds() {
    Content::MapBuilder map;
    map.world.AddHollowBox("textures/wall", {{-128, -64, 0}, {128, 64, 96}});
    // Two patches, from x = -32 to -16 and from 0 to 16. The middle point of the first row has z =
    // 8 + x, so -24 in one and 8 in the other, and their curves differ.
    for (float x : {-32.0f, 0.0f}) {
        map.world.Add(Content::Patch("textures/arch", 3, 3,
                                     {{x, 0, 0},
                                      {x + 8, 0, 8 + x},
                                      {x + 16, 0, 0},
                                      {x, 0, 16},
                                      {x + 8, 0, 24},
                                      {x + 16, 0, 16},
                                      {x, 0, 32},
                                      {x + 8, 0, 40},
                                      {x + 16, 0, 32}}));
    }
    map.world.Add(Content::Soup("textures/rock", {{0, 0, 8}, {16, 0, 8}, {0, 16, 8}}, {0, 1, 2}));
    map.fogs.push_back({"textures/fog", Bounds{{-120, -56, 0}, {-96, 56, 32}}});
    map.rooms = {{{{-128, -64, 0}, {0, 64, 96}}, 0}, {{{0, -64, 0}, {128, 64, 96}}, 1}};
    // Visibility goes one way: room 0 sees room 1, but room 1 does not see room 0.
    map.sees = [](int from, int to) { return from <= to; };
    // The light changes at x = 0, so the grid does not hold the same point throughout.
    map.gridLight = [](Vec3 point) {
        return dgridpoint_t{{40, 40, 40}, {80, 80, point.x > 0 ? uint8_t{80} : uint8_t{0}}};
    };
    return {map.Write(), Content::LargeMap(60).Write()};
}

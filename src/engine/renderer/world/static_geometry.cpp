/*
 * Packs a map's triangle surfaces into one vertex and one index array and uploads them as shared
 * buffers. Surfaces are tagged with a leaf where they meet others of their batch, sorted so that
 * such groups lie together, and appended in that order; a group can then become one mesh over a
 * contiguous index range. The records that draw from the arrays are kept in `users`, through which
 * they get the buffers. The draw lists of the leaves come after that, since merging rewrites the
 * view surfaces. The cube mesh for skies is independent of all this.
 */
#include "engine/renderer/world/static_geometry.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/world/hunk_copy.h"

namespace {

/// A surface that goes into the buffers.
struct Member {
    /// Surfaces that agree in this can share a draw call.
    auto Batch() const { return std::tuple(material, lightmapNum, fogIndex); }
    // The batch comes first so that surfaces that can share a draw call lie together, then leaf
    // and place so that each group is contiguous. Unplaced members, at -1, precede the placed ones
    // of their leaf. The surface only breaks ties.
    auto Order() const { return std::tuple(Batch(), leaf, position, surface); }
    srfTriangles_t& Geometry() const { return static_cast<srfTriangles_t&>(*surface->data); }

    bspSurface_t* surface;
    int material;
    int16_t lightmapNum;
    int16_t fogIndex;
    int leaf = -1;     ///< Where it has found others of its batch, or else the last one that lists it.
    int position = -1; ///< In that leaf's list; -1 without such others.
};

/// Portals and automatic sprites are worked on by the CPU.
bool IsStatic(const bspSurface_t& surface) {
    return HasTriangles(*surface.data) && !surface.shader->isPortal && surface.shader->autoSpriteMode == 0;
}

/// Calls `visit` with each longest run of items that `belong` together.
template <typename T>
void ForEachRun(std::span<T> items, auto belong, auto visit) {
    // Each item is compared with the first of its run, not with its neighbour. Equal items must
    // already be adjacent: 1 1 2 1 gives three runs.
    for (auto first = items.begin(); first != items.end();) {
        const auto end = std::find_if(first + 1, items.end(), [&](const T& item) { return !belong(*first, item); });
        visit(std::span(first, end));
        first = end;
    }
}

/// Puts each surface into the first leaf where it meets others of its batch. `members` has an entry for each surface.
void GroupByLeaf(const world_t& world, std::span<Member> members) {
    std::vector<std::pair<Member*, int>> free;
    for (int leaf = 0; leaf < std::ssize(world.Leafs()); leaf++) {
        free.clear();
        int position = 0;
        for (const bspSurface_t* surface : world.MarkSurfaces(world.Leafs()[leaf])) {
            Member& member = members[surface - world.surfaces.data()];
            // A placed surface is left where it is, so it belongs to one group at most. The test
            // of `leaf` skips a surface that this leaf lists twice, which would otherwise form a
            // run with itself.
            if (member.surface && member.position < 0 && member.leaf != leaf) {
                member.leaf = leaf;
                free.emplace_back(&member, position++);
            }
        }

        std::sort(free.begin(), free.end(), [](auto& a, auto& b) { return a.first->Batch() < b.first->Batch(); });
        auto sameBatch = [](auto& a, auto& b) { return a.first->Batch() == b.first->Batch(); };
        ForEachRun(std::span(free), sameBatch, [](auto run) {
            // A surface alone in its batch goes back to -1 and stays open to later leaves. If leaf
            // 0 lists A, B and C, and only A and B share a batch, these keep places 0 and 1, while
            // C may still meet others in leaf 1.
            for (const auto& [member, place] : run)
                member->position = run.size() > 1 ? place : -1;
        });
    }
}

std::vector<Member> SortedMembers(const world_t& world) {
    std::vector<Member> members;
    members.reserve(world.surfaces.size());
    // Surfaces that aren't static keep an entry with a null surface until the grouping is done, as
    // GroupByLeaf finds entries by the surface's index.
    for (bspSurface_t& surface : world.surfaces) {
        members.push_back(
            {IsStatic(surface) ? &surface : nullptr, surface.shader->index, surface.lightmapNum, surface.fogIndex});
    }
    GroupByLeaf(world, members);

    std::erase_if(members, [](const Member& member) { return !member.surface; });
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.Order() < b.Order(); });
    return members;
}

// `firstIndex` counts indexes, not triangles. The indexes are shifted by the vertices already
// there, so the new vertices may be added only after the loop. After 10 triangles and 24 vertices,
// a surface starts at index 30 and its vertex 2 becomes 26. The surface's own triangles stay
// unshifted.
void Append(StaticGeometry& geometry, srfTriangles_t& surface) {
    surface.firstIndex = static_cast<int>(3 * geometry.triangles.size());
    for (srfTriangle_t triangle : surface.triangles) {
        for (int32_t& index : triangle.indexes)
            index += static_cast<int32_t>(geometry.verts.size());
        geometry.triangles.push_back(triangle);
    }
    geometry.verts.insert(geometry.verts.end(), surface.verts.begin(), surface.verts.end());
    geometry.users.push_back(&surface);
}

/// One range for a group, whose members follow each other in the buffers.
srfVBOMesh_t MergedMesh(std::span<const Member> group) {
    srfVBOMesh_t mesh{};
    mesh.surfaceType = SF_VBO_MESH;
    mesh.shader = group.front().surface->shader;
    mesh.lightmapNum = group.front().lightmapNum;
    mesh.fogIndex = group.front().fogIndex;
    mesh.firstIndex = group.front().Geometry().firstIndex;

    Bounds bounds = CLEARED_BOUNDS;
    for (const Member& member : group) {
        bounds.Add(member.Geometry().bounds);
        mesh.numIndexes += static_cast<int>(3 * member.Geometry().triangles.size());
        mesh.numVerts += static_cast<int>(member.Geometry().verts.size());
    }
    mesh.SetBounds(bounds);
    return mesh;
}

void MergeLeafSurfaces(world_t& world, std::span<const Member> members, StaticGeometry& geometry) {
    std::vector<std::span<const Member>> groups;
    // Only `a` needs its place tested: within a batch and leaf the unplaced sort first, so
    // whatever follows a placed member there is placed too.
    auto sameGroup = [](const Member& a, const Member& b) {
        return a.position >= 0 && a.leaf == b.leaf && a.Batch() == b.Batch();
    };
    ForEachRun(members, sameGroup, [&](std::span<const Member> run) {
        if (run.size() > 1)
            groups.push_back(run);
    });

    // One block with room for each group, so that the pointers taken into it below stay valid.
    // Groups without triangles get no mesh and leave some of it unused.
    const auto room = Hunk_AllocArray<bspSurface_t>(std::ssize(groups));
    std::vector<bspSurface_t*> mergedInto(world.surfaces.size());
    size_t used = 0;
    size_t unmerged = members.size();
    for (std::span<const Member> group : groups) {
        unmerged -= group.size();
        const srfVBOMesh_t mesh = MergedMesh(group);
        if (mesh.numIndexes == 0)
            continue;

        geometry.users.push_back(&(HunkNew<srfVBOMesh_t>() = mesh));
        // The copy brings the shader, lightmap and fog that the whole group shares; only the
        // geometry is replaced.
        bspSurface_t& merged = room[used++] = *group.front().surface;
        merged.data = geometry.users.back();
        for (const Member& member : group)
            mergedInto[member.surface - world.surfaces.data()] = &merged;
    }

    world.mergedSurfaces = room.first(used);
    // The entries must still point into `world.surfaces`, so this can run just once for a world.
    // Several entries of a leaf may now be the same merged surface; R_ListLeafDrawSurfaces drops
    // the repeats.
    for (bspSurface_t*& surface : world.viewSurfaces) {
        if (bspSurface_t* merged = mergedInto[surface - world.surfaces.data()])
            surface = merged;
    }
    Log::Debug("Processed %d surfaces into %d merged, %d unmerged", members.size(), groups.size(), unmerged);
}

} // namespace

StaticGeometry R_PackWorldSurfaces(world_t& world) {
    const std::vector<Member> members = SortedMembers(world);
    size_t numVerts = 0;
    size_t numTriangles = 0;
    for (const Member& member : members) {
        numVerts += member.Geometry().verts.size();
        numTriangles += member.Geometry().triangles.size();
    }
    if (numTriangles == 0)
        return {};

    Log::Debug("...calculating world VBO ( %i verts %i tris )", numVerts, numTriangles);
    StaticGeometry geometry;
    geometry.verts.reserve(numVerts);
    geometry.triangles.reserve(numTriangles);
    for (const Member& member : members)
        Append(geometry, member.Geometry());

    // Has to follow Append, as a merged mesh starts at the `firstIndex` which that gave to the
    // group's first member.
    if (r_mergeLeafSurfaces.Get())
        MergeLeafSurfaces(world, members, geometry);
    return geometry;
}

void R_CreateWorldBuffers(world_t& world) {
    const int startTime = Sys::Milliseconds();
    const StaticGeometry geometry = R_PackWorldSurfaces(world);
    if (geometry.triangles.empty())
        return;

    // The attributes point at the fields of the first vertex and step by whole vertices, so
    // `geometry` must stay alive and unchanged until the buffer has been made.
    const srfVert_t& first = geometry.verts.front();
    constexpr uint32_t STRIDE = sizeof(srfVert_t);
    const vertexAttributeSpec_t attributes[] = {
        {ATTR_INDEX_POSITION, GL_FLOAT, GL_FLOAT, &first.xyz, 3, STRIDE},
        {ATTR_INDEX_COLOR, GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, &first.lightColor, 4, STRIDE, ATTR_OPTION_NORMALIZE},
        {ATTR_INDEX_QTANGENT, GL_SHORT, GL_SHORT, &first.qtangent, 4, STRIDE, ATTR_OPTION_NORMALIZE},
        {ATTR_INDEX_TEXCOORD, GL_FLOAT, GL_HALF_FLOAT, &first.st, 4, STRIDE},
    };
    world.vbo = R_CreateStaticVBO("staticWorld_VBO", attributes, static_cast<uint32_t>(geometry.verts.size()));
    world.ibo = R_CreateStaticIBO2("staticWorld_IBO", geometry.triangles);
    for (srfBounded_t* surface : geometry.users) {
        surface->vbo = world.vbo;
        surface->ibo = world.ibo;
    }
    Log::Debug("world VBO calculation time = %5.2f seconds", (Sys::Milliseconds() - startTime) * 0.001);
}

void R_ListLeafDrawSurfaces(world_t& world) {
    std::vector<bspSurface_t*> listed;
    listed.reserve(world.viewSurfaces.size());
    // A leaf's entries by surface and then by place, so that the first of each surface starts its run. Sorted, as a
    // set kept from leaf to leaf would cost the size of the largest leaf at each of the others.
    std::vector<std::pair<bspSurface_t*, int>> entries;
    std::vector<int> firsts;
    // std::less, because the pointers can come from two arrays, the map's surfaces and the merged
    // ones, and plain `<` promises no order across arrays.
    const auto bySurface = [](const auto& a, const auto& b) {
        return a.first != b.first ? std::less<>()(a.first, b.first) : a.second < b.second;
    };
    for (bspNode_t& leaf : world.Leafs()) {
        const std::span surfaces = world.ViewSurfaces(leaf);
        entries.clear();
        for (int k = 0; k < std::ssize(surfaces); k++)
            entries.emplace_back(surfaces[k], k);
        std::ranges::sort(entries, bySurface);
        firsts.clear();
        for (size_t i = 0; i < entries.size(); i++) {
            if (i == 0 || entries[i].first != entries[i - 1].first)
                firsts.push_back(entries[i].second);
        }
        // Restores the order of the leaf's list, which sorting by address has lost. A list A B A
        // C, with C at the lowest address and B at the highest, gives the places 3, 0, 1 and, once
        // sorted, 0, 1, 3: A B C.
        std::ranges::sort(firsts);
        leaf.firstDrawSurface = static_cast<int>(listed.size());
        for (const int k : firsts)
            listed.push_back(surfaces[k]);
        leaf.numDrawSurfaces = static_cast<int>(firsts.size());
    }
    world.leafDrawSurfaces = HunkCopy(std::span(listed));
}

// A cube of 200 units a side around the origin, its 36 indexes making two triangles for each of 6
// faces. Every triangle winds counter-clockwise as seen from inside; an edit must keep that, or
// face culling would treat the sides differently.
const srfVBOMesh_t& R_CreateSkyboxMesh() {
    static constexpr Vec3 CORNERS[] = {{-100, -100, -100}, {-100, 100, -100}, {100, 100, -100}, {100, -100, -100},
                                       {-100, -100, 100},  {-100, 100, 100},  {100, 100, 100},  {100, -100, 100}};
    static constexpr uint32_t INDEXES[] = {0, 2, 1, 0, 3, 2, 7, 5, 6, 7, 4, 5, 0, 1, 5, 0, 5, 4,
                                           1, 6, 5, 1, 2, 6, 2, 7, 6, 2, 3, 7, 3, 4, 7, 3, 0, 4};
    const vertexAttributeSpec_t attributes[] = {{ATTR_INDEX_POSITION, GL_FLOAT, GL_FLOAT, CORNERS, 3, sizeof(Vec3)}};

    auto& mesh = HunkNew<srfVBOMesh_t>();
    mesh.surfaceType = SF_VBO_MESH;
    mesh.numVerts = std::size(CORNERS);
    mesh.numIndexes = std::size(INDEXES);
    mesh.vbo = R_CreateStaticVBO("skybox_VBO", attributes, std::size(CORNERS));
    mesh.ibo = R_CreateStaticIBO("skybox_IBO", INDEXES);
    return mesh;
}

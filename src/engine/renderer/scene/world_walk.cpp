#include "engine/renderer/scene/world_walk.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/orientation.h"
#include "engine/renderer/scene/pvs_marks.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/scene/world_recording.h"
#include "engine/renderer/world/tr_world.h"
#include "engine/renderer/world/visibility.h"

namespace {

bool FacesAway(const srfSurfaceFace_t& face, cullType_t cullType) {
    // A deform can lift a face off its plane.
    constexpr float MARGIN = 8;

    const float distance = face.plane.Distance(tr.orientation.viewOrigin);
    const bool away = (cullType == cullType_t::FRONT_SIDED && distance < -MARGIN) ||
                      (cullType == cullType_t::BACK_SIDED && distance > MARGIN);
    (away ? tr.pc.planeCullOut : tr.pc.planeCullIn)++;
    return away;
}

bool IsSurfaceCulled(const bspSurface_t& surface, int planeBits) {
    const surface_t& data = *surface.data;
    if (!HasBounds(data) || (data.surfaceType == SF_GRID && r_nocurves.Get()))
        return true;
    if (data.surfaceType == SF_FACE && r_facePlaneCull.Get() &&
        FacesAway(static_cast<const srfSurfaceFace_t&>(data), surface.shader->cullType))
        return true;
    if (planeBits == 0)
        return false;

    const Bounds& bounds = static_cast<const srfBounded_t&>(data).bounds;
    const bool ofWorld = tr.currentEntity == &tr.worldEntity;
    const cullResult_t cull =
        R_CullBox(ofWorld ? bounds : MatrixTransformBounds(tr.orientation.transformMatrix, bounds));
    tr.pc.boxCull[cull]++;
    return cull == CULL_OUT;
}

/// Clears the bits of the planes that the node, and so all below it, is wholly in front of.
bool IsNodeCulled(const bspNode_t& node, int& planeBits) {
    for (int i = 0; planeBits >> i != 0; i++) {
        if (!(planeBits >> i & 1))
            continue;

        const boxSide_t side = BoxOnPlaneSide(node.bounds, tr.viewParms.frustum[i]);
        if (side == BOX_BACK)
            return true;
        if (side == BOX_FRONT)
            planeBits &= ~(1 << i);
    }
    return false;
}

/// Asks for the node's record, which spans two cache lines, ahead of its reading.
void PrefetchNode(const bspNode_t& node) {
    __builtin_prefetch(&node);
    __builtin_prefetch(reinterpret_cast<const std::byte*>(&node) + sizeof(node) - 1);
}

void R_RecursiveWorldNode(const world_t& world, bspNode_t* node, int planeBits) {
    backEndData_t& frame = R_FrameData();
    // Recording for the material system takes every surface, whatever the view sees.
    while (r_worldRecording.buildingWorldMaterials || tr.pvs.IsMarked(*node)) {
        __builtin_prefetch(node->plane);
        if ((node->IsLeaf() && node->numMarkSurfaces == 0) || (!r_nocull.Get() && IsNodeCulled(*node, planeBits)))
            return;

        if (frame.numVisitedNodes < std::ssize(frame.visitedNodes))
            frame.visitedNodes[frame.numVisitedNodes++] = node;
        if (node->IsLeaf()) {
            R_AddLeafSurfaces(world, *node, planeBits);
            return;
        }

        // Both children are read next, one after the other's subtree.
        PrefetchNode(*node->children[0]);
        PrefetchNode(*node->children[1]);
        const int nearSide = node->plane->Distance(tr.viewParms.orientation.origin) > 0 ? 0 : 1;
        R_RecursiveWorldNode(world, node->children[nearSide], planeBits);
        node = node->children[nearSide ^ 1];
    }
}

/// Whether the walk, coming down from the root through the node's parents, gets to the node and enters it, with the
/// planes that it still has to test left in `planeBits`. Marking takes every parent of a leaf that it takes.
bool WalkReaches(const world_t& world, const bspNode_t& node, int& planeBits) {
    const bool reached = node.parent ? WalkReaches(world, *node.parent, planeBits) : &node == &world.nodes.front();
    return reached && (r_nocull.Get() || !IsNodeCulled(node, planeBits));
}

/// Whether the walk enters the leaf: the leaf list's, or one that marking would take and that the frustum does not
/// cull on the way down.
bool WalkEnters(const world_t& world, const bspNode_t& viewLeaf, const bspNode_t& leaf) {
    if (tr.refdef.rdflags & REFDEF_LEAFLIST && world.numLeafList > 0) {
        const std::span listed = std::span(world.leafList).first(world.numLeafList);
        return std::ranges::find(listed, &leaf) != listed.end();
    }
    int planeBits = ALL_PLANE_BITS;
    return R_LeafInPVS(world, viewLeaf, leaf) && WalkReaches(world, leaf, planeBits);
}

} // namespace

void R_AddWorldSurfaces() {
    if (!r_drawworld.Get() || tr.refdef.rdflags & REFDEF_NOWORLD)
        return;

    world_t& world = *trWorld.world;
    tr.currentEntity = &tr.worldEntity;
    tr.viewParms.visBounds = CLEARED_BOUNDS;

    if (tr.refdef.rdflags & REFDEF_LEAFLIST && world.numLeafList > 0 && !r_worldRecording.buildingWorldMaterials) {
        for (const bspNode_t* leaf : std::span(world.leafList).first(world.numLeafList))
            R_AddLeafSurfaces(world, *leaf, ALL_PLANE_BITS);
        return;
    }

    if (!r_lockpvs.Get() && !r_worldRecording.buildingWorldMaterials)
        R_MarkLeaves(world);
    R_FrameData().numVisitedNodes = 0;
    R_RecursiveWorldNode(world, &world.nodes.front(), ALL_PLANE_BITS);
}

void R_AddLeafSurfaces(const world_t& world, const bspNode_t& leaf, int planeBits) {
    tr.pc.leafs++;
    tr.viewParms.visBounds.Add(leaf.bounds);

    // The records lie apart: asking for all of them first lets their reads overlap.
    const std::span drawSurfaces = world.DrawSurfaces(leaf);
    for (const bspSurface_t* drawn : drawSurfaces)
        __builtin_prefetch(drawn->data);
    for (bspSurface_t* drawn : drawSurfaces)
        R_AddWorldSurface(*drawn, drawn->fogIndex, planeBits);
    // The loaded surfaces are stamped too, those that a merged surface stands for among them.
    for (bspSurface_t* loaded : world.MarkSurfaces(leaf))
        loaded->viewCount = tr.viewCount;
}

void R_AddWorldSurface(bspSurface_t& surface, int fogNum, int planeBits) {
    if (std::exchange(surface.viewCount, tr.viewCount) == tr.viewCount)
        return;
    if (r_nocull.Get() || !IsSurfaceCulled(surface, planeBits))
        R_AddDrawSurf(surface.data, surface.shader, surface.lightmapNum, fogNum, true);
}

std::vector<size_t> R_WorldSurfacesKept(std::span<const drawSurf_t> surfaces) {
    if (surfaces.empty() || !r_drawworld.Get() || tr.refdef.rdflags & REFDEF_NOWORLD)
        return {};
    const world_t& world = *trWorld.world;
    tr.currentEntity = &tr.worldEntity;
    tr.orientation = tr.viewParms.world;

    std::vector<std::pair<const surface_t*, size_t>> wanted;
    for (size_t i = 0; i < surfaces.size(); i++)
        wanted.emplace_back(surfaces[i].surface, i);
    std::ranges::sort(wanted);
    // Tested against every plane, a surface is culled alike in each leaf that holds it. The walk tests fewer below a
    // node wholly in front of a plane, and comes to the same, as the surface's bounds meet the node's.
    enum verdict_t : uint8_t { UNMET, KEPT, CULLED };
    std::vector<verdict_t> verdicts(surfaces.size(), UNMET);
    const bspNode_t& viewLeaf = R_PointInLeaf(world, tr.viewParms.pvsOrigin);
    for (const bspNode_t& leaf : world.Leafs()) {
        // Asked only of a leaf that holds a surface still to be judged.
        std::optional<bool> enters;
        for (const bspSurface_t* surface : world.ViewSurfaces(leaf)) {
            const auto from = std::ranges::lower_bound(wanted, std::pair<const surface_t*, size_t>(surface->data, 0));
            for (auto it = from; it != wanted.end() && it->first == surface->data; ++it) {
                verdict_t& verdict = verdicts[it->second];
                if (verdict != UNMET)
                    continue;
                if (!enters)
                    enters = WalkEnters(world, viewLeaf, leaf);
                if (*enters)
                    verdict = r_nocull.Get() || !IsSurfaceCulled(*surface, ALL_PLANE_BITS) ? KEPT : CULLED;
            }
        }
    }
    std::vector<size_t> keptIndexes;
    for (size_t i = 0; i < surfaces.size(); i++) {
        if (verdicts[i] == KEPT)
            keptIndexes.push_back(i);
    }
    return keptIndexes;
}

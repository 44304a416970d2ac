#include "engine/renderer/scene/world_walk.h"

#include <utility>

#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/orientation.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/scene/world_recording.h"
#include "engine/renderer/world/tr_world.h"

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

void R_RecursiveWorldNode(const world_t& world, bspNode_t* node, int planeBits) {
    backEndData_t& frame = R_FrameData();
    // Recording for the material system takes every surface, whatever the view sees.
    while (r_worldRecording.buildingWorldMaterials || tr.pvs.IsMarked(*node)) {
        if ((node->IsLeaf() && node->numMarkSurfaces == 0) || (!r_nocull.Get() && IsNodeCulled(*node, planeBits)))
            return;

        if (frame.numVisitedNodes < std::ssize(frame.visitedNodes))
            frame.visitedNodes[frame.numVisitedNodes++] = node;
        if (node->IsLeaf()) {
            R_AddLeafSurfaces(world, *node, planeBits);
            return;
        }

        const int nearSide = node->plane->Distance(tr.viewParms.orientation.origin) > 0 ? 0 : 1;
        R_RecursiveWorldNode(world, node->children[nearSide], planeBits);
        node = node->children[nearSide ^ 1];
    }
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

    const std::span loaded = world.MarkSurfaces(leaf);
    const std::span drawn = world.ViewSurfaces(leaf);
    for (size_t i = 0; i < drawn.size(); i++) {
        R_AddWorldSurface(*drawn[i], drawn[i]->fogIndex, planeBits);
        loaded[i]->viewCount = tr.viewCount;
    }
}

void R_AddWorldSurface(bspSurface_t& surface, int fogNum, int planeBits) {
    if (std::exchange(surface.viewCount, tr.viewCount) == tr.viewCount)
        return;
    if (r_nocull.Get() || !IsSurfaceCulled(surface, planeBits))
        R_AddDrawSurf(surface.data, surface.shader, surface.lightmapNum, fogNum, true);
}

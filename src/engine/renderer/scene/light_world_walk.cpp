/*
 * Walks the BSP tree down to the leafs that the light's bounds touch and gives the light their
 * surfaces as interactions. The kinds still wanted shrink on the way down: a node outside the PVS
 * or the view frustum loses the lit kind for everything below it, and a branch with no kind left
 * is dropped. Each surface keeps the stamp of tr.lightCount and the kinds already handled, so
 * tr.lightCount must have a new value before each light's walk.
 */
#include "engine/renderer/scene/light_world_walk.h"

#include "engine/renderer/gl/settings.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/light_interactions.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"

namespace {

// The low six bits, one for each side of the light's cube.
constexpr uint8_t ALL_CUBE_SIDES = 63;

/// A face that turns its drawn side away from the light takes none of it. A deform can lift a face off its plane.
bool FacesAwayFromLight(const srfSurfaceFace_t& face, const trRefLight_t& light, cullType_t cullType) {
    // A front-sided face with the light 5 units behind its plane is kept; at 9 units behind it is
    // dropped.
    constexpr float MARGIN = 8;
    if (!r_facePlaneCull.Get() || light.rlType == refLightType_t::DIRECTIONAL)
        return false;
    const float distance = face.plane.Distance(light.worldOrigin);
    return (cullType == cullType_t::FRONT_SIDED && distance < -MARGIN) ||
           (cullType == cullType_t::BACK_SIDED && distance > MARGIN);
}

bool IsCulledForLight(const bspSurface_t& surface, const trRefLight_t& light) {
    const surface_t& data = *surface.data;
    // This must come first, because the cast to srfBounded_t below holds only for surfaces with
    // bounds.
    if (!HasBounds(data) || (data.surfaceType == SF_GRID && r_nocurves.Get()))
        return true;
    const Bounds& bounds = static_cast<const srfBounded_t&>(data).bounds;
    if (!light.worldBounds.Intersects(bounds))
        return true;
    if (!r_noLightFrustums.Get() && R_CullLightWorldBounds(light, bounds) == CULL_OUT)
        return true;
    return data.surfaceType == SF_FACE &&
           FacesAwayFromLight(static_cast<const srfSurfaceFace_t&>(data), light, surface.shader->cullType);
}

/// True when a record was added.
bool AddSurfaceInteraction(bspSurface_t& surface, trRefLight_t& light, int kinds) {
    if (r_nocull.Get()) {
        R_AddLightInteraction(light, surface.data, surface.shader, ALL_CUBE_SIDES, kinds);
        return true;
    }
    if (IsCulledForLight(surface, light))
        return false;
    const Bounds& bounds = static_cast<const srfBounded_t&>(*surface.data).bounds;
    const uint8_t sides = r_cullShadowPyramidFaces.Get() ? R_CalcLightCubeSideBits(light, bounds) : ALL_CUBE_SIDES;
    R_AddLightInteraction(light, surface.data, surface.shader, sides, kinds);
    return true;
}

void AddLeafInteractions(const bspNode_t& leaf, trRefLight_t& light, int interactionBits) {
    for (bspSurface_t* surface : trWorld.world->MarkSurfaces(leaf)) {
        // Leafs share surfaces: each kind is given once per light.
        const bool firstVisit = surface->lightCount != tr.lightCount;
        if (firstVisit) {
            surface->lightCount = tr.lightCount;
            surface->interactionBits = 0;
        }
        // If an earlier leaf handled kinds 2 and this one asks for 3, only 3 & ~2 = 1 is left to
        // add.
        const int kinds = interactionBits & ~surface->interactionBits;
        if (kinds == 0)
            continue;
        // Noted before the culling, so a surface refused here is not tested again for the same
        // kinds from another leaf.
        surface->interactionBits |= interactionBits;

        const shader_t& shader = surface->shader->Drawn();
        if (shader.isSky || (!shader.interactsWithLight && shader.noShadows))
            continue;
        const bool added = AddSurfaceInteraction(*surface, light, kinds);
        if (firstVisit)
            (added ? tr.pc.dlightSurfaces : tr.pc.dlightSurfacesCulled)++;
    }
}

/// Takes the light away from a node that the view cannot see, and drops the planes that it lies wholly in front of.
int VisibleKinds(const bspNode_t& node, int& planeBits, int interactionBits) {
    if (!tr.pvs.IsMarked(node))
        interactionBits &= ~INTERACTION_LIGHT;
    if (r_nocull.Get())
        return interactionBits;

    // Cleared bits pass to the children, whose boxes lie inside this one and need no second test
    // against those planes. The loop ends before the far plane, so distance alone does not take
    // the light away.
    for (int i = 0; i < FRUSTUM_FAR; i++) {
        if (!(planeBits >> i & 1))
            continue;
        const boxSide_t side = BoxOnPlaneSide(node.bounds, tr.viewParms.frustum[i]);
        if (side == BOX_BACK)
            return interactionBits & ~INTERACTION_LIGHT;
        if (side == BOX_FRONT)
            planeBits &= ~(1 << i);
    }
    return interactionBits;
}

} // namespace

void R_RecursiveInteractionNode(bspNode_t* node, trRefLight_t& light, int planeBits, int interactionBits) {
    while (true) {
        interactionBits = VisibleKinds(*node, planeBits, interactionBits);
        if (interactionBits == 0)
            return;
        if (node->IsLeaf()) {
            AddLeafInteractions(*node, light, interactionBits);
            return;
        }

        // A box across the plane recurses into the front child and loops on into the back one.
        // planeBits goes by value, so planes dropped below the front child are still tested for
        // the back child.
        switch (BoxOnPlaneSide(light.worldBounds, *node->plane)) {
        case BOX_BACK: node = node->children[1]; break;
        case BOX_FRONT: node = node->children[0]; break;
        default:
            R_RecursiveInteractionNode(node->children[0], light, planeBits, interactionBits);
            node = node->children[1];
        }
    }
}

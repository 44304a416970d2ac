/*
 * Walks the entities of tr.refdef for the current view and turns them into draw surfaces by type.
 * Sprites and missing models become one shared placeholder surface, brush models go through the
 * world's surface code, and the other models go to their own builders. For a model, AddModel first
 * puts its orientation and its model into tr, and the brush path reads both back. The bounds and
 * cull result left on an entity are used again when lights look for what they reach.
 */
#include "engine/renderer/scene/entity_surfaces.h"

#include "common/errors.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/model/registry.h"
#include "engine/renderer/scene/entity_lighting.h"
#include "engine/renderer/scene/fog_volume.h"
#include "engine/renderer/scene/model_entities.h"
#include "engine/renderer/scene/orientation.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/scene/world_walk.h"
#include "engine/renderer/world/surfaces.h"

namespace {

/// Stands for whatever the back end makes of the entity itself: a sprite, or the axes of a missing model.
constexpr surface_t entitySurface{SF_ENTITY};

/// The player's own body, which only portals and mirrors show.
bool IsOwnBody(const refEntity_t& e) {
    return e.renderfx & RF_THIRD_PERSON && tr.viewParms.portalLevel == 0;
}

void AddSprite(const refEntity_t& e) {
    if (IsOwnBody(e))
        return;

    // The box reaches one radius to each side: a sprite at x = 100 with radius 8 is tested from 92
    // to 108.
    const int fogNum = R_BoxFogNum({e.origin - e.radius, e.origin + e.radius});
    R_AddDrawSurf(&entitySurface, R_GetShaderByHandle(e.customShader), -1, fogNum, false);
}

void AddMissingModel(trRefEntity_t& entity) {
    if (IsOwnBody(entity.e))
        return;

    entity.localBounds = entity.worldBounds = CLEARED_BOUNDS;
    R_GetShaderByHandle(entity.e.customShader); // Only for its warning.
    R_AddDrawSurf(&entitySurface, trMaterials.defaultShader, -1, 0, false);
}

void AddBrushModel(trRefEntity_t& entity, const bspModel_t& model) {
    entity.localBounds = model.bounds;
    entity.worldBounds = MatrixTransformBounds(tr.orientation.transformMatrix, model.bounds);
    entity.cull = R_CullBox(entity.worldBounds);
    // Bounds and cull result are stored before this return because an entity out of sight can
    // still cast a light's shadow into view.
    if (entity.cull == CULL_OUT)
        return;

    // Sampled at the middle of the box, since a brush model's origin can lie far from its
    // surfaces.
    R_SetupEntityLighting(tr.refdef, entity, entity.worldBounds.Center());
    const int fogNum = R_BoxFogNum(entity.worldBounds);
    for (bspSurface_t& surface : model.surfaces)
        R_AddWorldSurface(surface, fogNum, ALL_PLANE_BITS);
}

void AddModel(trRefEntity_t& entity) {
    tr.orientation = R_RotateEntityForViewParms(entity, tr.viewParms);
    tr.currentModel = R_GetModelByHandle(entity.e.hModel);
    switch (tr.currentModel->type) {
    case MOD_BAD: AddMissingModel(entity); break;
    case MOD_BSP: AddBrushModel(entity, *tr.currentModel->bsp); break;
    case MOD_MESH: R_AddMDVSurfaces(entity); break;
    case MOD_MD5: R_AddMD5Surfaces(entity); break;
    case MOD_IQM: R_AddIQMSurfaces(entity); break;
    default: Sys::Drop("R_AddEntitySurfaces: Bad modeltype");
    }
}

} // namespace

void R_AddEntitySurfaces() {
    const bool throughPortal = tr.viewParms.portalLevel > 0 || tr.viewParms.isMirror;
    for (trRefEntity_t& entity : tr.refdef.entities) {
        tr.currentEntity = &entity;
        // The reverse of IsOwnBody: what belongs to the first person view is left out of portals
        // and mirrors.
        if (entity.e.renderfx & RF_FIRST_PERSON && throughPortal)
            continue;

        switch (entity.e.reType) {
        case RT_MODEL: AddModel(entity); break;
        case RT_SPRITE: AddSprite(entity.e); break;
        case RT_PORTALSURFACE: break;
        default: Sys::Drop("R_AddEntitySurfaces: Bad reType");
        }
    }
}

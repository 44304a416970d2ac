/*
 * Sets the light of an entity from the baked light at a point or, if there is none, from fixed
 * values.
 */
#include "engine/renderer/scene/entity_lighting.h"

#include <utility>

#include "engine/renderer/world/light_grid.h"

namespace {

constexpr float EXTRA_AMBIENT = 0.125f;

LightSample FixedLight() {
    return {.ambient = Vec3(64, 64, 96) / 255.0f,
            .directed = Vec3(255, 232, 224) / 255.0f,
            .direction = Normalize({-1, 1, 1.25f})};
}

} // namespace

void R_SetupEntityLighting(const trRefdef_t& refdef, trRefEntity_t& entity, std::optional<Vec3> forcedOrigin) {
    // Marks the entity as done at once, so later calls keep the first result even with another
    // forced origin.
    if (std::exchange(entity.lightingCalculated, true))
        return;

    const refEntity_t& e = entity.e;
    std::optional<LightSample> baked;
    // A forced origin wins over the entity's lighting origin, which needs its flag.
    if (!(refdef.rdflags & REFDEF_NOWORLD))
        baked = R_LightForPoint(forcedOrigin.value_or(e.renderfx & RF_LIGHTING_ORIGIN ? e.lightingOrigin : e.origin));

    const LightSample light = baked ? *baked : FixedLight();
    entity.ambientLight = light.ambient + (e.renderfx & RF_EXTRA_AMBIENT ? EXTRA_AMBIENT : 0);
    entity.directedLight = light.directed;
    entity.lightDir = light.direction;
}

#pragma once

#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/world/tr_world.h"

/// How a light-mapped stage is lit.
struct StageLighting {
    lightMode_t light;
    deluxeMode_t deluxe;
};

/// From the map's and the models' modes, the material and the surface. A light map that does not exist is vertex
/// light.
StageLighting ChooseStageLighting(const StageSurface& surface);

/// The images that give a stage so lit its light and its light directions: white and black where it has none.
struct StageLightImages {
    const image_t* light;
    const image_t* deluxe;
};
StageLightImages ChooseLightImages(const StageSurface& surface, const StageLighting& lighting);

/// A diffuse map lit by a light map, the vertex colours, the light grid or nothing, with the further maps of the stage.
extern const StageKind LIGHT_MAPPING_STAGE;

void Render_lightMapping(const shaderStage_t& stage);

#pragma once

#include "engine/renderer/backend/stage_kind.h"

/// A stage that shows a cube map around the surface.
extern const StageKind SKYBOX_STAGE;

void Render_skybox(const shaderStage_t& stage);

/// Draws the map's sky cube around the eye, behind everything, in place of the batch's own geometry: the outer box,
/// then a layer of clouds for each active colour stage.
void Tess_StageIteratorSky();

#pragma once

#include "common/math.h"

/// A light as the tiled-lighting programs read it from trBuffers.dlightUBO.
struct shaderLight_t {
    Vec3 center;
    float radius;
    Vec3 color;
    float type; ///< A refLightType_t.
    Vec3 direction;
    float cosineOfAngle; ///< Between the axis and the edge of a projected light.
};
static_assert(sizeof(shaderLight_t) == 48);

/// Creates the buffers that exist before anything is loaded: the tesselator's, and those that trBuffers names.
void R_InitVBOs();

/// Deletes every buffer.
void R_ShutdownVBOs();

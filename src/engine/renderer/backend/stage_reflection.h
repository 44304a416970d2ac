#pragma once

#include "engine/renderer/backend/stage_kind.h"

/// A stage that shows the cube map of the reflection probe nearest to the entity, about its normal map.
extern const StageKind REFLECTION_STAGE;

void Render_reflection_CB(const shaderStage_t& stage);

/// Binds the two probes nearest to the entity to u_EnvironmentMap0 and u_EnvironmentMap1, and the share of the
/// second in between.
void SetEnvironmentMaps(GLShader& program);

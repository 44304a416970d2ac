#pragma once

#include <optional>

#include "engine/renderer/scene/view.h"

/// Gives an entity its ambient and directed light, unless it has them for this frame. They are those of the light grid
/// at `forcedOrigin` or else at the entity, or a fixed light where there is no grid.
void R_SetupEntityLighting(const trRefdef_t& refdef, trRefEntity_t& entity, std::optional<Vec3> forcedOrigin = {});

#pragma once

#include "engine/renderer/model/model.h"
#include "engine/renderer/scene/entity.h"

// The entity pass for MD3, MD5 and IQM models: level of detail, frames, bounds, culling, lighting, fog and materials.
// Each adds the surfaces of tr.currentEntity, whose model is tr.currentModel, to the view being built.

void R_AddMDVSurfaces(trRefEntity_t& entity);
void R_AddMD5Surfaces(trRefEntity_t& entity);
void R_AddIQMSurfaces(trRefEntity_t& entity);

/// The level of detail of an MD3 model that the view being built shows the entity at.
int R_ComputeLOD(const trRefEntity_t& entity, const model_t& model);

/// The material of an MD3 surface for the entity: its custom material, or its skin's, else the surface's own.
shader_t* GetMDVSurfaceShader(const trRefEntity_t& entity, const srfMDVSurface_t& surface);

#pragma once

#include "engine/renderer/model/model.h"
#include "engine/renderer/scene/entity.h"

struct skin_t;

// The entity pass for MD3, MD5 and IQM models: level of detail, frames, bounds, culling, lighting, fog and materials.
// Each adds the surfaces of tr.currentEntity, whose model is tr.currentModel, to the view being built.

void R_AddMDVSurfaces(trRefEntity_t& entity);
void R_AddMD5Surfaces(trRefEntity_t& entity);
void R_AddIQMSurfaces(trRefEntity_t& entity);

/// The level of detail of an MD3 model that the view being built shows the entity at.
int R_ComputeLOD(const trRefEntity_t& entity, const model_t& model);

/// The material of an MD3 surface for the entity: its custom material, or its skin's, else the surface's own.
shader_t* GetMDVSurfaceShader(const trRefEntity_t& entity, const srfMDVSurface_t& surface);

/// Frames that the level of detail lacks become its first one.
void R_CheckMDVFrames(refEntity_t& e, const model_t& model, int lod);

/// The skin's material for the surface at `index`, with the warnings of a skin that lacks it.
shader_t* R_GetMD5SkinShader(const skin_t& skin, int index);

/// The entity's own material, else its skin's by the surface's place in the model; null when neither decides.
shader_t* R_GetEntityShaderByPosition(const refEntity_t& e, int index);

#pragma once

#include "engine/renderer/model/model.h"

/// Finds the materials of a model loaded as `type` and makes its drawable records and GPU buffers. Needs the material
/// registry and the GL context on this thread. Drops where a material does.
void R_MakeModelSurfaces(model_t& model, modtype_t type);

#pragma once

#include "engine/renderer/gpu_driven/gl_buffer.h"

/// The buffers of the material system: per-surface uniforms, what the culling reads and writes, and the draws.
extern GLBuffer materialsSSBO;
extern GLBuffer surfaceDescriptorsSSBO;
extern GLBuffer surfaceCommandsSSBO;
extern GLBuffer culledCommandsBuffer;
extern GLBuffer surfaceBatchesUBO;
extern GLBuffer atomicCommandCountersBuffer;
extern GLBuffer portalSurfacesSSBO;
/// Only with r_materialDebug, as it was at the renderer's start.
extern GLBuffer debugSSBO;

/// Gives the buffers their names, while the material system is in use. Renderer start.
void R_InitMaterialBuffers();

/// Gives each buffer that has a name a fresh one, which also unmaps it: immutable storage cannot be made again for
/// the next world. The context must be current.
void R_RenewMaterialBuffers();

/// Deletes the names that exist. Renderer shutdown.
void R_ShutdownMaterialBuffers();

/*
 * Defines the buffers of the material system and creates, renews and deletes their GL names as a
 * group. A nonzero Id() marks a buffer that takes part, so renewal and shutdown do nothing where
 * the start created no names.
 */
#include "engine/renderer/gpu_driven/buffers.h"

#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"

// Binding 0 is also written into the GLSL by ShaderPostProcess; the two must change together.
GLBuffer materialsSSBO("materials", 0, GL_MAP_WRITE_BIT, GL_MAP_INVALIDATE_RANGE_BIT);
GLBuffer surfaceDescriptorsSSBO("surfaceDescriptors", 1, GL_MAP_WRITE_BIT, GL_MAP_INVALIDATE_RANGE_BIT);
GLBuffer surfaceCommandsSSBO("surfaceCommands", 2, GL_MAP_WRITE_BIT, GL_MAP_FLUSH_EXPLICIT_BIT);
GLBuffer culledCommandsBuffer("culledCommands", 3, GL_MAP_WRITE_BIT, GL_MAP_FLUSH_EXPLICIT_BIT);
// The GL numbers uniform and storage binding points separately, so this 0 does not collide with
// materialsSSBO.
GLBuffer surfaceBatchesUBO("surfaceBatches", 0, GL_MAP_WRITE_BIT, GL_MAP_INVALIDATE_RANGE_BIT);
GLBuffer atomicCommandCountersBuffer("atomicCommandCounters", 4, GL_MAP_WRITE_BIT, GL_MAP_FLUSH_EXPLICIT_BIT);
GLBuffer portalSurfacesSSBO("portalSurfaces", 5, GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT, 0);
GLBuffer debugSSBO("debug", 10, GL_MAP_WRITE_BIT, GL_MAP_INVALIDATE_RANGE_BIT);

namespace {

GLBuffer* const BUFFERS[] = {
    &materialsSSBO,     &surfaceDescriptorsSSBO,      &surfaceCommandsSSBO, &culledCommandsBuffer,
    &surfaceBatchesUBO, &atomicCommandCountersBuffer, &portalSurfacesSSBO,  &debugSSBO};

} // namespace

void R_InitMaterialBuffers() {
    if (!glConfig2.materialSystemInUse)
        return;
    for (GLBuffer* buffer : BUFFERS) {
        if (buffer != &debugSSBO || r_materialDebug.Get())
            buffer->CreateName();
    }
}

void R_RenewMaterialBuffers() {
    for (GLBuffer* buffer : BUFFERS) {
        // The name decides, not r_materialDebug, so changing the cvar later neither adds nor drops
        // debugSSBO here.
        if (buffer->Id() != 0) {
            buffer->DeleteName();
            buffer->CreateName();
        }
    }
}

void R_ShutdownMaterialBuffers() {
    for (GLBuffer* buffer : BUFFERS) {
        if (buffer->Id() != 0)
            buffer->DeleteName();
    }
}

// The GPU's culling of the world for each view that the front end recorded: the surfaces' commands switched on or
// off and gathered per material, and the portals' distances for the next frame's portal views.

#include <array>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/depth_pyramid.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/glsl/shader.h"
#include "engine/renderer/glsl/uniforms.h"
#include "engine/renderer/gpu_driven/buffers.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/gpu_driven/render.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/tr_images.h"

namespace {

constexpr uint32_t CULL_GROUP = 64;

bool WithPortals() {
    return materialSystem.totalPortals != 0;
}

bool WithDebug() {
    return r_materialDebug.Get() && debugSSBO.Id() != 0;
}

/// The buffers that the two programs read and write, each at its binding point, or unbound from it.
void BindBuffers(bool bind) {
    const auto at = [bind](const GLBuffer& buffer, GLenum target) {
        bind ? buffer.BindToPoint(target) : buffer.UnbindFromPoint(target);
    };
    at(surfaceDescriptorsSSBO, GL_SHADER_STORAGE_BUFFER);
    at(surfaceCommandsSSBO, GL_SHADER_STORAGE_BUFFER);
    at(culledCommandsBuffer, GL_SHADER_STORAGE_BUFFER);
    at(surfaceBatchesUBO, GL_UNIFORM_BUFFER);
    at(atomicCommandCountersBuffer, GL_ATOMIC_COUNTER_BUFFER);
    if (WithPortals())
        at(portalSurfacesSSBO, GL_SHADER_STORAGE_BUFFER);
    if (WithDebug())
        at(debugSSBO, GL_SHADER_STORAGE_BUFFER);
}

/// What view `v` is culled from: its own record, or what r_lockpvs froze.
struct CullingView {
    WorldCullingView view;
    Mat4 modelView;
};

CullingView TakeView(MaterialSystem& system, const WorldCulling& frame, uint32_t v) {
    CullingView taken = system.lockedViews ? CullingView{system.lockedViewData[v], system.lockedModelView}
                                           : CullingView{frame.views[v], backEnd.viewParms.world.modelViewMatrix};
    if (system.lockedViews && frame.lockPvs == 0)
        system.lockedViews = false;
    if (!system.lockedViews && frame.lockPvs == 1) {
        // Every slot is frozen at once, so that the other views of this frame have a view to keep too.
        system.lockedViews = true;
        system.lockedViewData = frame.views;
        system.lockedViewData[v] = taken.view;
        system.lockedModelView = taken.modelView;
    }
    return taken;
}

std::array<Vec4, FRUSTUM_PLANES> Planes(const WorldCullingView& view) {
    std::array<Vec4, FRUSTUM_PLANES> planes;
    for (size_t i = 0; i < planes.size(); i++)
        planes[i] = Vec4(view.frustum[i].normal, view.frustum[i].dist);
    return planes;
}

void Cull(MaterialSystem& system, const WorldCulling& recorded, uint32_t frame, uint32_t v, uint32_t commandsOffset) {
    const CullingView culling = TakeView(system, recorded, v);
    const uint32_t groups = (system.totalDrawSurfs + CULL_GROUP - 1) / CULL_GROUP;
    const uint32_t portals = system.totalPortals;

    GLShader& cull = *gl_cullShader;
    cull.BindProgram();
    GL_SelectTexture(0);
    GL_Bind(trImages.depthImage);
    cull.Set(u_Frame, frame);
    cull.Set(u_ViewID, v);
    cull.Set(u_TotalDrawSurfs, system.totalDrawSurfs);
    cull.Set(u_UseFrustumCulling, recorded.frustumCulling);
    cull.Set(u_UseOcclusionCulling, recorded.occlusionCulling);
    cull.Set(u_CameraPosition, culling.view.origin);
    cull.Set(u_ModelViewMatrix, culling.modelView);
    cull.Set(u_FirstPortalGroup, groups);
    cull.Set(u_TotalPortals, portals);
    cull.Set(u_ViewWidth, static_cast<uint32_t>(trImages.depthImage->width));
    cull.Set(u_ViewHeight, static_cast<uint32_t>(trImages.depthImage->height));
    cull.Set(u_SurfaceCommandsOffset, commandsOffset);
    const Mat4& projection = glState.ProjectionMatrix();
    cull.Set(u_P00, projection[0][0]);
    cull.Set(u_P11, projection[1][1]);
    const std::array<Vec4, FRUSTUM_PLANES> planes = Planes(culling.view);
    cull.Set(u_Frustum, planes);
    glDispatchCompute(groups + (portals + CULL_GROUP - 1) / CULL_GROUP, 1, 1);
}

void Process(const MaterialSystem& system, uint32_t frame, uint32_t v, uint32_t commandsOffset) {
    GLShader& process = *gl_processSurfacesShader;
    process.BindProgram();
    process.Set(u_Frame, frame);
    process.Set(u_ViewID, v);
    process.Set(u_SurfaceCommandsOffset, commandsOffset);
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_ATOMIC_COUNTER_BARRIER_BIT);
    glDispatchCompute(system.totalBatchCount, 1, 1);
}

/// The front end reads the portals' distances of `frame` in the next frame, through a mapping that is not coherent,
/// once the fence placed on that area here has passed: a fence placed before the culling would let it read what the
/// culling has not written yet.
void FenceDistances(uint32_t frame) {
    glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT);
    if (portalSurfacesSSBO.Area() != frame)
        portalSurfacesSSBO.AdvanceArea();
    portalSurfacesSSBO.AdvanceArea();
}

} // namespace

void MaterialSystem::CullSurfaces(const WorldCulling& culling) {
    if (!DrawsWorld())
        return;
    GLimp_LogComment("--- MaterialSystem::CullSurfaces ---\n");
    // The front end turns its side of the ring with each culling that it queues, so this is nextFrame, whose
    // counters the drawing cleared.
    const uint32_t frame = culling.frame % MAX_FRAMES;
    // A frame that drew no world (r_drawworld 0) cleared nothing: counted on, the slots would run past each
    // material's commands and the buffer.
    if (!countersCleared[frame])
        ClearCounters(*this, frame);
    BindBuffers(true);
    GL_CheckErrors();

    const uint32_t views = std::min<uint32_t>(culling.viewCount, MAX_VIEWS);
    for (uint32_t v = 0; v < views; v++) {
        const uint32_t commandsOffset = surfaceCommandsCount * (frame * MAX_VIEWS + v);
        Cull(*this, culling, frame, v, commandsOffset);
        Process(*this, frame, v, commandsOffset);
    }

    if (WithPortals())
        FenceDistances(frame);
    BindBuffers(false);
    GL_CheckErrors();
    countersCleared[frame] = false;
    currentFrame = frame;
    nextFrame = frame == 0 ? 1 : 0;
}

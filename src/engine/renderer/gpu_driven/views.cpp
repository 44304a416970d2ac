// The front end's side of the GPU-driven world: each view recorded for the next culling, the world's autosprites
// added in place of its walk, and the portal views chosen from the last culling's distances.

#include <algorithm>

#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gpu_driven/buffers.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/gpu_driven/views.h"
#include "engine/renderer/scene/portals.h"
#include "engine/renderer/scene/render_view.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/scene/world_walk.h"

namespace {

/// The number under which the portal view being built finds its own portal views; 0 in the main view.
uint32_t stackView = 0;

/// The frame's first scene that shows the world, the only one whose world the GPU draws: a frame's culling is of
/// one scene's views. The others of the frame walk the world as the ordinary path does.
struct {
    int frame = -1;
    int scene = -1;
} gpuScene;

bool DrawsWorld() {
    if (!materialSystem.DrawsWorld())
        return false;
    if (gpuScene.frame != tr.frameCount)
        gpuScene = {tr.frameCount, tr.frameSceneNum};
    return gpuScene.scene == tr.frameSceneNum;
}

void BeginScene() {
    materialSystem.viewFrames[materialSystem.recordFrame].viewCount = 0;
}

void AddWorld() {
    viewParms_t& view = tr.viewParms;
    MaterialViewFrame& frame = materialSystem.viewFrames[materialSystem.recordFrame];
    view.materialViewID = view.viewNum;
    MaterialView& record = frame.views[view.viewNum];
    record.origin = view.pvsOrigin;
    for (size_t i = 0; i < record.frustum.size(); i++)
        record.frustum[i] = {view.frustum[i].normal, view.frustum[i].dist};
    // A portal view that was filed but not rendered leaves its number unused.
    frame.viewCount = std::min<uint32_t>(std::max<uint32_t>(frame.viewCount, view.viewNum + 1), MAX_VIEWS);

    tr.currentEntity = &tr.worldEntity;
    // They are part of the world, which r_drawworld 0 hides.
    if (r_drawworld.Get()) {
        for (const drawSurf_t& sprite : materialSystem.autospriteDrawSurfs)
            R_AddDrawSurf(sprite.surface, sprite.shader, sprite.LightmapNum(), sprite.FogNum(), sprite.bspSurface);
    }
    // The GPU may draw any part of the world.
    view.visBounds = materialSystem.worldViewBounds;
}

/// Chooses the main view's portal views from the distances of the area that the GPU is done with.
void ChoosePortalViews() {
    for (PortalStackEntry& entry : materialSystem.portalStack) {
        entry.count = 0;
        entry.closed.clear();
    }
    materialSystem.portalViewCount = 0;
    // The render thread holds the context, so no distance is read and no portal can be looked through while it runs.
    // Those that the world walk would have found are drawn closed, as the ordinary path draws them.
    if (GLimp_RenderThreadRunning()) {
        for (const size_t kept : R_WorldSurfacesKept(materialSystem.portalDrawSurfs))
            materialSystem.portalStack[0].closed.push_back(&materialSystem.portalDrawSurfs[kept]);
        return;
    }

    portalSurfacesSSBO.BindToPoint(GL_SHADER_STORAGE_BUFFER);
    // The culling writes the area of the frame that it culls, and the ring turns also in frames that read no area
    // (r_lockpvs): the area read is always that of the frame culled last, the one queued last.
    if (portalSurfacesSSBO.Area() != materialSystem.QueuedFrame())
        portalSurfacesSSBO.AdvanceArea();
    auto* area = reinterpret_cast<PortalSurface*>(portalSurfacesSSBO.WaitCurrentArea());
    materialSystem.AddPortalSurface(0, area);
    portalSurfacesSSBO.AdvanceArea();
}

void RenderPortalViews() {
    const bool mainView = tr.viewParms.portalLevel == 0;
    if (mainView) {
        stackView = 0;
        if (materialSystem.totalPortals != 0 && r_lockpvs.Get() == 0)
            ChoosePortalViews();
    }
    // By view number: two portal views on one level each have their own.
    const uint32_t self = stackView;
    // Only the main view files portal views, so the views rendered from here leave this entry as it is.
    const PortalStackEntry& entry = materialSystem.portalStack[self];
    for (uint32_t i = 0; i < std::min<uint32_t>(entry.count, MAX_VIEWS); i++) {
        const uint32_t w = entry.views[i];
        if (w == 0 || w >= MAX_VIEWS || !materialSystem.portalStack[w].drawSurf)
            continue;
        stackView = w;
        // The view takes the number under which it was filed, also when one filed before it was not rendered (its
        // portal was turned away from the view that should have looked through it).
        tr.viewNum = static_cast<int>(w) - 1;
        R_MirrorViewBySurface(*materialSystem.portalStack[w].drawSurf);
        stackView = self;
    }
    // Which shows such a portal closed, as it is still out of range.
    for (const drawSurf_t* closed : entry.closed)
        R_MirrorViewBySurface(*closed);
}

bool TakeCulling(WorldCulling& into) {
    if (!materialSystem.DrawsWorld())
        return false;
    const MaterialViewFrame& frame = materialSystem.viewFrames[materialSystem.recordFrame];
    into.frame = materialSystem.recordFrame;
    into.viewCount = std::min<uint32_t>(frame.viewCount, MAX_VIEWS);
    for (uint32_t v = 0; v < into.viewCount; v++)
        into.views[v] = {frame.views[v].origin, frame.views[v].frustum};
    into.frustumCulling = r_gpuFrustumCulling.Get();
    into.occlusionCulling = r_gpuOcclusionCulling.Get();
    into.lockPvs = r_lockpvs.Get();
    return true;
}

void CullingQueued() {
    materialSystem.recordFrame = materialSystem.QueuedFrame();
}

} // namespace

gpuWorldViews_t R_MaterialSystemWorldViews() {
    // A new start counts its frames from 0 again, which would find the former start's choice of scene.
    gpuScene = {};
    return {.drawsWorld = DrawsWorld,
            .beginScene = BeginScene,
            .addWorld = AddWorld,
            .renderPortalViews = RenderPortalViews,
            .takeCulling = TakeCulling,
            .cullingQueued = CullingQueued};
}

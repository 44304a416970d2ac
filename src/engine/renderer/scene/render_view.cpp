/*
 * Builds one view of the scene in tr.viewParms and queues the commands that draw it. R_RenderView
 * takes the next view number, sets up orientation and frustum, gathers surfaces and light
 * interactions, sorts the surfaces, then queues the drawing around the views through portals. The
 * steps hand their results on through tr, so their order matters.
 */
#include "engine/renderer/scene/render_view.h"

#include "engine/core/log.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/entity_surfaces.h"
#include "engine/renderer/scene/light_interactions.h"
#include "engine/renderer/scene/portals.h"
#include "engine/renderer/scene/projection.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/scene/world_walk.h"

namespace {

void BeginView(const viewParms_t& parms) {
    viewParms_t& view = tr.viewParms = parms;
    view.frameSceneNum = tr.frameSceneNum;
    view.frameCount = tr.frameCount;
    view.viewNum = tr.viewNum;

    R_SetupWorldOrientation();
    tr.orientation = view.world;
    R_SetupProjection(true);
    R_SetupFrustum();
}

void AddPolygonSurfaces() {
    tr.currentEntity = &tr.worldEntity;
    for (const srfPoly_t& poly : tr.refdef.polys)
        R_AddDrawSurf(&poly, R_GetShaderByHandle(poly.hShader), -1, poly.fogIndex, false);
}

void GatherSurfaces() {
    trRefdef_t& scene = tr.refdef;
    // The arrays and counts are the whole frame's, so the view's share is what lies between the
    // counts here and at the end: with 100 surfaces before and 40 added, its span covers 100 to
    // 139.
    const int firstDrawSurf = scene.numDrawSurfs;
    const int firstInteraction = scene.numInteractions;

    if (R_GpuDrawsWorld()) {
        r_gpuWorldViews.addWorld();
    } else {
        // QueueScene takes a GPU culling only for a view whose ID is 0 or more.
        tr.viewParms.materialViewID = -1;
        R_AddWorldSurfaces();
    }
    if (r_drawpolies.Get())
        AddPolygonSurfaces();

    // Only now is it known how far the view reaches.
    R_SetupProjection(false);
    R_SetupUnprojection();
    tr.orientation = tr.viewParms.world;
    R_SetupSplitFrustums();

    if (r_drawentities.Get())
        R_AddEntitySurfaces();
    R_AddLightInteractions();

    tr.viewParms.drawSurfs = {scene.drawSurfs + firstDrawSurf, scene.drawSurfs + scene.numDrawSurfs};
    tr.viewParms.interactions = {scene.interactions + firstInteraction, scene.interactions + scene.numInteractions};
}

void QueueDrawView(bool depthPass) {
    // The command holds copies, so the next view may overwrite tr.viewParms.
    R_CommandList().Add(DrawViewCommand{{tr.refdef, tr.viewParms}, depthPass});
}

} // namespace

bool R_GpuDrawsWorld() {
    // The pointer stays null until the GPU-driven path sets it, hence the test before the call.
    return r_gpuWorldViews.drawsWorld && !(tr.refdef.rdflags & REFDEF_NOWORLD) && r_gpuWorldViews.drawsWorld();
}

void R_RenderView(const viewParms_t& parms) {
    if (parms.viewportWidth < 1 || parms.viewportHeight < 1)
        return;

    tr.viewCount++;
    // RE_RenderScene starts each scene at -1, so the main view is 0 and the last one allowed is
    // MAX_VIEWS - 1.
    if (++tr.viewNum >= MAX_VIEWS) {
        Log::Notice("MAX_VIEWS (%i) hit. Don't add more mirrors or portals. Skipping view ...", MAX_VIEWS);
        return;
    }

    BeginView(parms);
    GatherSurfaces();
    R_SortDrawSurfs();

    // The blur pass wants its vector as right, up and forward.
    if (tr.viewParms.portalLevel == 0)
        tr.refdef.blurVec = Mat3(tr.viewParms.world.viewMatrix) * tr.refdef.blurVec * Vec3(1, 1, -1);

    // What the GPU draws of the world is not among the view's surfaces.
    const bool gpuWorld = R_GpuDrawsWorld();
    if (gpuWorld || !tr.viewParms.drawSurfs.empty()) {
        QueueDrawView(true);
        gpuWorld ? r_gpuWorldViews.renderPortalViews() : R_RenderPortalViews();
    }
    // Copies tr.viewParms again, so the portal views must have put this view back there.
    QueueDrawView(false);

    if (r_debugSurface.Get() && r_debugSurfaceDrawer)
        r_debugSurfaceDrawer();
}

#include "engine/renderer/backend/view.h"

#include <cmath>

#include "engine/core/clock.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/debug_views.h"
#include "engine/renderer/backend/interactions.h"
#include "engine/renderer/backend/light_tiles.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/backend/screen_passes.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/object.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/scene/orientation.h"
#include "engine/renderer/scene/tr.h"

namespace {

/// The two queries of a visibility test: the square with the depth test, and without it for reference.
struct visTestQuery_t {
    GL::Query hQuery;
    GL::Query hQueryRef;
    bool running = false;
};

std::array<visTestQuery_t, MAX_VISTESTS> visTestQueries;

bool PassesFilter(const trRefEntity_t* entity, renderDrawSurfaces_e filter) {
    if (entity == &tr.worldEntity)
        return filter & DRAWSURFACES_WORLD;
    return filter & (entity->e.renderfx & RF_DEPTHHACK ? DRAWSURFACES_NEAR_ENTITIES : DRAWSURFACES_FAR_ENTITIES);
}

void SetDepthHack(bool& current, bool wanted) {
    if (current != wanted)
        glDepthRange(0, wanted ? 0.3 : 1);
    current = wanted;
}

/// Makes the entity's space the current one.
void SwitchEntity(const trRefEntity_t* entity, bool& depthHacked) {
    backEnd.currentEntity = entity;
    if (entity == &tr.worldEntity) {
        backEnd.orientation = backEnd.viewParms.world;
        SetDepthHack(depthHacked, false);
    } else {
        backEnd.orientation = R_RotateEntityForViewParms(*entity, backEnd.viewParms);
        SetDepthHack(depthHacked, entity->e.renderfx & RF_DEPTHHACK);
    }
    GL_LoadModelViewMatrix(backEnd.orientation.modelViewMatrix);
}

/// Reads the results of a test's queries, if they are ready. False if they are still pending.
bool ReadVisTest(visTestQuery_t& query, visTestQueued_t& test) {
    GLuint available = 0;
    glGetQueryObjectuiv(query.hQueryRef.Get(), GL_QUERY_RESULT_AVAILABLE, &available);
    if (available)
        glGetQueryObjectuiv(query.hQuery.Get(), GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available)
        return false;

    GLuint visible = 0, reference = 0;
    glGetQueryObjectuiv(query.hQuery.Get(), GL_QUERY_RESULT, &visible);
    glGetQueryObjectuiv(query.hQueryRef.Get(), GL_QUERY_RESULT, &reference);
    test.result = reference ? static_cast<float>(visible) / reference : 0;
    query.running = false;
    return true;
}

void AddVisTestSquare(const visTestSquare_t& square) {
    Vec3 toEye = backEnd.viewParms.orientation.origin - square.position;
    if (const float length = glm::length(toEye); length > 0)
        toEye /= length;
    const Vec3 centre = square.position + toEye * square.depthAdjust;
    const Vec3 left = backEnd.viewParms.orientation.axis[1] * square.area;
    const Vec3 up = backEnd.viewParms.orientation.axis[2] * square.area;

    const std::array<Vec3, 4> corners{centre + left + up, centre - left + up, centre - left - up, centre + left - up};
    Tess_AddIndexes(std::array<uint32_t, 6>{0, 1, 2, 0, 2, 3});
    for (Vec3 corner : corners)
        Tess_AddVertex({.position = corner, .color = {255, 255, 255, 255}, .qtangent = {}, .texCoords = Vec4(0)});
}

void DrawVisTestSquare(const visTestSquare_t& square, visTestQuery_t& query) {
    Tess_MapVBOs(false);
    AddVisTestSquare(square);
    Tess_UpdateVBOs();
    RB_BindPlainProgram(trImages.whiteImage, Vec4(1));
    GL_VertexAttribsState(ATTR_POSITION);

    GL_State(STATE_COLORMASK_BITS | STATE_DEPTHTEST_DISABLE);
    glBeginQuery(GL_SAMPLES_PASSED, query.hQueryRef.Get());
    Tess_DrawElements();
    glEndQuery(GL_SAMPLES_PASSED);

    GL_State(STATE_COLORMASK_BITS);
    glBeginQuery(GL_SAMPLES_PASSED, query.hQuery.Get());
    Tess_DrawElements();
    glEndQuery(GL_SAMPLES_PASSED);

    Tess_Clear();
    query.running = true;
}

void RunVisTests() {
    if (!visTestQueries[0].hQuery)
        return;
    for (visTestQueued_t& test : backEnd.refdef.visTests) {
        visTestQuery_t& query = visTestQueries[test.handle - 1];
        if (query.running && !test.changed && !ReadVisTest(query, test))
            continue;
        DrawVisTestSquare(test.square, query);
    }
}

/// The static world of a scene that shows it, when the GPU-driven path draws it.
void DrawWorldMaterials(int fromSort, int toSort) {
    if (RB_RenderWorldMaterials && !(backEnd.refdef.rdflags & REFDEF_NOWORLD) && backEnd.viewParms.materialViewID >= 0)
        RB_RenderWorldMaterials(fromSort, toSort, backEnd.viewParms.materialViewID);
}

void DrawDepthPass() {
    DrawWorldMaterials(2, 2);
    RB_RenderDrawSurfaces(SS_DEPTH, SS_DEPTH, DRAWSURFACES_ALL);
    Tess_End();
    RunVisTests();
    // Tiled lights are set up once a scene, after the first depth pass that is not of a portal's parent.
    if (!backEnd.viewParms.isPortal && !backEnd.postDepthLightTileDone) {
        if (glConfig2.realtimeLighting && r_realtimeLightingRenderer.Get() == REALTIME_LIGHTING_TILED)
            RB_RenderPostDepthLightTile();
        backEnd.postDepthLightTileDone = true;
    }
}

/// With a motion to blur along, entities that are drawn in front of everything stay sharp.
void DrawOpaqueSorts() {
    DrawWorldMaterials(3, 4);
    if (backEnd.refdef.blurVec == Vec3(0))
        return RB_RenderDrawSurfaces(SS_ENV_FOG, SS_OPAQUE, DRAWSURFACES_ALL);
    RB_RenderDrawSurfaces(SS_ENV_FOG, SS_OPAQUE, renderDrawSurfaces_e(DRAWSURFACES_WORLD | DRAWSURFACES_FAR_ENTITIES));
    RB_RenderMotionBlur();
    RB_RenderDrawSurfaces(SS_ENV_FOG, SS_OPAQUE, DRAWSURFACES_NEAR_ENTITIES);
}

void DrawHyperspace() {
    const float grey = static_cast<float>(backEnd.refdef.time & 255) / 255;
    GL_ClearColor({grey, grey, grey, 1});
    glClear(GL_COLOR_BUFFER_BIT);
    backEnd.isHyperspace = true;
}

/// Finishes the GL queue first, which makes the time that of the GPU too.
int FinishedMilliseconds() {
    glFinish();
    return Sys::Milliseconds();
}

void CopyPortalImage() {
    GL_SelectTexture(0);
    GL_Bind(trImages.portalRenderImage);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, trImages.portalRenderImage->gpuWidth,
                        trImages.portalRenderImage->gpuHeight);
    backEnd.pc.portals++;
}

} // namespace

void RB_InitVisTestQueries() {
    for (visTestQuery_t& query : visTestQueries)
        query = {GL::Query::Create(), GL::Query::Create(), false};
}

void RB_ShutdownVisTestQueries() {
    for (visTestQuery_t& query : visTestQueries)
        query = {};
}

void RB_RenderView(bool depthPass) {
    GLimp_LogComment("--- RB_RenderView( %i surfaces, %i interactions ) ---\n", backEnd.viewParms.drawSurfs.size(),
                     backEnd.viewParms.interactions.size());
    GL_CheckErrors();
    backEnd.pc.surfaces += backEnd.viewParms.drawSurfs.size();

    R_BindFBO(RB_SceneFramebuffer());
    backEnd.projection2D = false;
    SetViewportAndScissor();
    GL_State(STATE_DEPTHMASK_TRUE);

    if (backEnd.refdef.rdflags & REFDEF_HYPERSPACE)
        return DrawHyperspace();
    backEnd.isHyperspace = false;
    backEnd.skyRenderedThisView = false;
    GL_CheckErrors();

    if (depthPass)
        return DrawDepthPass();

    const bool timed = r_speeds.Get() == 8;
    const int start = timed ? FinishedMilliseconds() : 0;
    DrawOpaqueSorts();
    if (r_ssao.Get())
        RB_RenderSSAO();
    if (timed)
        backEnd.pc.forwardAmbientTime += FinishedMilliseconds() - start;

    if (glConfig2.shadowMapping)
        RB_RenderInteractionsShadowMapped();
    else
        RB_RenderInteractions();

    RB_RenderGlobalFog();
    DrawWorldMaterials(5, 22);
    RB_RenderDrawSurfaces(SS_ENV_NOFOG, SS_POST_PROCESS, DRAWSURFACES_ALL);
    GL_CheckErrors();
    RB_RenderBloom();
    RB_RenderDebugUtils();

    if (backEnd.viewParms.portalLevel > 0 && r_liquidMapping.Get() && trImages.portalRenderImage)
        CopyPortalImage();
    backEnd.pc.views++;
}

void RB_RenderDrawSurfaces(shaderSort_t fromSort, shaderSort_t toSort, renderDrawSurfaces_e filter) {
    GLimp_LogComment("--- RB_RenderDrawSurfaces ---\n");
    backEnd.currentLight = nullptr;

    const viewParms_t& view = backEnd.viewParms;
    const int first = view.firstDrawSurfOfSort[static_cast<int>(fromSort)];
    const int end = view.firstDrawSurfOfSort[static_cast<int>(toSort) + 1];

    const shader_t* lastShader = nullptr;
    const trRefEntity_t* lastEntity = nullptr;
    int lastFog = -1, lastLightmap = -1;
    bool depthHacked = false;
    for (const drawSurf_t& drawSurf : view.drawSurfs.subspan(first, std::max(end - first, 0))) {
        tess.drawSurface = &drawSurf;
        if (!drawSurf.surface || !PassesFilter(drawSurf.entity, filter))
            continue;

        const int fog = drawSurf.FogNum();
        const int lightmap = drawSurf.LightmapNum();
        const bool sameBatch = drawSurf.shader == lastShader && fog == lastFog && lightmap == lastLightmap;
        if (!sameBatch || (drawSurf.entity != lastEntity && !drawSurf.shader->entityMergable)) {
            if (lastShader)
                Tess_End();
            Tess_Begin(Tess_StageIteratorColor, drawSurf.shader, nullptr, false, lightmap, fog, drawSurf.bspSurface);
            lastShader = drawSurf.shader;
            lastFog = fog;
            lastLightmap = lightmap;
        }
        if (drawSurf.entity != lastEntity) {
            SwitchEntity(drawSurf.entity, depthHacked);
            lastEntity = drawSurf.entity;
        }
        Tess_Surface(*drawSurf.surface);
    }

    if (lastShader)
        Tess_End();
    GL_LoadModelViewMatrix(view.world.modelViewMatrix);
    SetDepthHack(depthHacked, false);
    GL_CheckErrors();
}

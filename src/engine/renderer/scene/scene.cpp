#include "engine/renderer/scene/scene.h"

#include <algorithm>

#include "common/errors.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/renderer/formats/image.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/fog_volume.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/render_view.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/scene/world_recording.h"
#include "engine/renderer/world/cube_probes.h"
#include "engine/renderer/world/tr_world.h"

namespace {

BoolCvar r_drawDynamicLights("r_drawDynamicLights", "Draw the dynamic lights, if real-time lighting is on", Cvar::NONE,
                             true);

bool UsesTiledLights() {
    return glConfig2.realtimeLighting && r_realtimeLightingRenderer.Get() == REALTIME_LIGHTING_TILED;
}

void AddPoly(int hShader, std::span<const polyVert_t> verts) {
    backEndData_t& frame = R_FrameData();
    const std::span copy = frame.polyVerts.subspan(r_numPolyVerts, verts.size());
    std::copy(verts.begin(), verts.end(), copy.begin());
    r_numPolyVerts += verts.size();
    frame.polys[r_numPolys++] = {{SF_POLY},
                                 hShader,
                                 static_cast<int16_t>(verts.size()),
                                 static_cast<int16_t>(R_PolygonFogNum(verts)),
                                 copy.data()};
}

/// Ends the range of the scene's last light, if it has one, with the entity added last.
void CloseTiedRange() {
    tr.tiedRangeOpen = false;
    if (r_numLights == r_firstSceneLight)
        return;

    trRefLight_t& light = R_FrameData().lights[r_numLights - 1];
    if (light.firstTiedEntity >= 0)
        light.lastTiedEntity = r_numEntities - 1 - r_firstSceneEntity;
}

bool HasPixels(const refdef_t& definition) {
    return definition.width > 0 && definition.height > 0;
}

/// Only a scene that walks the world replaces the area mask. It has changed when it differs from the mask that the
/// leaves were last marked with, so a change that a scene without pixels brings is news still to the next.
void TakeDefinition(const refdef_t& definition) {
    trRefdef_t& scene = tr.refdef;
    const areaMask_t lastMask = scene.areaMask;
    static_cast<refdef_t&>(scene) = definition;
    const bool takesMask =
        !(scene.rdflags & REFDEF_NOWORLD || (scene.rdflags & REFDEF_LEAFLIST && trWorld.world->numLeafList > 0));
    if (!takesMask)
        scene.areaMask = lastMask;
    scene.areaMaskModified = takesMask && scene.areaMask != tr.markedAreaMask;
    scene.floatTime = static_cast<float>(scene.time * 0.001);
}

void TakeContents() {
    const auto range = [](auto all, int first, int end) { return all.subspan(first, end - first); };
    backEndData_t& frame = R_FrameData();
    trRefdef_t& scene = tr.refdef;
    scene.entities = range(frame.entities, r_firstSceneEntity, r_numEntities);
    scene.lights = range(frame.lights, r_firstSceneLight, r_numLights);
    scene.polys = range(frame.polys, r_firstScenePoly, r_numPolys);
    scene.visTests = range(frame.visTests, r_firstSceneVisTest, r_numVisTests);

    scene.drawSurfs = frame.drawSurfs.data();
    scene.numDrawSurfs = r_firstSceneDrawSurf;
    scene.interactions = frame.interactions.data();
    scene.numInteractions = r_firstSceneInteraction;
    scene.frameData = &frame;
}

viewParms_t MainView(const trRefdef_t& scene) {
    const bool offScreen = !scene.pixelTarget.empty() || scene.rdflags & REFDEF_NOPROBEVIEW;
    const int64_t top = scene.y;

    viewParms_t view{};
    view.orientation.origin = view.pvsOrigin = scene.viewOrigin;
    view.orientation.axis = scene.viewAxis;
    view.fovX = scene.fovX;
    view.fovY = scene.fovY;
    view.gradingWeights = scene.gradingWeights;

    view.scissorX = view.viewportX = scene.x;
    view.scissorY = view.viewportY = SaturateCast<int>(offScreen ? -top : glConfig.windowHeight - top - scene.height);
    view.scissorWidth = view.viewportWidth = scene.width;
    view.scissorHeight = view.viewportHeight = scene.height;

    const Vec2 low(view.viewportX, view.viewportY);
    const Vec2 high = low + Vec2(scene.width, scene.height);
    view.viewportVerts = {Vec4(low, 0, 1), Vec4(high.x, low.y, 0, 1), Vec4(high, 0, 1), Vec4(low.x, high.y, 0, 1)};
    return view;
}

void QueueScene() {
    const viewParms_t view = MainView(tr.refdef);
    R_CommandList().Add(ClearBufferCommand{{tr.refdef, view}});
    if (UsesTiledLights())
        R_CommandList().Add(SetupLightsCommand{tr.refdef});
    if (R_GpuDrawsWorld())
        r_gpuWorldViews.beginScene();
    R_RenderView(view);
    RenderPostProcessCommand post{{tr.refdef, tr.viewParms}, {}};
    // The back end culls with this command exactly when these hold, so the front end's ring turns with its own.
    const bool culls = !(post.refdef.rdflags & REFDEF_NOWORLD) && post.viewParms.materialViewID >= 0 &&
                       r_gpuWorldViews.takeCulling && r_gpuWorldViews.takeCulling(post.culling);
    if (R_CommandList().Add(post) && culls)
        r_gpuWorldViews.cullingQueued();
}

/// What a probe sees along one face, drawn after the scene for r_showCubeProbeFace: probe = value / 6.
void ShowCubeProbeFace(const refdef_t& given) {
    const int selected = r_showCubeProbeFace.Get();
    if (selected < 0 || !glConfig2.cubeProbesBuilt || given.rdflags & REFDEF_NOPROBEVIEW)
        return;
    const auto probe = static_cast<size_t>(selected / CUBE_FACES);
    const size_t count = trWorld.cubeProbes.size();
    if (probe >= count) {
        Log::Warn("Cube probe face out of range! (%i/%i)", probe, count);
        return;
    }

    refdef_t face{};
    face.width = face.height = r_cubeProbeSize.Get();
    face.fovX = face.fovY = 90;
    face.viewOrigin = trWorld.cubeProbes[probe].origin;
    face.viewAxis = CUBE_FACE_AXES[selected % CUBE_FACES];
    face.time = given.time;
    face.rdflags = REFDEF_NOPROBEVIEW | REFDEF_PROBEVIEW;
    face.gradingWeights = {given.gradingWeights[0], given.gradingWeights[1], given.gradingWeights[2], 0};
    // As a probe is built: the material system draws a view once before its picture is right.
    for (int pass = glConfig2.materialSystemInUse ? 2 : 1; pass > 0; pass--) {
        GLimp_AwaitRenderThread();
        RE_RenderScene(face);
    }
}

} // namespace

void RE_ClearScene() {
    if (!tr.registered)
        return;

    r_firstSceneEntity = r_numEntities;
    r_firstSceneLight = r_numLights;
    r_firstScenePoly = r_numPolys;
    r_firstSceneVisTest = r_numVisTests;
}

void RE_AddRefEntityToScene(const refEntity_t& entity) {
    if (!tr.registered || r_numEntities >= MAX_REF_ENTITIES)
        return;
    if (entity.reType >= RT_MAX_REF_ENTITY_TYPE)
        Sys::Drop("RE_AddRefEntityToScene: bad reType %s", static_cast<int>(entity.reType));

    trRefEntity_t& added = R_FrameData().entities[r_numEntities++];
    added.e.Assign(entity);
    added.lightingCalculated = false;
    // Only models get bounds of their own, which a tied light may ask for.
    added.localBounds = added.worldBounds = CLEARED_BOUNDS;
}

void RE_AddPolyToSceneVX(int hShader, std::span<const polyVert_t> verts) {
    RE_AddPolysToScene(hShader, SaturateCast<int>(verts.size()), verts, 1);
}

void RE_AddPolysToScene(int hShader, int numVerts, std::span<const polyVert_t> verts, int numPolys) {
    if (!tr.registered || !r_drawpolies.Get())
        return;
    if (hShader == 0) {
        Log::Warn("RE_AddPolyToScene: NULL poly shader");
        return;
    }
    if (numVerts < 0 || std::cmp_greater_equal(numVerts, SHADER_MAX_VERTEXES) ||
        int64_t{numVerts} * numPolys > std::ssize(verts))
        return;

    const backEndData_t& frame = R_FrameData();
    for (int i = 0; i < numPolys; i++) {
        if (r_numPolyVerts + numVerts >= std::ssize(frame.polyVerts) || r_numPolys >= std::ssize(frame.polys)) {
            Log::Debug("RE_AddPolyToScene: r_max_polys or r_max_polyverts reached");
            return;
        }
        AddPoly(hShader, verts.subspan(i * numVerts, numVerts));
    }
}

void RE_AddDynamicLightToSceneVX(Vec3 origin, float radius, float intensity, Vec3 color, int, int flags) {
    if (!tr.registered || !glConfig2.realtimeLighting || !r_drawDynamicLights.Get())
        return;

    CloseTiedRange();
    // What is not finite could never be placed on the screen.
    const bool finite = IsFinite(origin) && std::isfinite(radius) && std::isfinite(intensity) && IsFinite(color);
    if (r_numLights >= MAX_REF_LIGHTS || !finite || !(radius > 0 && intensity > 0))
        return;

    trRefLight_t& light = R_FrameData().lights[r_numLights++] = {};
    light.rlType = refLightType_t::OMNI;
    light.origin = origin;
    light.rotation = Quat(1, 0, 0, 0);
    light.radius = radius;
    light.color = UsesTiledLights() ? color * trWorld.mapInverseLightFactor : color;
    light.negative = flags & LIGHT_FLAG_NEGATIVE;
    light.intensity = light.negative ? -intensity : intensity;
    light.noShadows = !light.negative && !r_realtimeLightingCastShadows.Get();

    tr.tiedRangeOpen = flags & LIGHT_FLAG_TIED;
    light.firstTiedEntity = tr.tiedRangeOpen ? r_numEntities - r_firstSceneEntity : -1;
    light.lastTiedEntity = -1;
}

void RE_AddDynamicLightToSceneG3A(Vec3 origin, float radius, Vec3 color) {
    RE_AddDynamicLightToSceneVX(origin, radius, r_lightScale.Get(), color, 0, 0);
}

void RE_RenderScene(const refdef_t& definition) {
    if (!tr.registered)
        return;
    // Only the thread that holds the context can leave a marker.
    if (!GLimp_RenderThreadRunning())
        GLimp_LogComment("====== RE_RenderScene =====\n");
    if (r_norefresh.Get())
        return;

    const int start = Sys::Milliseconds();
    if (!trWorld.world && !(definition.rdflags & REFDEF_NOWORLD))
        Sys::Drop("R_RenderScene: NULL worldmodel");

    if (tr.tiedRangeOpen)
        CloseTiedRange();
    TakeDefinition(definition);
    TakeContents();
    tr.frameSceneNum++;
    tr.sceneCount++;
    tr.viewNum = -1;
    // Before the scene's commands are queued, so that taking the context for the run issues none of them.
    if (R_PrepareWorldMaterials && !(tr.refdef.rdflags & REFDEF_NOWORLD))
        R_PrepareWorldMaterials();
    // A view without pixels draws nothing, and leaves the view before it in tr.viewParms, over which its
    // post-processing would run again: such a scene queues no commands.
    if (HasPixels(tr.refdef))
        QueueScene();
    r_firstSceneDrawSurf = tr.refdef.numDrawSurfs;
    r_firstSceneInteraction = tr.refdef.numInteractions;
    RE_ClearScene();
    tr.frontEndMsec += Sys::Milliseconds() - start;
    ShowCubeProbeFace(definition);
}

// Dynamic lights with any numbers that a module could send, set up for a view of a scene without the world, among
// brush entities. What is refused must not be there; every light that is kept has a scissor inside the viewport, a
// shadow level in range and its records in the frame's array, in one piece and in order.

#include <cstring>

#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/model/registry.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/light_interactions.h"
#include "engine/renderer/scene/projection.h"
#include "engine/renderer/scene/scene.h"
#include "engine/renderer/scene/tr.h"
#include "fuzz/harness/fuzz.h"

namespace {

constexpr int VIEW_SIZE = 256;
constexpr int ENTITIES = 8;
constexpr Bounds BRUSH_BOUNDS{Vec3(-32), Vec3(32)};

/// The arguments of one call, as they cross from the module.
struct LightCall {
    Vec3 origin;
    float radius;
    float intensity;
    Vec3 color;
    int32_t flags;
};

/// Model 1: a brush of two faces, one that takes light and one that only casts shadows.
void RegisterBrush() {
    static shader_t lit, dark;
    lit.interactsWithLight = true;
    lit.sortedIndex = 2;
    dark.sortedIndex = 1;
    static std::array<srfSurfaceFace_t, 2> faces;
    static std::array<bspSurface_t, 2> surfaces;
    for (int i = 0; i < 2; i++) {
        faces[i].surfaceType = SF_FACE;
        faces[i].bounds = BRUSH_BOUNDS;
        surfaces[i] = {.shader = i ? &dark : &lit, .data = &faces[i]};
    }
    static bspModel_t brush{BRUSH_BOUNDS, surfaces};
    trModels.models.resize(2);
    trModels.models[1].type = MOD_BSP;
    trModels.models[1].bsp = &brush;
}

/// The frame data that the scene calls fill, in place of the hunk's.
void PrepareFrame() {
    static std::vector<trRefLight_t> lights(MAX_REF_LIGHTS);
    static std::vector<trRefEntity_t> entities(ENTITIES);
    static std::vector<interaction_t> interactions(MAX_INTERACTIONS);
    static const bool started = [] {
        Cvar::SetValueForce("r_realtimeLightingRenderer", "0");
        Cvar::Latch(r_realtimeLightingRenderer);
        RegisterBrush();
        return true;
    }();
    static_cast<void>(started);

    backEndData[0] = {.interactions = interactions, .lights = lights, .entities = entities};
    tr.smpFrame = 0;
    tr.registered = true;
    glConfig2.realtimeLighting = true;
    r_numLights = r_firstSceneLight = r_numEntities = r_firstSceneEntity = 0;
}

void SetupView(uint8_t choice) {
    const backEndData_t& frame = R_FrameData();
    tr.refdef = {};
    tr.refdef.rdflags = REFDEF_NOWORLD;
    tr.refdef.entities = frame.entities.first(r_numEntities);
    tr.refdef.lights = frame.lights.first(r_numLights);
    tr.refdef.interactions = frame.interactions.data();

    viewParms_t& view = tr.viewParms = {};
    view.orientation.origin = Vec3(choice & 1 ? 1000 : 0, 0, choice & 2 ? -500 : 40);
    view.orientation.axis = AnglesToAxis({(choice >> 2 & 3) * 45.0f, (choice >> 4) * 30.0f, 0});
    view.fovX = view.fovY = choice & 0x40 ? 150 : 90;
    view.viewportWidth = view.viewportHeight = VIEW_SIZE;
    R_SetupWorldOrientation();
    R_SetupProjection(false);
    R_SetupFrustum();
}

void CheckLight(const trRefLight_t& light) {
    Fuzz::Check(IsFinite(light.origin) && std::isfinite(light.radius) && light.radius > 0);
    Fuzz::Check(std::isfinite(light.intensity) && light.intensity != 0 && IsFinite(light.color));
    if (!light.firstInteraction)
        return;

    const screenRect_t& s = light.scissor;
    Fuzz::Check(s.left >= 0 && s.right <= VIEW_SIZE && s.bottom >= 0 && s.top <= VIEW_SIZE);
    Fuzz::Check(light.shadowLOD >= -1 && light.shadowLOD <= 4);
    const interaction_t* first = light.firstInteraction;
    Fuzz::Check(first >= tr.refdef.interactions &&
                first + light.numInteractions <= tr.refdef.interactions + tr.refdef.numInteractions);
    int count = 0;
    for (const interaction_t* i = first; i; i = i->next)
        Fuzz::Check(i == first + count++ && i->light == &light && (!i->next || InteractionCompare(*i, *i->next) <= 0));
    Fuzz::Check(count == light.numInteractions);
}

/// The box and the cull that the view's entity pass would have given it.
void AddBrushEntity(Vec3 origin, int32_t flags) {
    refEntity_t entity{};
    entity.reType = flags & 8 ? RT_SPRITE : RT_MODEL;
    entity.hModel = 1;
    entity.origin = origin;
    entity.axis = Axis(1);
    RE_AddRefEntityToScene(entity);
    trRefEntity_t& added = R_FrameData().entities[r_numEntities - 1];
    added.worldBounds = {origin + BRUSH_BOUNDS.mins, origin + BRUSH_BOUNDS.maxs};
    added.cull = flags & 16 ? CULL_OUT : CULL_CLIP;
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    if (input.size() < 2)
        return;
    PrepareFrame();
    glConfig2.shadowMapping = std::to_integer<uint8_t>(input[1]) & 1;

    for (size_t at = 2; at + sizeof(LightCall) <= input.size(); at += sizeof(LightCall)) {
        LightCall call;
        std::memcpy(&call, input.data() + at, sizeof(call));
        RE_AddDynamicLightToSceneVX(call.origin, call.radius, call.intensity, call.color, 0, call.flags);
        if (call.flags & 4 && r_numEntities < ENTITIES)
            AddBrushEntity(call.origin + call.color, call.flags);
    }
    // As the scene does, closes the range of the last light.
    RE_AddDynamicLightToSceneVX(Vec3(0), 0, 0, Vec3(0), 0, 0);

    SetupView(std::to_integer<uint8_t>(input[0]));
    R_AddLightInteractions();
    Fuzz::Check(tr.refdef.numInteractions >= 0 && tr.refdef.numInteractions <= MAX_INTERACTIONS);
    for (const trRefLight_t& light : tr.refdef.lights)
        CheckLight(light);
}

std::vector<Bytes> Fuzz::Seeds() {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    const std::vector<LightCall> calls = {{{200, 0, 40}, 100, 1, {1, 1, 1}, 0},
                                          {{200, 50, 40}, 100, 1, {1, 0, 0}, LIGHT_FLAG_NEGATIVE | LIGHT_FLAG_TIED | 4},
                                          {{250, -50, 40}, 200, 1, {0, 1, 0}, 4 | 16},
                                          {{1e30f, 0, 0}, 1e30f, 1e30f, {1, 1, 1}, LIGHT_FLAG_NEGATIVE},
                                          {{0, NaN, 0}, 100, 1, {1, 1, 1}, 0},
                                          {{0, 0, 40}, 3e38f, 1, {1, 1, 1}, 0}};
    Bytes seed = {std::byte{0x15}, std::byte{1}};
    const auto bytes = std::as_bytes(std::span(calls));
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return {seed};
}

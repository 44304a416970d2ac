/*
 * Runs the developer overlays over the finished view, and draws those for entities, skeletons and
 * the light grid itself. RB_RenderDebugUtils goes through a table that pairs a test of the
 * settings with a drawing function, in the order of its rows. An overlay may leave an entity's or
 * a light's space in force, so world space is set again after each one.
 */
#include "engine/renderer/backend/debug_views.h"

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/debug_overlays.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/model/registry.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/light_grid.h"
#include "engine/renderer/world/tr_world.h"

namespace {

constexpr float LIGHT_GRID_REACH = 1024;

Color::Color Opaque(Vec3 rgb) {
    // Light samples may exceed 1, and are cut to what a colour can hold.
    const Vec3 clamped = glm::clamp(rgb, Vec3(0), Vec3(1));
    return {clamped.r, clamped.g, clamped.b, 1};
}

bool IsMainView() {
    return backEnd.viewParms.portalLevel == 0;
}

void ShowEntityTransforms() {
    for (const trRefEntity_t& entity : backEnd.refdef.entities) {
        // Third-person entities are left out of the main view and shown only in views through
        // portals.
        if ((entity.e.renderfx & RF_THIRD_PERSON) && IsMainView())
            continue;
        if (entity.cull == CULL_OUT)
            continue;
        UseEntitySpace(entity);
        BeginDebugBatch(WIREFRAME);
        AddBounds(entity.localBounds, Color::Blue);
        AddBox(Vec3(0), 1, Color::White);
        Tess_End();
    }
}

/// The entity's own pose, or else the bind pose of its MD5 model; null for none.
const refSkeleton_t* SkeletonOf(const trRefEntity_t& entity) {
    if (entity.e.skeleton.type == SK_ABSOLUTE)
        return &entity.e.skeleton;
    const model_t& model = *R_GetModelByHandle(entity.e.hModel);
    if (model.type != MOD_MD5)
        return nullptr;

    // One pose shared by all calls, so the returned pointer holds only until the next call
    // overwrites it. ShowSkeletons ends the batch for one entity before it asks for the next.
    static refSkeleton_t bindPose;
    bindPose.type = SK_ABSOLUTE;
    bindPose.scale = 1;
    bindPose.numBones = static_cast<uint16_t>(model.md5->bones.size());
    for (int i = 0; i < bindPose.numBones; i++)
        bindPose.bones[i] = {model.md5->bones[i].parentIndex, {}, model.md5->bones[i].t};
    return &bindPose;
}

void AddSkeleton(const refSkeleton_t& skeleton) {
    const int count = std::min<int>(skeleton.numBones, MAX_BONES);
    for (int i = 0; i < count; i++) {
        const int parent = skeleton.bones[i].parentIndex;
        // cgame's numbers are not trusted: one outside the skeleton makes a root.
        const bool root = parent < 0 || parent >= count;
        // A root's arrow starts at the entity's origin. Others start at their parent, and both
        // ends are scaled alike.
        const Vec3 from = root ? Vec3(0) : skeleton.bones[parent].t.trans * skeleton.scale;
        const Vec3 to = skeleton.bones[i].t.trans * skeleton.scale;
        const float length = glm::length(to - from);
        // The direction below is divided by the length, so a bone that sits on its parent would
        // give non-numbers. A position that is not finite is dropped here too.
        if (length == 0 || !std::isfinite(length))
            continue;
        const Color::Color& color = Color::g_color_table[i % Color::g_color_table.size()];
        // The base lies a fifth of the way along and a tenth of the length out: a bone 10 long has
        // it 2 along and 1 off. The palette repeats when there are more bones than colours.
        AddArrow(from, (to - from) / length, 0.2f * length, 0.1f * length, to, color, color);
    }
}

void ShowSkeletons() {
    for (const trRefEntity_t& entity : backEnd.refdef.entities) {
        if ((entity.e.renderfx & RF_THIRD_PERSON) && IsMainView())
            continue;
        // The reverse of the test above: first-person entities are shown only in the main view.
        if ((entity.e.renderfx & RF_FIRST_PERSON) && !IsMainView())
            continue;
        const refSkeleton_t* skeleton = SkeletonOf(entity);
        if (!skeleton)
            continue;
        UseEntitySpace(entity);
        BeginDebugBatch(WIREFRAME);
        AddSkeleton(*skeleton);
        Tess_End();
    }
}

void ShowLightGrid() {
    GLimp_LogComment("--- r_showLightGrid > 0: Rendering light grid\n");
    const world_t* world = trWorld.world;
    if (!world || world->lightGridData1.empty())
        return;

    UseWorldSpace();
    // Filled and written to depth, unlike the wireframe overlays, so that nearer arrows hide those
    // behind them.
    BeginDebugBatch(STATE_DEPTHMASK_TRUE);
    const Vec3 eye = backEnd.viewParms.orientation.origin;
    const glm::ivec3 count = world->lightGridBounds;
    for (int z = 0; z < count.z; z++) {
        for (int y = 0; y < count.y; y++) {
            for (int x = 0; x < count.x; x++) {
                const Vec3 point = world->lightGridOrigin + Vec3(x, y, z) * world->lightGridSize;
                // Compares squares, which saves a root for each grid point. Points beyond 1024
                // units from the eye are left out before their light is looked up.
                if (glm::dot(point - eye, point - eye) > LIGHT_GRID_REACH * LIGHT_GRID_REACH)
                    continue;
                const std::optional<LightSample> light = R_LightForPoint(point);
                if (!light)
                    continue;
                // A point without a direction points up, so that it can still be seen.
                const Vec3 axis = light->direction == Vec3(0) ? Vec3(0, 0, 1) : light->direction;
                // The arrow is 8 units long. Its short end, at the grid point, has the ambient
                // colour, and the long end, which points along the light's direction, has the
                // directed colour.
                AddArrow(point, axis, 1.6f, 0.8f, point + axis * 8.0f, Opaque(light->ambient), Opaque(light->directed));
            }
        }
    }
    Tess_End();
}

// `wanted` is asked for each view, and `draw` is called only if it agrees, so `draw` may rely on
// what was tested.
struct DebugOverlay {
    bool (*wanted)();
    void (*draw)();
};

const DebugOverlay OVERLAYS[] = {
    {[] { return r_showLightTransforms.Get() != 0 || r_showShadowLod.Get() != 0; }, ShowLightTransforms},
    {[] { return r_showLightInteractions.Get() != 0; }, ShowLightInteractions},
    {[] { return r_showEntityTransforms.Get() != 0; }, ShowEntityTransforms},
    {[] { return r_showSkeleton.Get() != 0; }, ShowSkeletons},
    {[] { return r_showLightScissors.Get() != 0; }, ShowLightScissors},
    {CubeProbesShown, ShowCubeProbes},
    {[] { return r_showLightGrid.Get() != 0 && !(backEnd.refdef.rdflags & REFDEF_NOWORLD); }, ShowLightGrid},
    {[] { return r_showBspNodes.Get() != 0; }, ShowBspNodes},
};

} // namespace

void RB_RenderDebugUtils() {
    GLimp_LogComment("--- RB_RenderDebugUtils ---\n");
    for (const DebugOverlay& overlay : OVERLAYS) {
        if (!overlay.wanted())
            continue;
        overlay.draw();
        UseWorldSpace();
    }
    GL_CheckErrors();
}

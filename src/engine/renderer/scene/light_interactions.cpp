/*
 * Lists, for each light of the scene, the surfaces it lights or that cast its shadows. A light is
 * set up for the view, then the world and the entities are walked, and FinishLight drops or sorts
 * the result before the next light begins. That order keeps a light's records in one unbroken run
 * of the scene's array, which both the dropping and the sorting depend on. R_AddLightInteraction
 * takes the owner of a surface from tr.currentEntity, so a walk has to set it before it adds
 * anything.
 */
#include "engine/renderer/scene/light_interactions.h"

#include <algorithm>

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/model/registry.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/light_setup.h"
#include "engine/renderer/scene/light_world_walk.h"
#include "engine/renderer/scene/model_entities.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"

namespace {

constexpr uint8_t ALL_CUBE_SIDES = 63;

/// World to GL eye space (x = -left, y = up, z = -forward) for each cube side, looking along +x, -x, +y, -y, +z and -z.
const std::array<Mat3, 6>& CubeSideRotations() {
    static const std::array<Mat3, 6> rotations = [] {
        constexpr std::array<Vec3, 6> angles = {
            {{0, 0, 0}, {0, 180, 0}, {0, 90, 0}, {0, 270, 0}, {-90, 0, 0}, {90, 0, 0}}};
        std::array<Mat3, 6> result;
        for (int side = 0; side < 6; side++) {
            const Axis axis = AnglesToAxis(angles[side]);
            // The axes go in as columns and the transpose makes them rows, so a product with a
            // point gives its distance along each. For side 0 the point (5, 0, 0) becomes (0, 0,
            // -5), straight ahead in GL eye space.
            result[side] = glm::transpose(Mat3(-axis[1], axis[2], -axis[0]));
        }
        return result;
    }();
    return rotations;
}

/// Asks the material that the light's passes draw, which is the remapped one.
bool TakesPart(const shader_t* shader) {
    if (!shader)
        return false;
    const shader_t& drawn = shader->Drawn();
    // A material that takes no light still takes part if it casts shadows; only one that does
    // neither, or a sky, is left out.
    return !drawn.isSky && (drawn.interactsWithLight || !drawn.noShadows);
}

interactionType_t BaseType(const trRefLight_t& light) {
    return glConfig2.shadowMapping && !light.noShadows ? INTERACTION_LIGHT | INTERACTION_SHADOW : INTERACTION_LIGHT;
}

bool IsTied(const trRefLight_t& light) {
    return light.firstTiedEntity >= 0;
}

/// A tied light only lights what is outside its range, and only darkens by the shadows of what is inside.
interactionType_t EntityType(const trRefLight_t& light, int index) {
    const interactionType_t base = BaseType(light);
    if (!IsTied(light))
        return base;
    // For a light tied to entities 3 to 5 with shadow maps on, entity 4 gets 3 & ~1 = 2, shadow
    // only, and entity 7 gets 1, light only. Without shadow maps entity 4 gets 0, and
    // AddModelInteractions then leaves it out.
    const bool inRange = index >= light.firstTiedEntity && index <= light.lastTiedEntity;
    return inRange ? base & ~INTERACTION_LIGHT : INTERACTION_LIGHT;
}

void AddWorldInteractions(trRefLight_t& light) {
    if (!r_drawworld.Get() || tr.refdef.rdflags & REFDEF_NOWORLD)
        return;

    // World records carry this entity, by whose address InteractionCompare puts them ahead of the
    // others of the same material.
    tr.currentEntity = &tr.worldEntity;
    tr.lightCount++;
    interactionType_t type = INTERACTION_LIGHT;
    // The world of a tied light gets the clip bit in place of the plain shadow bit; either one
    // keeps a record from counting as light only.
    if (glConfig2.shadowMapping && !light.noShadows)
        type |= IsTied(light) ? INTERACTION_SHADOW_CLIP : INTERACTION_SHADOW;
    R_RecursiveInteractionNode(&trWorld.world->nodes.front(), light, ALL_PLANE_BITS, type);
}

/// What an entity offers the light: its surfaces, and the material of each by its place in the list.
struct EntitySurfaces {
    trRefLight_t& light;
    trRefEntity_t& entity;
    uint8_t cubeSideBits;
    interactionType_t type;
    bool hidden; ///< The player's own body in the main view: its materials are looked up, but it adds nothing.

    void Add(const surface_t& surface, shader_t* shader) const {
        if (hidden || !TakesPart(shader))
            return;
        R_AddLightInteraction(light, &surface, shader, cubeSideBits, type);
        tr.pc.dlightSurfaces++;
    }

    template <typename Surface, typename ShaderOf>
    void AddAll(std::span<const Surface> surfaces, ShaderOf shaderOf) const {
        // The position in the list is passed on because a skeletal entity can replace materials by
        // surface number.
        for (size_t i = 0; i < surfaces.size(); i++)
            Add(surfaces[i], shaderOf(surfaces[i], static_cast<int>(i)));
    }
};

/// The level of detail whose surfaces stand for an MD3 entity. Its frames are checked against that level's mesh.
int MdvLod(trRefEntity_t& entity, const model_t& model) {
    const int lod = R_ComputeLOD(entity, model);
    R_CheckMDVFrames(entity.e, model, lod);
    return lod;
}

shader_t* SkeletalShader(const refEntity_t& e, int index, shader_t* own) {
    // A null result means that the entity replaces nothing at this position, and the model's own
    // material stands.
    shader_t* chosen = R_GetEntityShaderByPosition(e, index);
    return chosen ? chosen : own;
}

bool UsesGpuMd5(const model_t& model, const refEntity_t& e) {
    // Only an absolute skeleton needs vertex skinning here; with any other type the vertex buffers
    // are used even where skinning is not available.
    return r_vboModels.Get() && !model.surfaces.md5VBO.empty() &&
           (glConfig2.vertexSkinningAvailable || e.skeleton.type != SK_ABSOLUTE);
}

/// The surfaces of the model that a light box test counts when it rejects the entity.
size_t PlainSurfaceCount(const model_t& model, const mdvLod_t* level) {
    switch (model.type) {
    case MOD_BSP: return model.bsp->surfaces.size();
    case MOD_MESH: return level ? level->surfaces.size() : 0;
    case MOD_MD5: return model.surfaces.md5.size();
    case MOD_IQM: return model.surfaces.iqm.size();
    default: return 0;
    }
}

bool ReachesEntity(const trRefLight_t& light, const trRefEntity_t& entity) {
    // The cheap box overlap goes first. The planes of the light's frustum then reject boxes that
    // overlap its world box but miss its volume, unless r_noLightFrustums is set.
    if (!light.worldBounds.Intersects(entity.worldBounds))
        return false;
    return r_noLightFrustums.Get() || R_CullLightWorldBounds(light, entity.worldBounds) != CULL_OUT;
}

void AddModelSurfaces(const EntitySurfaces& adder, const model_t& model, const mdvLod_t* level) {
    const refEntity_t& e = adder.entity.e;
    switch (model.type) {
    case MOD_BSP:
        for (const bspSurface_t& surface : model.bsp->surfaces)
            adder.Add(*surface.data, surface.shader);
        break;
    case MOD_MESH:
        if (!level)
            break;
        // A level without vertex buffer surfaces falls back to the plain ones, whatever
        // r_vboModels says.
        if (r_vboModels.Get() && !level->vboSurfaces.empty()) {
            adder.AddAll(std::span(level->vboSurfaces), [&](const srfVBOMDVMesh_t& surface, int) {
                return GetMDVSurfaceShader(adder.entity, *surface.mdvSurface);
            });
        } else {
            adder.AddAll(std::span(level->surfaces), [&](const srfMDVSurface_t& surface, int) {
                return GetMDVSurfaceShader(adder.entity, surface);
            });
        }
        break;
    case MOD_MD5:
        if (UsesGpuMd5(model, e)) {
            adder.AddAll(std::span(model.surfaces.md5VBO),
                         [&](const srfVBOMD5Mesh_t& surface, int i) { return SkeletalShader(e, i, surface.shader); });
        } else {
            adder.AddAll(std::span(model.surfaces.md5), [&](const srfMD5Surface_t& surface, int i) {
                shader_t* chosen = R_GetEntityShaderByPosition(e, i);
                return chosen ? chosen : R_GetShaderByHandle(surface.shaderIndex);
            });
        }
        break;
    case MOD_IQM:
        adder.AddAll(std::span(model.surfaces.iqm),
                     [&](const srfIQMSurface_t& surface, int i) { return SkeletalShader(e, i, surface.shader); });
        break;
    default: break;
    }
}

void AddModelInteractions(trRefLight_t& light, trRefEntity_t& entity, int type) {
    const model_t& model = *(tr.currentModel = R_GetModelByHandle(entity.e.hModel));
    // Relies on the order of the enum: a model type placed after MOD_IQM ends here until it is
    // handled.
    if (model.type > MOD_IQM)
        Sys::Drop("R_AddEntityInteractions: Bad modeltype");
    if (model.type == MOD_BAD)
        return;

    // A tied entity without shadows, or one out of sight that casts none, has nothing to add.
    if (entity.cull == CULL_OUT)
        type &= ~INTERACTION_LIGHT;
    if (type == 0)
        return;

    // Stays null for anything but an MD3 model, and the functions below read it only for that
    // type.
    const mdvLod_t* level = nullptr;
    if (model.type == MOD_MESH)
        level = model.surfaces.mdv[MdvLod(entity, model)].get();
    if (!ReachesEntity(light, entity)) {
        // Counts the plain surfaces even where the vertex buffer ones would have been added.
        tr.pc.dlightSurfacesCulled += static_cast<int>(PlainSurfaceCount(model, level));
        return;
    }

    // Brush models are exempt, so their surfaces are added whatever their third person flag.
    const bool ownBody = model.type != MOD_BSP && entity.e.renderfx & RF_THIRD_PERSON && tr.viewParms.portalLevel == 0;
    AddModelSurfaces({light, entity, R_CalcLightCubeSideBits(light, entity.worldBounds), type, ownBody}, model, level);
}

void AddEntityInteractions(trRefLight_t& light) {
    if (!r_drawentities.Get())
        return;

    const bool throughPortal = tr.viewParms.portalLevel > 0 || tr.viewParms.isMirror;
    // Goes by index because tied ranges refer to places in the scene's list; skipped entities keep
    // their numbers.
    for (int i = 0; i < std::ssize(tr.refdef.entities); i++) {
        trRefEntity_t& entity = tr.refdef.entities[i];
        const int type = EntityType(light, i);
        tr.currentEntity = &entity;
        if (entity.e.renderfx & RF_FIRST_PERSON && throughPortal)
            continue;
        // These types have no model surfaces to light, and have to be passed over before the check
        // that drops on unknown types.
        if (entity.e.reType == RT_SPRITE || entity.e.reType == RT_PORTALSURFACE)
            continue;
        if (entity.e.reType != RT_MODEL)
            Sys::Drop("R_AddEntityInteractions: Bad reType");
        AddModelInteractions(light, entity, type);
    }
}

// Needs at least one record, as it writes to the last. It is called only from FinishLight, which
// has returned by then for an empty light.
void Relink(std::span<interaction_t> records) {
    for (size_t i = 0; i + 1 < records.size(); i++)
        records[i].next = &records[i + 1];
    records.back().next = nullptr;
}

/// Takes back the records of a light that would draw nothing, and sorts those of the others.
void FinishLight(trRefLight_t& light) {
    // Also true for a light without records, as 0 equals 0, so the sort below has at least one to
    // work on.
    if (light.numInteractions == light.numShadowOnlyInteractions) {
        // Lowering the count is enough because these records are the newest: with 120 in use and
        // 20 of them from this light, the next light writes from 100 again.
        tr.refdef.numInteractions -= light.numInteractions;
        light.firstInteraction = light.lastInteraction = nullptr;
        light.numInteractions = light.numShadowOnlyInteractions = light.numLightOnlyInteractions = 0;
        return;
    }

    if (!r_noInteractionSort.Get() && !light.noSort) {
        const std::span records(light.firstInteraction, light.numInteractions);
        // Sorting moves whole records, so their next pointers no longer follow the array until
        // Relink has run. firstInteraction needs no change, as it points to the first slot and not
        // to a certain record.
        std::sort(records.begin(), records.end(),
                  [](const interaction_t& a, const interaction_t& b) { return InteractionCompare(a, b) < 0; });
        Relink(records);
        light.lastInteraction = &records.back();
    }
    tr.pc.dlights++;
}

void WarnFull() {
    static int warnedFrame = -1;
    // Stores the current frame and compares the one stored before, which limits the warning to
    // once a frame however many surfaces are turned away.
    if (std::exchange(warnedFrame, tr.frameCount) != tr.frameCount)
        Log::Warn("R_AddLightInteraction: MAX_INTERACTIONS (%d) hit, some surfaces stay unlit", MAX_INTERACTIONS);
}

} // namespace

void R_AddLightInteractions() {
    // Counted per view: the lighting stage reads it to decide whether the light tiles are worth sampling.
    tr.refdef.numShaderLights = 0;
    for (trRefLight_t& light : tr.refdef.lights) {
        tr.currentLight = &light;
        // The tiled pass lights everything that does not take light away.
        if (r_realtimeLightingRenderer.Get() == REALTIME_LIGHTING_TILED && !light.negative) {
            tr.refdef.numShaderLights++;
            // Counted here because a tiled light never gets to FinishLight, which counts the
            // others.
            tr.pc.dlights++;
            continue;
        }
        // A refused light has had its list emptied by the call, so nothing from an earlier view is
        // left to draw.
        if (!R_SetupLightForView(light))
            continue;
        AddWorldInteractions(light);
        AddEntityInteractions(light);
        FinishLight(light);
    }
}

void R_AddLightInteraction(trRefLight_t& light, const surface_t* surface, shader_t* shader, uint8_t cubeSideBits,
                           int type) {
    if (!TakesPart(shader))
        return;
    trRefdef_t& scene = tr.refdef;
    // The surface is dropped without any sign to the caller, so the walk goes on and the light
    // keeps the records it has.
    if (scene.numInteractions >= std::ssize(R_FrameData().interactions)) {
        WarnFull();
        return;
    }

    interaction_t& record = scene.interactions[scene.numInteractions++];
    if (!light.firstInteraction)
        light.firstInteraction = &record;
    // The previous record of the same light is linked to this one; for the first record there is
    // none.
    if (light.lastInteraction)
        light.lastInteraction->next = &record;
    light.lastInteraction = &record;
    light.numInteractions++;
    // A record with both light and shadow bits counts in neither of the two special totals.
    // FinishLight compares the shadow-only total with the number of records to find a light that
    // would draw nothing.
    if (!(type & INTERACTION_LIGHT))
        light.numShadowOnlyInteractions++;
    if (!(type & (INTERACTION_SHADOW | INTERACTION_SHADOW_CLIP)))
        light.numLightOnlyInteractions++;

    // The light's rectangle is copied into each record as a corner and a size: left 100 and right
    // 300 become x 100 and width 200. SetupScissor has to have run before the first record is
    // made.
    const screenRect_t& scissor = light.scissor;
    record = {
        .type = type,
        .shaderNum = shader->sortedIndex,
        .light = &light,
        .entity = tr.currentEntity,
        .surface = surface,
        .shader = shader,
        .next = nullptr,
        .cubeSideBits = cubeSideBits,
        .scissorX = static_cast<int16_t>(scissor.left),
        .scissorY = static_cast<int16_t>(scissor.bottom),
        .scissorWidth = static_cast<int16_t>(scissor.right - scissor.left),
        .scissorHeight = static_cast<int16_t>(scissor.top - scissor.bottom),
    };
    tr.pc.dlightInteractions++;
}

cullResult_t R_CullLightWorldBounds(const trRefLight_t& light, const Bounds& bounds) {
    // With r_nocull the answer is never CULL_OUT, so callers keep the box.
    return r_nocull.Get() ? CULL_CLIP : CullBox(light.frustum, bounds);
}

uint8_t R_CalcLightCubeSideBits(const trRefLight_t& light, const Bounds& bounds) {
    if (light.rlType != refLightType_t::OMNI || !glConfig2.shadowMapping || r_noShadowPyramids.Get())
        return ALL_CUBE_SIDES;

    // A square 90 degree view from 1 unit out to the light's reach; only its near plane depends on the depth terms.
    constexpr float NEAR = 1;
    // Far is held at 2 or more, so the divisions by far - NEAR have a divisor of at least 1. A
    // sphere radius of 0.5 gives far = 2, and the depth terms become -3 and -4.
    const float far = light.sphereRadius > 2 * NEAR ? light.sphereRadius : 2 * NEAR;
    Mat4 projection(0);
    projection[0][0] = projection[1][1] = 1;
    projection[2][2] = -(far + NEAR) / (far - NEAR);
    projection[2][3] = -1;
    projection[3][2] = -2 * far * NEAR / (far - NEAR);

    uint8_t bits = 0;
    for (int side = 0; side < 6; side++) {
        const Mat3& rotation = CubeSideRotations()[side];
        Mat4 view(rotation);
        // The rotated origin is subtracted so that the light itself lands on the eye of each
        // side's view.
        view[3] = Vec4(-(rotation * light.worldOrigin), 1);

        const frustum_t planes = R_SetupFrustum2(projection * view);
        // The far plane is left out, so a distant box is not rejected here for its distance;
        // AddModelInteractions has already tested the light's reach.
        const cullResult_t cull = CullBox(std::span(planes).first<FRUSTUM_FAR>(), bounds);
        tr.pc.pyramidCull[cull]++;
        // A box that is seen from +x and +z alone gives 1 + 16 = 17. One that straddles the border
        // of two sides sets both bits.
        if (cull != CULL_OUT)
            bits |= 1 << side;
    }
    tr.pc.pyramidTests++;
    return bits;
}

int InteractionCompare(const interaction_t& a, const interaction_t& b) {
    if (a.shaderNum != b.shaderNum)
        return a.shaderNum < b.shaderNum ? -1 : 1;
    // Two surfaces with the same material and entity compare equal, and std::sort does not promise
    // to keep their order.
    if (a.entity == b.entity)
        return 0;
    if (a.entity == &tr.worldEntity)
        return -1;
    if (b.entity == &tr.worldEntity)
        return 1;
    // Compares addresses, which for entities of one scene follow their order in its list.
    return a.entity < b.entity ? -1 : 1;
}

/*
 * Turns entities with MDV, MD5 or IQM models into draw surfaces for the current view. Each R_Add
 * function sets the entity's bounds, culls it, and only then lights it, finds its fog and adds its
 * surfaces. tr.currentModel and tr.orientation must already belong to the entity, since the model
 * and the world bounds are taken from them. For the material, a custom shader goes before a skin,
 * and a skin before the model's own.
 */
#include "engine/renderer/scene/model_entities.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/scene/draw_surface.h"
#include "engine/renderer/scene/entity_lighting.h"
#include "engine/renderer/scene/fog_volume.h"
#include "engine/renderer/scene/orientation.h"
#include "engine/renderer/scene/tr.h"

namespace {

/// The player's own body, which only portals and mirrors show; and whether the entity is to be lit at all.
struct OwnBody {
    explicit OwnBody(const trRefEntity_t& entity)
        : hidden(tr.viewParms.portalLevel == 0 && (entity.e.renderfx & RF_THIRD_PERSON)) {}

    /// Its shadow may still be cast.
    void Light(trRefEntity_t& entity) const {
        // With shadow mapping on, the lighting is set up even though no surface of the body will
        // be drawn in this view.
        if (!hidden || glConfig2.shadowMapping)
            R_SetupEntityLighting(tr.refdef, entity);
    }

    bool hidden;
};

// The culling and fog lookups read worldBounds, so this has to run before them.
void SetWorldBounds(trRefEntity_t& entity, const Bounds& local) {
    entity.localBounds = local;
    entity.worldBounds = MatrixTransformBounds(tr.orientation.transformMatrix, local);
}

cullResult_t CountedBoxCull(trRefEntity_t& entity, cullCounts_t& counts) {
    entity.cull = R_CullBox(entity.worldBounds);
    counts[entity.cull]++;
    return entity.cull;
}

// A hidden body goes through culling and the shader lookup like any other entity, and is held back
// only here.
void Add(const surface_t& surface, shader_t* shader, int fogNum, const OwnBody& body) {
    if (!body.hidden)
        R_AddDrawSurf(&surface, shader, -1, fogNum, false);
}

/// The material of an alternate number that an entity asks for, where the material has one.
shader_t* WithAlternate(shader_t* shader, int altShaderIndex) {
    // A number of 0 or less, one past the array, or an empty slot leaves the shader as it is.
    if (altShaderIndex > 0 && altShaderIndex < static_cast<int>(MAX_ALT_SHADERS) && shader->altShaders[altShaderIndex])
        return R_GetShaderByHandle(shader->altShaders[altShaderIndex]);
    return shader;
}

// Null when the entity has no usable skin. Index 0 counts as none, as does one past the end of the
// list.
const skin_t* SkinOf(const refEntity_t& e) {
    return e.customSkin > 0 && e.customSkin < std::ssize(trMaterials.skins) ? &trMaterials.skins[e.customSkin]
                                                                            : nullptr;
}

// A named mesh takes the first skin entry of the same name. Without a match, the entry at the
// mesh's own position is used, and failing that the default shader.
shader_t* IqmSkinShader(const skin_t& skin, const srfIQModel_t& mesh, int index) {
    if (!mesh.name.empty()) {
        for (const skinSurface_t& surface : skin.surfaces) {
            if (surface.name == mesh.name)
                return surface.shader;
        }
    }
    if (index < std::ssize(skin.surfaces) && skin.surfaces[index].shader)
        return skin.surfaces[index].shader;
    return trMaterials.defaultShader;
}

/// False when the entity is outside the view.
bool CullMdv(trRefEntity_t& entity, const mdvFrame_t& frame, const mdvFrame_t& oldFrame) {
    // The spheres are a quick first test. Their radius is in model units, so it does not hold for
    // an entity with scaled axes, which goes straight to the box.
    if (!entity.e.nonNormalizedAxes) {
        const cullResult_t result = R_CullLocalPointAndRadius(frame.localOrigin, frame.radius);
        const cullResult_t old =
            &oldFrame == &frame ? result : R_CullLocalPointAndRadius(oldFrame.localOrigin, oldFrame.radius);
        // The spheres settle the matter only when both are fully in or both fully out. If one is
        // in and the other clipped, or both are clipped, the box decides.
        if (result == old) {
            tr.pc.mdvSphereCull[result]++;
            if (result != CULL_CLIP) {
                entity.cull = result;
                return result == CULL_IN;
            }
        }
    }
    return CountedBoxCull(entity, tr.pc.mdvBoxCull) != CULL_OUT;
}

} // namespace

// One bad frame resets both. In a level of 10 frames, frame 12 with oldframe 9 becomes 0 and 0, so
// the blend does not mix an unrelated pose. The level must have at least one frame.
void R_CheckMDVFrames(refEntity_t& e, const model_t& model, int lod) {
    const int numFrames = static_cast<int>(model.mdv[lod]->frames.size());
    if (e.frame < 0 || e.frame >= numFrames || e.oldframe < 0 || e.oldframe >= numFrames) {
        Log::Debug("R_AddMDVSurfaces: no such frame %d to %d for '%s' (%d)", e.oldframe, e.frame, model.name,
                   numFrames);
        e.frame = e.oldframe = 0;
    }
}

// Picks the level from the projected height of the model, where level 0 is used for the largest.
int R_ComputeLOD(const trRefEntity_t& entity, const model_t& model) {
    const int numLods = model.numLods;
    if (numLods < 2)
        return 0;

    const std::vector<mdvFrame_t>& frames = model.mdv[0]->frames;
    // This runs before R_CheckMDVFrames, so the frame number may still be out of range; frame 0
    // then stands in for the size.
    const mdvFrame_t& frame = frames[entity.e.frame >= 0 && entity.e.frame < std::ssize(frames) ? entity.e.frame : 0];
    const float radius = glm::length(glm::max(glm::abs(frame.bounds.mins), glm::abs(frame.bounds.maxs)));
    const orientationr_t& eye = tr.viewParms.orientation;
    const float distance = glm::dot(eye.axis[0], entity.e.origin - eye.origin);
    // An origin level with the eye or behind it counts as the largest size; the bias still applies.
    float level = 0;
    if (distance > 0) {
        const Mat4& P = tr.viewParms.projectionMatrix;
        // The y coordinate, after the perspective division, of a point that lies radius above the
        // view axis at this distance. Under a plain perspective with P[1][1] = 1, radius 32 at
        // distance 320 gives 0.1.
        const float projected =
            (P[1][1] * radius - P[2][1] * distance + P[3][1]) / (P[1][3] * radius - P[2][3] * distance + P[3][3]);
        const float scale = std::min(r_lodScale.Get(), 20.0f);
        // A size above 1 counts as 1. With size 0.1 and a scale of 5 the level is 0.5, which for 4
        // levels of detail selects number 2.
        level = projected > 1 ? 1 - scale : projected != 0 ? 1 - scale * projected : 0;
    }
    // Clamped before the bias as well as after it. A near model can come out far below 0 here, and
    // a bias of 1 would then have no effect.
    int lod = std::clamp(static_cast<int>(numLods * level), 0, numLods - 1);
    lod += r_lodBias.Get();
    return std::max(std::min(lod, numLods - 1), 0);
}

shader_t* R_GetMD5SkinShader(const skin_t& skin, int index) {
    const bool present = index >= 0 && index < std::ssize(skin.surfaces) && skin.surfaces[index].shader;
    // A missing entry and one that holds the default shader are treated alike. A shader that
    // merely failed to load is reported below but still returned.
    if (!present || skin.surfaces[index].shader == trMaterials.defaultShader) {
        Log::Warn("no shader for surface %i in skin %s", index, skin.name);
        return trMaterials.defaultShader;
    }
    shader_t* shader = skin.surfaces[index].shader;
    if (shader->defaultShader)
        Log::Warn("shader %s in skin %s not found", shader->name, skin.name);
    return shader;
}

// Null means that the entity names neither a shader nor a skin, and the caller must fall back on
// the model's own material.
shader_t* R_GetEntityShaderByPosition(const refEntity_t& e, int index) {
    if (e.customShader)
        return R_GetShaderByHandle(e.customShader);
    if (const skin_t* skin = SkinOf(e))
        return R_GetMD5SkinShader(*skin, index);
    return nullptr;
}

shader_t* GetMDVSurfaceShader(const trRefEntity_t& entity, const srfMDVSurface_t& surface) {
    const refEntity_t& e = entity.e;
    if (e.customShader)
        return R_GetShaderByHandle(e.customShader);
    const skin_t* skin = SkinOf(e);
    if (!skin)
        return surface.shader;
    for (const skinSurface_t& entry : skin->surfaces) {
        // The first entry with the surface's name decides. If it holds the default shader, the
        // search stops there and ends in the warning below.
        if (entry.name == surface.surface->name && entry.shader != trMaterials.defaultShader) {
            if (entry.shader->defaultShader)
                Log::Warn("shader %s in skin %s not found", entry.shader->name, skin->name);
            return entry.shader;
        }
        if (entry.name == surface.surface->name)
            break;
    }
    Log::Warn("no shader for surface %s in skin %s", surface.surface->name, skin->name);
    return trMaterials.defaultShader;
}

void R_AddMDVSurfaces(trRefEntity_t& entity) {
    const model_t& model = *tr.currentModel;
    refEntity_t& e = entity.e;
    const auto baseFrames = static_cast<int>(model.mdv[0]->frames.size());
    // Wraps by the frame count of level 0: frame 12 of 10 becomes 2. A negative remainder stays
    // negative and is reset by R_CheckMDVFrames.
    if (e.renderfx & RF_WRAP_FRAMES) {
        e.frame %= baseFrames;
        e.oldframe %= baseFrames;
    }
    const int lod = e.renderfx & RF_NOLOD ? 0 : R_ComputeLOD(entity, model);
    // Checked against the chosen level, whose frames are indexed right below.
    R_CheckMDVFrames(e, model, lod);

    const mdvModel_t& mesh = *model.mdv[lod];
    const mdvFrame_t &frame = mesh.frames[e.frame], &oldFrame = mesh.frames[e.oldframe];
    // Vertices are blended between the two frames, so the joined box holds every pose in between.
    Bounds local = frame.bounds;
    local.Add(oldFrame.bounds);
    SetWorldBounds(entity, local);
    if (!CullMdv(entity, frame, oldFrame))
        return;

    const OwnBody body(entity);
    body.Light(entity);
    const int fogNum = R_BoxFogNum(entity.worldBounds);
    const mdvLod_t* surfaces = model.surfaces.mdv[lod].get();
    if (!surfaces)
        return;
    if (r_vboModels.Get() && !surfaces->vboSurfaces.empty()) {
        // The shader is looked up through the MDV surface that the VBO mesh refers to, so both
        // paths choose the same one.
        for (const srfVBOMDVMesh_t& vboSurface : surfaces->vboSurfaces)
            Add(vboSurface, GetMDVSurfaceShader(entity, *vboSurface.mdvSurface), fogNum, body);
    } else {
        for (const srfMDVSurface_t& surface : surfaces->surfaces)
            Add(surface, GetMDVSurfaceShader(entity, surface), fogNum, body);
    }
}

void R_AddMD5Surfaces(trRefEntity_t& entity) {
    const model_t& model = *tr.currentModel;
    const refEntity_t& e = entity.e;
    Bounds local = model.md5->bounds;
    // A valid skeleton brings bounds for its current pose, still unscaled. The model's own bounds
    // serve only when there is no such skeleton.
    if (e.skeleton.type != SK_INVALID)
        local = {e.skeleton.bounds.mins * e.skeleton.scale, e.skeleton.bounds.maxs * e.skeleton.scale};
    SetWorldBounds(entity, local);
    if (CountedBoxCull(entity, tr.pc.md5BoxCull) == CULL_OUT)
        return;

    const OwnBody body(entity);
    body.Light(entity);
    const int fogNum = R_BoxFogNum(entity.worldBounds);
    // An absolute skeleton can use the vertex buffers only where vertex skinning is available.
    // Otherwise the surfaces below are used.
    const bool gpu = r_vboModels.Get() && !model.surfaces.md5VBO.empty() &&
                     (glConfig2.vertexSkinningAvailable || e.skeleton.type != SK_ABSOLUTE);
    if (gpu) {
        for (const srfVBOMD5Mesh_t& mesh : model.surfaces.md5VBO) {
            // A VBO mesh carries its skin index, while the surfaces of the other path go by their
            // position in the list.
            shader_t* shader = R_GetEntityShaderByPosition(e, mesh.skinIndex);
            Add(mesh, shader ? shader : mesh.shader, fogNum, body);
        }
        return;
    }
    for (size_t i = 0; i < model.surfaces.md5.size(); i++) {
        const srfMD5Surface_t& surface = model.surfaces.md5[i];
        shader_t* shader = R_GetEntityShaderByPosition(e, static_cast<int>(i));
        // The alternate material applies only when neither a custom shader nor a skin has chosen
        // one.
        if (!shader)
            shader = WithAlternate(R_GetShaderByHandle(surface.shaderIndex), e.altShaderIndex);
        Add(surface, shader, fogNum, body);
    }
}

void R_AddIQMSurfaces(trRefEntity_t& entity) {
    const model_t& model = *tr.currentModel;
    const IQModel_t& iqm = *model.iqm;
    const refEntity_t& e = entity.e;
    Bounds local = iqm.bounds;
    // The box joins the model, the first frame of its first animation and the skeleton. The scale
    // is applied once, to the joined box, so the parts must be added unscaled.
    if (!iqm.anims.empty() && !iqm.anims[0].bounds.empty())
        local.Add(iqm.anims[0].bounds[0]);
    local.Add(e.skeleton.bounds);
    SetWorldBounds(entity, {local.mins * e.skeleton.scale, local.maxs * e.skeleton.scale});
    // A view weapon is drawn even where the box test misses it.
    if (CountedBoxCull(entity, tr.pc.md5BoxCull) == CULL_OUT && !(e.renderfx & RF_FIRST_PERSON))
        return;

    const OwnBody body(entity);
    body.Light(entity);
    const int fogNum = R_BoxFogNum(entity.worldBounds);
    const skin_t* skin = SkinOf(e);
    for (size_t i = 0; i < model.surfaces.iqm.size(); i++) {
        const srfIQMSurface_t& surface = model.surfaces.iqm[i];
        // Unlike an MD5 mesh, a mesh here is matched to the skin by name before position.
        shader_t* shader = e.customShader ? R_GetShaderByHandle(e.customShader)
                           : skin         ? IqmSkinShader(*skin, *surface.mesh, static_cast<int>(i))
                                          : WithAlternate(surface.shader, e.altShaderIndex);
        Add(surface, shader, fogNum, body);
    }
}

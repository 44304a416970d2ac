/*
 * Adds the light of the view's lights to its surfaces, one light at a time, with or without shadow
 * maps. The view's interactions pair a light with a surface; they lie in the array grouped by
 * light and are also chained by `next`, and a group is walked once for lighting and once or twice
 * per shadow side. Surfaces are gathered into batches, and a change of entity reloads the back
 * end's orientation, the modelview matrix and the light's attenuation. Those steps share backEnd
 * and write into the light itself, so their order matters.
 */
#include "engine/renderer/backend/interactions.h"

#include "engine/core/clock.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/backend/shadow_blur.h"
#include "engine/renderer/backend/shadow_maps.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/backend/view.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/scene/orientation.h"
#include "engine/renderer/scene/tr.h"

namespace {

// A bit of the entity's renderfx, tested beside RF_DEPTHHACK in MayCast.
constexpr int RF_NO_SHADOW_CAST = 16;

// For log lines only. The pointer must lie in the current view's array, or the subtraction has no
// meaning.
int IndexOf(const interaction_t* interaction) {
    return static_cast<int>(interaction - backEnd.viewParms.interactions.data());
}

/// Calls `visit` with each light of the view and its first interaction. A light's group ends where the array
/// names another light.
template <typename Visit>
void ForEachLightGroup(Visit visit) {
    // With lights A, A, B in the array, `visit` is called with A and element 0, then with B and
    // element 2. Entries without a light are passed over as a group of their own. The visitor
    // follows `next` from there, so the chain has to stay within the same light.
    const std::span<interaction_t> all = backEnd.viewParms.interactions;
    size_t start = 0;
    while (start < all.size()) {
        trRefLight_t* light = all[start].light;
        if (light)
            visit(*light, &all[start]);
        size_t next = start + 1;
        while (next < all.size() && all[next].light == light)
            next++;
        start = next;
    }
}

/// The batch being gathered and the space it is drawn in, over one light, side or pass.
struct BatchState {
    const trRefEntity_t* entity = nullptr;
    const shader_t* shader = nullptr;
    bool open = false;
    bool depthHacked = false;

    // Squeezes depth into the nearest 0.3 of the range, so that the entity is drawn in front of
    // most of the scene. GL is called only on a change, which works as long as `depthHacked`
    // matches the range in force.
    void SetDepthHack(bool wanted) {
        if (depthHacked != wanted)
            glDepthRange(0, wanted ? 0.3 : 1);
        depthHacked = wanted;
    }

    /// Draws what is open and forgets the last entity and material, so that the next surface begins afresh.
    void End() {
        if (open)
            Tess_End();
        // `depthHacked` is left alone, since the depth range stays in force in GL after the batch
        // is drawn.
        open = false;
        entity = nullptr;
        shader = nullptr;
    }
};

/// Makes the interaction's entity the current one, as the view sees it.
void SwitchEntityForView(BatchState& batch, trRefLight_t& light, const trRefEntity_t& entity) {
    backEnd.currentEntity = &entity;
    if (&entity == &tr.worldEntity) {
        backEnd.orientation = backEnd.viewParms.world;
        batch.SetDepthHack(false);
    } else {
        backEnd.orientation = R_RotateEntityForViewParms(entity, backEnd.viewParms);
        batch.SetDepthHack(entity.e.renderfx & RF_DEPTHHACK);
    }
    GL_LoadModelViewMatrix(backEnd.orientation.modelViewMatrix);
    // Comes last because it reads the orientation set above.
    RB_SetupLightAttenuationForEntity(light, entity);
}

/// The same as the light sees it.
void SwitchEntityForLight(BatchState& batch, trRefLight_t& light, const trRefEntity_t& entity) {
    backEnd.currentEntity = &entity;
    if (&entity == &tr.worldEntity) {
        orientationr_t& frame = backEnd.orientation = {};
        // The world has no transform of its own, so its model matrix is the identity and its
        // modelview matrix is the light's view matrix alone.
        frame.axis = Axis(1);
        frame.viewOrigin = light.origin;
        frame.transformMatrix = Mat4(1);
        frame.viewMatrix = frame.modelViewMatrix = light.viewMatrix;
        batch.SetDepthHack(false);
    } else {
        backEnd.orientation = R_RotateEntityForLight(entity, light);
        batch.SetDepthHack(entity.e.renderfx & RF_DEPTHHACK);
    }
    GL_LoadModelViewMatrix(backEnd.orientation.modelViewMatrix);
    RB_SetupLightAttenuationForEntity(light, entity);
}

// The surface's own material may be replaced by another for drawing, and it is the drawn one that
// has to take light.
bool Lights(const interaction_t& interaction) {
    return interaction.shader && interaction.shader->Drawn().interactsWithLight &&
           (interaction.type & INTERACTION_LIGHT);
}

/// How the lit surfaces of one light are batched and traced.
struct LitPass {
    // Chooses only which log lines are written; the surfaces are drawn alike either way.
    bool shadowMapped;
    bool skipTangents;
};

/// Adds a lit surface, in the batch of its entity and material.
void AddLitSurface(BatchState& batch, trRefLight_t& light, const interaction_t& interaction, LitPass pass) {
    if (!pass.shadowMapped)
        GLimp_LogComment("----- Rendering new light -----\n");
    if (batch.open && interaction.entity == batch.entity && interaction.shader == batch.shader) {
        if (pass.shadowMapped)
            GLimp_LogComment("----- Batching Light Interaction: %i -----\n", IndexOf(&interaction));
    } else {
        // The open batch is drawn before the entity changes, because it needs the matrices loaded
        // for its own entity.
        batch.End();
        Tess_Begin(Tess_StageIteratorLighting, interaction.shader, light.shader, pass.skipTangents, -1, 0, false);
        if (pass.shadowMapped)
            GLimp_LogComment("----- Beginning Light Interaction: %i -----\n", IndexOf(&interaction));
        batch.open = true;
        batch.shader = interaction.shader;
        // End has just forgotten the entity, so this holds for each new batch, even of the same
        // entity. The reload is needed: the light before, or this light's shadow sides, left other
        // matrices behind.
        if (interaction.entity != batch.entity)
            SwitchEntityForView(batch, light, *interaction.entity);
        batch.entity = interaction.entity;
    }
    Tess_Surface(*interaction.surface);
}

void DrawLitSurfaces(BatchState& batch, trRefLight_t& light, interaction_t* first, LitPass pass) {
    const interaction_t* last = first;
    for (interaction_t* interaction = first; interaction; interaction = interaction->next) {
        last = interaction;
        if (Lights(*interaction) && interaction->surface && interaction->entity)
            AddLitSurface(batch, light, *interaction, pass);
    }
    if (pass.shadowMapped)
        GLimp_LogComment("----- Last Interaction: %i -----\n", IndexOf(last));
    // Closes the batch with its light, since the next light brings another scissor and another
    // attenuation.
    batch.End();
}

/// Whether the interaction's surface may cast the light's shadow at all, as the material that it is drawn as.
bool MayCast(const interaction_t& interaction) {
    if (!interaction.shader || !interaction.surface || !interaction.entity)
        return false;
    if (interaction.entity->e.renderfx & (RF_DEPTHHACK | RF_NO_SHADOW_CAST))
        return false;
    // Sky, materials sorted after the opaque ones and those marked noShadows cast nothing.
    const shader_t& material = interaction.shader->Drawn();
    return !material.isSky && material.sort <= SS_OPAQUE && !material.noShadows;
}

/// Draws the casters of one side or split into its map. True if some interaction wants the clip pass.
bool DrawCasters(trRefLight_t& light, interaction_t* first, int side, int kind) {
    BatchState batch;
    bool wantsClip = false;
    const interaction_t* last = first;
    for (interaction_t* interaction = first; interaction; interaction = interaction->next) {
        last = interaction;
        if (!MayCast(*interaction))
            continue;
        // Noted before the side and kind are tested, so a clip caster on another side also asks
        // for the pass; that pass then draws nothing for it.
        wantsClip |= (interaction->type & INTERACTION_SHADOW_CLIP) != 0;
        // Bit n of cubeSideBits stands for side n: a caster with bits 5 (binary 101) is drawn into
        // sides 0 and 2 only. Other kinds of light take their casters on every side.
        const bool onSide = light.rlType != refLightType_t::OMNI || (interaction->cubeSideBits & (1 << side));
        if (!(interaction->type & kind) || !onSide)
            continue;

        const shader_t* material = interaction->shader;
        // Without an alpha test the material does not cut holes in the shadow, so surfaces of
        // different opaque materials share a batch under the first one's material. An alpha-tested
        // material shares only with itself.
        const bool sameAlpha = !material->hasAlphaTest && !(batch.shader && batch.shader->hasAlphaTest);
        if (batch.open && interaction->entity == batch.entity && (sameAlpha || material == batch.shader)) {
            GLimp_LogComment("----- Batching Shadow Interaction: %i -----\n", IndexOf(interaction));
        } else {
            batch.End();
            Tess_Begin(Tess_StageIteratorShadowFill, material, light.shader, true, -1, 0, false);
            GLimp_LogComment("----- Beginning Shadow Interaction: %i -----\n", IndexOf(interaction));
            batch.open = true;
            batch.shader = material;
            if (interaction->entity != batch.entity)
                SwitchEntityForLight(batch, light, *interaction->entity);
            batch.entity = interaction->entity;
        }
        Tess_Surface(*interaction->surface);
    }
    GLimp_LogComment("----- Last Interaction: %i -----\n", IndexOf(last));
    batch.End();
    batch.SetDepthHack(false);
    return wantsClip;
}

int SideCount(const trRefLight_t& light) {
    switch (light.rlType) {
    case refLightType_t::OMNI: return 6;
    // A setting of 3 splits gives 4 maps. The clamp keeps at least one and no more than the shadow
    // matrix arrays hold.
    case refLightType_t::DIRECTIONAL: return std::clamp(r_parallelShadowSplits.Get() + 1, 1, MAX_SHADOWMAPS);
    default: return 1;
    }
}

void RenderShadowSide(trRefLight_t& light, interaction_t* first, int side) {
    if (light.noShadows || light.shadowLOD < 0) {
        GLimp_LogComment("----- Skipping shadowCube side: %i -----\n", side);
        return;
    }
    // The last argument is false for the ordinary casters and true for the clip pass, which draws
    // into the same side after them and is set up only if some caster wants it.
    RB_SetupLightForShadowing(light, side, false);
    if (DrawCasters(light, first, side, INTERACTION_SHADOW)) {
        RB_SetupLightForShadowing(light, side, true);
        DrawCasters(light, first, side, INTERACTION_SHADOW_CLIP);
    }
    if (light.rlType == refLightType_t::DIRECTIONAL) {
        // The light has a single pair of matrices, so each split's product is stored under its own
        // index before the next split is set up.
        light.shadowMatrices[side] = light.projectionMatrix * light.viewMatrix;
        light.shadowMatricesBiased[side] = ShadowBias() * light.shadowMatrices[side];
    }
    // Works on the finished map, so it must follow both caster passes. Omni and negative lights go
    // without it.
    if (!light.negative && light.rlType != refLightType_t::OMNI)
        RB_BlurShadowMap(light, side);
}

void RestoreView(bool depthHacked) {
    const viewParms_t& view = backEnd.viewParms;
    GL_LoadModelViewMatrix(view.world.modelViewMatrix);
    if (depthHacked)
        glDepthRange(0, 1);
    GL_Scissor(view.scissorX, view.scissorY, view.scissorWidth, view.scissorHeight);
}

/// The light's own frame for the lighting pass: its space scaled to the unit sphere.
void SetOmniLightFrame(trRefLight_t& light) {
    // Inverts the light's placement: the transpose undoes the rotation, and the translation is
    // rotated and negated. This holds only while the rotation part has unit, perpendicular axes.
    const Mat3 rotation = glm::transpose(Mat3(light.transformMatrix));
    Mat4 view(rotation);
    view[3] = Vec4(-(rotation * Vec3(light.transformMatrix[3])), 1);
    light.viewMatrix = view;
    // With a radius of 300, a point 150 units from the light lands at distance 0.5. The radius
    // must not be zero.
    light.projectionMatrix = glm::scale(Mat4(1), Vec3(1 / light.radius));
}

// Waits for the GPU, so that the difference of two readings includes its work. The stall is why
// callers use it only with r_speeds at 8.
int FinishedMilliseconds() {
    glFinish();
    return Sys::Milliseconds();
}

} // namespace

void RB_SetupLightAttenuationForEntity(trRefLight_t& light, const trRefEntity_t& entity) {
    const orientationr_t& frame = backEnd.orientation;
    if (&entity == &tr.worldEntity) {
        light.transformedOrigin = light.worldOrigin;
    } else {
        const Vec3 offset = light.worldOrigin - frame.origin;
        // Dot products with the entity's axes turn the offset into its space: with unrotated axes,
        // an entity at (100, 0, 0) and a light at (150, 0, 0) give (50, 0, 0).
        light.transformedOrigin = {glm::dot(offset, frame.axis[0]), glm::dot(offset, frame.axis[1]),
                                   glm::dot(offset, frame.axis[2])};
    }

    // Read from right to left: model to world, world to light. The light's view and projection
    // matrices must therefore be final before this is called.
    const Mat4 modelToLight = light.viewMatrix * frame.transformMatrix;
    switch (light.rlType) {
    case refLightType_t::DIRECTIONAL:
        light.attenuationMatrix = ShadowBias() * light.projectionMatrix * modelToLight;
        // Returns before slot 0 is written below, because a directional light keeps its splits'
        // matrices there.
        return;
    case refLightType_t::PROJECTED: {
        // Maps x and y from -1..1 after the divide by w to 0..1. Depth is scaled by 1 /
        // falloffLength up to a length of 1: a length of 0.25 gives 4, and 2 gives 1.
        const Mat4 toTexture = glm::translate(Mat4(1), Vec3(0.5f, 0.5f, 0)) *
                               glm::scale(Mat4(1), Vec3(0.5f, 0.5f, 1 / std::min(light.falloffLength, 1.0f)));
        light.attenuationMatrix = toTexture * light.projectionMatrix * modelToLight;
        break;
    }
    case refLightType_t::OMNI: light.attenuationMatrix = ShadowBias() * light.projectionMatrix * modelToLight; break;
    default: return;
    }
    light.shadowMatrices[0] = light.attenuationMatrix;
}

void RB_RenderInteractions() {
    GLimp_LogComment("--- RB_RenderInteractions ---\n");
    const bool timed = r_speeds.Get() == 8;
    const int start = timed ? FinishedMilliseconds() : 0;

    // One state serves all the lights, so that RestoreView learns whether the last surface left
    // the depth range squeezed.
    BatchState batch;
    ForEachLightGroup([&](trRefLight_t& light, interaction_t* first) {
        backEnd.currentLight = &light;
        GL_Scissor(first->scissorX, first->scissorY, first->scissorWidth, first->scissorHeight);
        DrawLitSurfaces(batch, light, first, {.shadowMapped = false, .skipTangents = false});
    });

    batch.End();
    RestoreView(batch.depthHacked);
    GL_CheckErrors();
    if (timed)
        backEnd.pc.forwardLightingTime += FinishedMilliseconds() - start;
}

void RB_RenderInteractionsShadowMapped() {
    GLimp_LogComment("--- RB_RenderInteractionsShadowMapped ---\n");
    const bool timed = r_speeds.Get() == 8;
    const int start = timed ? FinishedMilliseconds() : 0;
    GL_ClearColor(RB_ShadowClearColor());

    const viewParms_t& view = backEnd.viewParms;
    BatchState batch;
    ForEachLightGroup([&](trRefLight_t& light, interaction_t* first) {
        backEnd.currentLight = &light;
        // The maps come first because the lighting pass samples them.
        for (int side = 0; side < SideCount(light); side++)
            RenderShadowSide(light, first, side);

        GLimp_LogComment("--- Rendering lighting ---\n");
        GLimp_LogComment("----- First Light Interaction: %i -----\n", IndexOf(first));
        // The shadow sides drew with their own target, viewport and matrices, so the view's are
        // put back before lighting.
        R_BindFBO(RB_SceneFramebuffer());
        GL_Viewport(view.viewportX, view.viewportY, view.viewportWidth, view.viewportHeight);
        // The front end gives a directional light the whole viewport.
        GL_Scissor(first->scissorX, first->scissorY, first->scissorWidth, first->scissorHeight);
        GL_LoadProjectionMatrix(view.projectionMatrix);
        GL_LoadModelViewMatrix(backEnd.orientation.modelViewMatrix);

        if (light.rlType == refLightType_t::DIRECTIONAL && r_showShadowMaps.Get())
            RB_ShowSunShadowMaps(light);
        // Replaces the matrices that the shadow sides used. It has to precede DrawLitSurfaces,
        // whose entity switches build the attenuation from them.
        if (light.rlType == refLightType_t::OMNI)
            SetOmniLightFrame(light);
        DrawLitSurfaces(batch, light, first, {.shadowMapped = true, .skipTangents = light.negative});
    });

    batch.End();
    RestoreView(batch.depthHacked);
    // Undoes the shadow clear colour set at the start, which later clears would otherwise pick up.
    GL_ClearColor({0, 0, 0, 1});
    GL_CheckErrors();
    if (timed)
        backEnd.pc.forwardLightingTime += FinishedMilliseconds() - start;
}

// The forward renderer's light passes: one draw for each lit stage of the surface and each XY stage of the light.

#include <cmath>

#include "engine/core/log.h"
#include "engine/renderer/backend/autosprite.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/material/registry.h"

namespace {

// The program may be null, in which case RenderForwardLighting draws nothing.
struct LightKind {
    GLShader* program;
    const char* comment;
};

LightKind KindOf(const trRefLight_t& light) {
    switch (light.rlType) {
    case refLightType_t::PROJECTED:
        return {gl_forwardLightingShader_projXYZ, "--- Render_forwardLighting_DBS_proj ---\n"};
    case refLightType_t::DIRECTIONAL:
        return {gl_forwardLightingShader_directionalSun, "--- Render_forwardLighting_DBS_directional ---\n"};
    default: return {gl_forwardLightingShader_omniXYZ, "--- Render_forwardLighting_DBS_omni ---\n"};
    }
}

// A negative shadowLOD means that the light has no map to sample.
bool Shadowing(const trRefLight_t& light) {
    return glConfig2.shadowMapping && !light.noShadows && light.shadowLOD >= 0;
}

// A negative light darkens: a picture value of 0.8 under a light of 0.25 becomes 0.8 * (1 - 0.25)
// = 0.6. Other lights add, so 0.3 becomes 0.55. On opaque surfaces they also ask for equal depth,
// which lights just the visible layer and relies on the depth buffer already holding the same
// positions.
uint32_t BatchState(const trRefLight_t& light) {
    if (light.negative)
        return STATE_SRCBLEND_ZERO | STATE_DSTBLEND_ONE_MINUS_SRC_COLOR;
    if (tess.surfaceShader->sort <= SS_OPAQUE)
        return STATE_SRCBLEND_ONE | STATE_DSTBLEND_ONE | STATE_DEPTHFUNC_EQUAL;
    return STATE_SRCBLEND_ONE | STATE_DSTBLEND_ONE;
}

// An entity with RF_SWAPCULL has its front and back sides exchanged; a two-sided material has
// nothing to exchange.
cullType_t BatchCullType() {
    const cullType_t cullType = tess.surfaceShader->cullType;
    const bool swapped = backEnd.currentEntity && (backEnd.currentEntity->e.renderfx & RF_SWAPCULL);
    if (!swapped || cullType == cullType_t::TWO_SIDED)
        return cullType;
    return cullType == cullType_t::FRONT_SIDED ? cullType_t::BACK_SIDED : cullType_t::FRONT_SIDED;
}

// Puts the light stage's texture matrix on top of the light's own attenuation matrix. The result
// is kept in the light and read by the next draw, so this has to run again for each light stage.
void ComputeFinalAttenuation(const shaderStage_t& lightStage, trRefLight_t& light) {
    GLimp_LogComment("--- R_ComputeFinalAttenuation ---\n");
    light.attenuationMatrix2 = RB_CalcTexMatrix(lightStage.bundle[BUNDLE_COLOR]) * light.attenuationMatrix;
}

int ShadowResolution(const trRefLight_t& light) {
    const int lod = std::clamp<int>(light.shadowLOD, 0, MAX_SHADOWMAPS - 1);
    return light.rlType == refLightType_t::DIRECTIONAL ? trSettings.sunShadowMapResolutions[lod]
                                                       : trSettings.shadowMapResolutions[lod];
}

void SetShadowValues(GLShader& program, const trRefLight_t& light) {
    // One texel in texture coordinates: a map of 1024 gives about 0.00098.
    const float texelSize = 1.0f / static_cast<float>(ShadowResolution(light));
    // The sun takes the matrices with the bias already in them, a projected light those without.
    // An omni light gets no matrix here, as its map is a cube.
    if (light.rlType == refLightType_t::DIRECTIONAL) {
        program.Set(u_ShadowMatrix, light.shadowMatricesBiased);
        const std::array<float, MAX_SHADOWMAPS + 1>& splits = backEnd.viewParms.parallelSplits;
        // The uniform has room for four distances, so those of later splits are not passed on.
        program.Set(u_ShadowParallelSplitDistances, Vec4(splits[0], splits[1], splits[2], splits[3]));
    } else if (light.rlType == refLightType_t::PROJECTED) {
        program.Set(u_ShadowMatrix, light.shadowMatrices);
    }
    program.Set(u_ShadowTexelSize, texelSize);
    program.Set(u_ShadowBlur, r_shadowBlur.Get());
}

void SetSurfaceMaps(GLShader& program, const shaderStage_t& stage, const trRefLight_t& light) {
    SetImage(program, u_DiffuseMap, stage.bundle[BUNDLE_COLOR].image[0]);
    if (stage.type != stageType_t::LIGHTMAP)
        program.Set(u_TextureMatrix, tess.bundleTexMatrices[BUNDLE_COLOR]);
    SetImage(program, u_NormalMap, stage.bundle[BUNDLE_NORMAL].image[0]);
    SetNormalScale(program, stage);
    // An omni light reads the material map only for specular light.
    if (light.rlType != refLightType_t::OMNI || stage.enableSpecularMapping)
        SetImage(program, u_MaterialMap, stage.bundle[BUNDLE_MATERIAL].image[0]);
    if (stage.enableSpecularMapping) {
        const float low = RB_EvalExpression(stage.specularExponentMinExp, r_specularExponentMin.Get());
        const float high = RB_EvalExpression(stage.specularExponentMaxExp, r_specularExponentMax.Get());
        // Passed as span and lower end: 16 to 64 becomes (48, 16).
        program.Set(u_SpecularExponent, Vec2(high - low, low));
    }
}

void SetLightMaps(GLShader& program, const shaderStage_t& lightStage, const trRefLight_t& light, bool shadowing) {
    // Keeps the index inside the map arrays, also for a light without shadows, whose level may be
    // negative.
    const int lod = std::clamp<int>(light.shadowLOD, 0, MAX_SHADOWMAPS - 1);
    // The sun has no attenuation images, so without shadows there is nothing to bind for it.
    if (light.rlType == refLightType_t::DIRECTIONAL) {
        if (!shadowing)
            return;
        // Each map has a uniform of its own; the tables let the loop pick one by split number.
        const std::array<const Uniform<UniformKind::SAMPLER_2D>*, MAX_SHADOWMAPS> maps = {
            &u_ShadowMap0, &u_ShadowMap1, &u_ShadowMap2, &u_ShadowMap3, &u_ShadowMap4};
        const std::array<const Uniform<UniformKind::SAMPLER_2D>*, MAX_SHADOWMAPS> clips = {
            &u_ShadowClipMap0, &u_ShadowClipMap1, &u_ShadowClipMap2, &u_ShadowClipMap3, &u_ShadowClipMap4};
        // A setting of 3 binds four maps, 0 to 3, the same range that RB_ShowSunShadowMaps draws.
        const int splits = std::clamp(r_parallelShadowSplits.Get(), 0, MAX_SHADOWMAPS - 1);
        for (int split = 0; split <= splits; split++) {
            SetImage(program, *maps[split], trImages.sunShadowMapFBOImage[split]);
            SetImage(program, *clips[split], trImages.sunShadowClipMapFBOImage[split]);
        }
        return;
    }

    SetAnimatedImage(program, u_AttenuationMapXY, lightStage.bundle[BUNDLE_COLOR]);
    // The falloff along z comes from the first stage of the light's shader, whichever XY stage is
    // being drawn, so that shader must have at least one stage.
    SetAnimatedImage(program, u_AttenuationMapZ, light.shader->stages.front().bundle[BUNDLE_COLOR]);
    if (shadowing && light.rlType == refLightType_t::OMNI) {
        SetImage(program, u_ShadowMap, trImages.shadowCubeFBOImage[lod]);
        SetImage(program, u_ShadowClipMap, trImages.shadowClipCubeFBOImage[lod]);
    } else if (shadowing) {
        SetImage(program, u_ShadowMap0, trImages.shadowMapFBOImage[lod]);
        SetImage(program, u_ShadowClipMap0, trImages.shadowClipMapFBOImage[lod]);
    }
    SetImage(program, u_RandomMap, trImages.randomNormalsImage);
}

// Draws the batch once for one pair of stages. The caller must already have set the stage colour,
// the surface's texture matrices and the light's final attenuation matrix, all of which are read
// here.
void RenderForwardLighting(const shaderStage_t& stage, const shaderStage_t& lightStage) {
    trRefLight_t& light = *backEnd.currentLight;
    const LightKind kind = KindOf(light);
    GLimp_LogComment(kind.comment);
    if (!kind.program)
        return;
    GLShader& program = *kind.program;
    const bool shadowing = Shadowing(light);

    // The macros pick the variant of the program, so they have to be set before it is bound, and
    // the uniforms after.
    program.SetMacro(USE_HEIGHTMAP_IN_NORMALMAP, stage.heightMapInNormalMap);
    program.SetMacro(USE_RELIEF_MAPPING, stage.enableReliefMapping);
    program.SetMacro(USE_SHADOWING, shadowing);
    // The batch's own flag: a mesh at rest has no interpolation, yet its positions are stored scaled.
    Tess_BindProgram(program, stage.deformIndex);

    // Vertex colours count only when the stage asks for them, straight or inverted. Any other
    // generator is treated as constant, as its result does not apply to a light pass.
    const bool vertexRgb = stage.rgbGen == colorGen_t::VERTEX || stage.rgbGen == colorGen_t::ONE_MINUS_VERTEX;
    const bool vertexAlpha = stage.alphaGen == alphaGen_t::VERTEX || stage.alphaGen == alphaGen_t::ONE_MINUS_VERTEX;
    program.SetColorModulate(vertexRgb ? stage.rgbGen : colorGen_t::CONST,
                             vertexAlpha ? stage.alphaGen : alphaGen_t::CONST);
    // This is the colour of the light's stage, not of the surface's: the iterator computed it from
    // lightStage.
    program.Set(u_Color, tess.stageColor);
    program.SetAlphaTest(stage.stateBits, RB_EntityAlpha());
    program.Set(u_InverseLightFactor, RB_InverseLightFactor());

    SetReliefValues(program, stage);

    program.Set(u_ViewOrigin, backEnd.viewParms.orientation.origin);
    // The sun is given by a direction, having no position; the other lights by their origin.
    if (light.rlType == refLightType_t::DIRECTIONAL)
        program.Set(u_LightDir, trMaterials.sunDirection);
    else
        program.Set(u_LightOrigin, light.worldOrigin);
    program.Set(u_LightColor, Vec3(tess.stageColor));
    program.Set(u_LightRadius, light.sphereRadius);
    program.Set(u_LightScale, light.intensity);
    program.Set(u_LightAttenuationMatrix, light.attenuationMatrix2);
    if (shadowing)
        SetShadowValues(program, light);

    program.Set(u_ModelMatrix, backEnd.orientation.transformMatrix);
    if (light.rlType == refLightType_t::DIRECTIONAL)
        program.Set(u_ViewMatrix, backEnd.viewParms.world.viewMatrix);
    program.Set(u_ModelViewProjectionMatrix, glState.ModelViewProjectionMatrix());
    program.Set(u_Time, RB_DeformTime());

    SetSurfaceMaps(program, stage, light);
    SetLightMaps(program, lightStage, light, shadowing);
    Tess_DrawWithProgram(program);
}

/// A surface stage takes the light only while its condition is a number other than 0. The colour pass, which asks
/// only that it is not 0, may still draw a stage whose condition is not a number.
bool TakesLight(const shaderStage_t& stage) {
    const float condition = RB_EvalExpression(stage.ifExp, 1);
    return condition != 0 && !std::isnan(condition);
}

} // namespace

// Draws the current batch once for each pair of an accepted surface stage and an active XY stage
// of the light: two of each make four draws, which the blend state adds up in the picture.
void Tess_StageIteratorLighting() {
    GLimp_LogComment("--- Tess_StageIteratorLighting( %s, %s, %i vertices, %i triangles ) ---\n",
                     tess.surfaceShader->name, tess.lightShader ? tess.lightShader->name : "", tess.numVertexes,
                     tess.numIndexes / 3);
    GL_CheckErrors();
    trRefLight_t* light = backEnd.currentLight;
    // The helpers below use these pointers without checking them again.
    if (!light || !tess.lightShader || !light->shader)
        return;

    // This rewrites the batch's vertices, so it has to come before they are uploaded.
    if (const int mode = tess.surfaceShader->autoSpriteMode; mode != 0)
        Tess_AutospriteDeform(mode);
    // A batch drawn from static buffers has its vertices in GL already.
    if (!Tess_UsesStaticBuffers())
        Tess_UpdateVBOs();
    GL_State(BatchState(*light));
    GL_Cull(BatchCullType());
    // Lasts until the end of the function and so covers all the draws below. It needs a name, as
    // an unnamed object would be gone at once.
    const PolygonOffsetScope polygonOffset;

    for (const shaderStage_t& stage : tess.stages) {
        if (!TakesLight(stage))
            continue;
        // Depends on the surface stage alone, so it is done once before going through the light's
        // stages.
        Tess_ComputeTexMatrices(stage);
        for (const shaderStage_t& lightStage : tess.lightShader->stages) {
            // The Z image is not a pass of its own: SetLightMaps binds it along with each XY
            // stage.
            if (lightStage.type != stageType_t::ATTENUATIONMAP_XY || !RB_StageIsActive(lightStage))
                continue;
            // Colour and attenuation follow the light stage and must be renewed before the draw
            // that reads them.
            Tess_ComputeColor(lightStage);
            ComputeFinalAttenuation(lightStage, *light);
            if (stage.dynamicLightPass)
                RenderForwardLighting(stage, lightStage);
        }
    }
}

/*
 * Holds the steps that stage kinds share when they draw the batch. Tess_SetUpStage sets the GL
 * state, lets the kind choose its macros, binds the program and then sends the uniforms;
 * Tess_DrawWithProgram follows with the attributes and the draw. The Set functions are helpers for
 * the kinds' own callbacks and expect the program to be bound.
 */
#include "engine/renderer/backend/stage_kind.h"

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/world/tr_world.h"

namespace {

/// The programs take each bone as two vectors.
void SetBones(GLShader& program) {
    // Bone i fills elements 2i (rotation) and 2i + 1 (translation and scale). Three bones fill six
    // vectors, and just those are sent, so boneCount must not exceed MAX_BONES.
    std::array<Vec4, 2 * MAX_BONES> vectors;
    size_t count = 0;
    for (const transform_t& bone : std::span(tess.boneTransforms).first(tess.boneCount)) {
        vectors[count++] = {bone.rot.x, bone.rot.y, bone.rot.z, bone.rot.w};
        vectors[count++] = {bone.trans, bone.scale};
    }
    program.Set(u_Bones, std::span(vectors).first(count));
}

} // namespace

void SetModelMatrices(GLShader& program) {
    program.Set(u_ModelMatrix, backEnd.orientation.transformMatrix);
    program.Set(u_ModelViewProjectionMatrix, glState.ModelViewProjectionMatrix());
}

void SetAnimatedImage(GLShader& program, const Uniform<UniformKind::SAMPLER_2D>& sampler,
                      const textureBundle_t& bundle) {
    if (const int unit = program.Unit(sampler); unit >= 0)
        program.Set(sampler, BindAnimatedImage(unit, bundle));
}

void SetNormalScale(GLShader& program, const shaderStage_t& stage) {
    if (!stage.enableNormalMapping)
        return;
    const float intensity = RB_EvalExpression(stage.normalIntensityExp, 1);
    const Vec3 scale = stage.normalScale;
    // The intensity acts on x and y alone, while z follows r_normalScale. A scale of (1, 1, 1)
    // with intensity 0.5 and r_normalScale 1 gives (0.5, 0.5, 1).
    program.Set(u_NormalScale, Vec3(scale.x * intensity, scale.y * intensity, scale.z * r_normalScale.Get()));
}

void SetReliefValues(GLShader& program, const shaderStage_t& stage) {
    if (stage.enableReliefMapping) {
        const float scale = RB_EvalExpression(stage.depthScaleExp, r_reliefDepthScale.Get());
        // The stage's scale and the material's multiply: 0.05 and 2 give 0.1.
        program.Set(u_ReliefDepthScale, scale * tess.surfaceShader->reliefDepthScale);
        program.Set(u_ReliefOffsetBias, tess.surfaceShader->reliefOffsetBias);
        if (!stage.heightMapInNormalMap)
            SetImage(program, u_HeightMap, stage.bundle[BUNDLE_HEIGHT].image[0]);
    }
}

const image_t* LightmapOrWhite(int lightmapNum) {
    // With four light maps, -1 and 4 are out of range. A number in range may still have a null
    // entry, which gives white too.
    const bool exists = lightmapNum >= 0 && lightmapNum < std::ssize(trWorld.lightmaps);
    return exists && trWorld.lightmaps[lightmapNum] ? trWorld.lightmaps[lightmapNum] : trImages.whiteImage;
}

void Tess_BindProgram(GLShader& program, int deformIndex) {
    const bool skinned = tess.vertexSkinning && glConfig2.vertexSkinningAvailable;
    // The macros choose the permutation, so they precede BindProgram; the bones and the
    // interpolation are uniforms of the bound permutation, so they follow it.
    program.SetMacro(USE_VERTEX_SKINNING, skinned);
    program.SetMacro(USE_VERTEX_ANIMATION, tess.vertexAnimation);
    program.BindProgram(deformIndex);

    if (skinned)
        SetBones(program);
    if (tess.vertexAnimation)
        program.Set(u_VertexInterpolation, glState.vertexAttribsInterpolation);
}

void Tess_SetUpStage(std::string_view name, const StageKind& kind, GLShader& program, const shaderStage_t& stage,
                     uint32_t stateBits) {
    GLimp_LogComment("--- %s ---\n", name);
    const StageSurface surface{*tess.surfaceShader, stage, tess.lightmapNum, tess.worldSurface};
    GL_State(stateBits);
    // The order matters: macros set after the bind would miss this draw, and uniforms sent before
    // it could land in another permutation.
    kind.SetMacros(program, surface);
    Tess_BindProgram(program, stage.deformIndex);
    kind.SetViewValues(program, surface);
    kind.SetSurfaceValues(program, surface);
}

void Tess_DrawWithProgram(const GLShader& program) {
    // The attributes are asked of the program at this point because they can differ with the
    // permutation that was bound.
    GL_VertexAttribsState(program.VertexAttributes());
    Tess_DrawElements();
    GL_CheckErrors();
}

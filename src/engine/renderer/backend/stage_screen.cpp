/*
 * Draws the stages that sample a picture already rendered: a plain screen image, a portal's view,
 * heat haze and liquids. Each kind is a StageKind of three callbacks for macros, view values and
 * surface values, which Tess_SetUpStage receives before the draw. Screen and portal stages draw
 * with one constant colour, while haze and liquid go through Tess_DrawWithProgram with state bits
 * that StageRendererStateBits has reduced. The haze also switches between the two main
 * framebuffers and leaves the one it began with bound.
 */
#include "engine/renderer/backend/stage_screen.h"

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/world/tr_world.h"

namespace {

void NoMacros(GLShader&, const StageSurface&) {}

void SetScreenMatrix(GLShader& program, const StageSurface&) {
    program.Set(u_ModelViewProjectionMatrix, glState.ModelViewProjectionMatrix());
}

// Shared by the screen and portal stages. The colour bundle may be an animation or a video, so the
// image is chosen for the current time.
void SetCurrentMap(GLShader& program, const StageSurface& surface) {
    SetAnimatedImage(program, u_CurrentMap, surface.stage.bundle[BUNDLE_COLOR]);
}

void SetPortalView(GLShader& program, const StageSurface&) {
    program.Set(u_ModelViewMatrix, glState.ModelViewMatrix());
    program.Set(u_ModelViewProjectionMatrix, glState.ModelViewProjectionMatrix());
}

void SetPortalSurface(GLShader& program, const StageSurface& surface) {
    SetCurrentMap(program, surface);
    // Passed as a reciprocal: a range of 256 becomes 1/256, about 0.0039. The range must not be
    // zero for this to be finite.
    program.Set(u_InversePortalRange, 1 / surface.material.portalRange);
    // The camera pass brightens the whole scene by the light factor.
    program.Set(u_InverseLightFactor, surface.stage.scaleByInverseLightFactor ? RB_InverseLightFactor() : 1);
}

void SetHazeView(GLShader& program, const StageSurface& surface) {
    // Both matrices go in as the state holds them; nothing is transposed here, whatever the
    // uniforms' names suggest.
    program.Set(u_ModelViewMatrixTranspose, glState.ModelViewMatrix());
    program.Set(u_ProjectionMatrixTranspose, glState.ProjectionMatrix());
    program.Set(u_ModelViewProjectionMatrix, glState.ModelViewProjectionMatrix());
    // The time is set just for materials with deforms, and counts from the entity's own shader
    // time.
    if (!surface.material.deforms.empty())
        program.Set(u_Time, RB_DeformTime());
}

void SetHazeSurface(GLShader& program, const StageSurface& surface) {
    const shaderStage_t& stage = surface.stage;
    // A stage without an expression distorts at strength 1. Render_heatHaze overwrites this value
    // with 0 for its second draw.
    program.Set(u_DeformMagnitude, RB_EvalExpression(stage.deformMagnitudeExp, 1));
    SetImage(program, u_NormalMap, stage.bundle[BUNDLE_NORMAL].image[0]);
    // The normal image is bound in either case, but its matrix and scale are set just for stages
    // that use normal mapping.
    if (stage.enableNormalMapping) {
        program.Set(u_TextureMatrix, tess.bundleTexMatrices[BUNDLE_NORMAL]);
        SetNormalScale(program, stage);
    }
}

void SetLiquidMacros(GLShader& program, const StageSurface& surface) {
    program.SetMacro(USE_HEIGHTMAP_IN_NORMALMAP, surface.stage.heightMapInNormalMap);
    program.SetMacro(USE_RELIEF_MAPPING, surface.stage.enableReliefMapping);
}

/// The highlight comes from the world's light grid. Without one the program still samples both grids, which then
/// read as no light: a bindless handle must name a texture even where no unit is bound.
void SetLiquidLightGrid(GLShader& program) {
    // The world and both grid images are needed together. If one is missing, the origin and scale
    // are left unset, because the substitute images hold the same value wherever they are sampled.
    if (!trWorld.world || !trWorld.lightGrid1Image || !trWorld.lightGrid2Image) {
        SetImage(program, u_LightGrid1, trImages.noLightGridImage);
        SetImage(program, u_LightGrid2, trImages.noLightGridImage);
        return;
    }
    program.Set(u_LightGridOrigin, trWorld.world->lightGridGLOrigin);
    program.Set(u_LightGridScale, trWorld.world->lightGridGLScale);
    SetImage(program, u_LightGrid1, trWorld.lightGrid1Image);
    SetImage(program, u_LightGrid2, trWorld.lightGrid2Image);
}

void SetLiquidView(GLShader& program, const StageSurface&) {
    program.Set(u_ViewOrigin, backEnd.viewParms.orientation.origin);
    program.Set(u_UnprojectMatrix, backEnd.viewParms.unprojectionMatrix);
    SetModelMatrices(program);
    SetLiquidLightGrid(program);
}

void SetLiquidSurface(GLShader& program, const StageSurface& surface) {
    const shaderStage_t& stage = surface.stage;
    // The second argument is what the program gets when the material gives no expression, so a
    // liquid with no parameters still has a full set of values.
    program.Set(u_RefractionIndex, RB_EvalExpression(stage.refractionIndexExp, 1));
    program.Set(u_FresnelPower, RB_EvalExpression(stage.fresnelPowerExp, 2));
    program.Set(u_FresnelScale, RB_EvalExpression(stage.fresnelScaleExp, 1));
    program.Set(u_FresnelBias, RB_EvalExpression(stage.fresnelBiasExp, 0.05f));
    program.Set(u_FogDensity, RB_EvalExpression(stage.fogDensityExp, 0.001f));
    // The fog takes the stage's colour, so Tess_ComputeColor must have run for this stage; the
    // alpha is dropped.
    program.Set(u_FogColor, Vec3(tess.stageColor));
    if (stage.enableSpecularMapping) {
        const float low = RB_EvalExpression(stage.specularExponentMinExp, r_specularExponentMin.Get());
        const float high = RB_EvalExpression(stage.specularExponentMaxExp, r_specularExponentMax.Get());
        // Holds the span and then the lower limit: limits of 16 and 64 go in as (48, 16), so that
        // a factor from 0 to 1 times x, plus y, covers the range.
        program.Set(u_SpecularExponent, Vec2(high - low, low));
    }
    SetReliefValues(program, stage);
    SetNormalScale(program, stage);
    program.Set(u_TextureMatrix, tess.bundleTexMatrices[BUNDLE_NORMAL]);

    SetImage(program, u_CurrentMap, trImages.currentRenderImage[backEnd.currentMainFBO]);
    SetImage(program, u_PortalMap, trImages.portalRenderImage);
    SetImage(program, u_DepthMap, trImages.currentDepthImage);
    SetImage(program, u_NormalMap, stage.bundle[BUNDLE_NORMAL].image[0]);
}

/// The stage colour stands in for the vertex colours, which these programs do not read from the batch.
void DrawWithConstantColor(AttributeBits attributes) {
    // OpenGL uses the constant set below just where the colour array is disabled, so the
    // attributes passed in must not include the colour.
    GL_VertexAttribsState(attributes);
    glVertexAttrib4fv(ATTR_INDEX_COLOR, &tess.stageColor.x);
    Tess_DrawElements();
    GL_CheckErrors();
}

} // namespace

const StageKind SCREEN_STAGE = {NoMacros, SetScreenMatrix, SetCurrentMap};
const StageKind PORTAL_STAGE = {NoMacros, SetPortalView, SetPortalSurface};
const StageKind HEAT_HAZE_STAGE = {NoMacros, SetHazeView, SetHazeSurface};
const StageKind LIQUID_STAGE = {SetLiquidMacros, SetLiquidView, SetLiquidSurface};

// The masks can only clear bits, so a renderer takes state away from what the stage asks for and
// adds none. The haze mask clears bit 17 and bits 23 to 25, the liquid mask the lowest 18 bits.
// Other renderers keep the stage's bits unchanged.
uint32_t StageRendererStateBits(const shaderStage_t& stage) {
    switch (stage.colorRenderer) {
    case StageRenderer::HEAT_HAZE: return stage.stateBits & 0xFC7DFFFF;
    case StageRenderer::LIQUID: return stage.stateBits & 0xFFFC0000;
    default: return stage.stateBits;
    }
}

void Render_screen(const shaderStage_t& stage) {
    if (!gl_screenShader)
        return;
    Tess_SetUpStage("Render_screen", SCREEN_STAGE, *gl_screenShader, stage, stage.stateBits);
    DrawWithConstantColor(ATTR_POSITION);
}

void Render_portal(const shaderStage_t& stage) {
    if (!gl_portalShader)
        return;
    Tess_SetUpStage("Render_portal", PORTAL_STAGE, *gl_portalShader, stage, stage.stateBits);
    // Unlike the screen stage, the portal also feeds texture coordinates from the batch.
    DrawWithConstantColor(ATTR_POSITION | ATTR_TEXCOORD);
}

/// Copies the scene into the other main framebuffer with the haze's distortion, and then back without it.
void Render_heatHaze(const shaderStage_t& stage) {
    GLShader* program = gl_heatHazeShader;
    if (!program)
        return;
    // One set-up serves both draws below; between them just the framebuffer, the source image and
    // the distortion strength change.
    Tess_SetUpStage("Render_heatHaze", HEAT_HAZE_STAGE, *program, stage, StageRendererStateBits(stage));

    // The two main framebuffers are numbered 0 and 1, so 1 - current is the other one. Sampling an
    // image while drawing into it is undefined in OpenGL, which is why the distortion needs this
    // detour.
    const int current = backEnd.currentMainFBO;
    R_BindFBO(trTargets.mainFBO[1 - current]);
    SetImage(*program, u_CurrentMap, trImages.currentRenderImage[current]);
    Tess_DrawWithProgram(*program);

    // The second draw covers the same geometry, so it brings back the pixels the first one wrote.
    // Strength 0 keeps them from being distorted twice. Afterwards the framebuffer that
    // backEnd.currentMainFBO names is bound again, so that field needs no change.
    R_BindFBO(trTargets.mainFBO[current]);
    SetImage(*program, u_CurrentMap, trImages.currentRenderImage[1 - current]);
    program->Set(u_DeformMagnitude, 0.0f);
    Tess_DrawWithProgram(*program);
}

void Render_liquid(const shaderStage_t& stage) {
    if (!gl_liquidShader)
        return;
    Tess_SetUpStage("Render_liquid", LIQUID_STAGE, *gl_liquidShader, stage, StageRendererStateBits(stage));
    Tess_DrawWithProgram(*gl_liquidShader);
}

/*
 * Draws unlit stages, each one image times one colour. GENERIC_STAGE bundles three setters that
 * Tess_SetUpStage calls in turn: macros before the program is bound, then view values, then
 * surface values. Render_generic picks the 2D or the 3D path by backEnd.projection2D, and both use
 * those same setters. RB_BindPlainProgram needs no stage and leaves the draw to its caller.
 */
#include "engine/renderer/backend/stage_generic.h"

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/world/tr_world.h"

namespace {

void SetMacros(GLShader& program, const StageSurface& surface) {
    program.SetMacro(USE_TCGEN_ENVIRONMENT, surface.stage.tcGenEnvironment);
    program.SetMacro(USE_TCGEN_LIGHTMAP, surface.stage.tcGenLightmap);
    program.SetMacro(USE_DEPTH_FADE, surface.stage.depthFade);
}

void SetViewValues(GLShader& program, const StageSurface& surface) {
    SetModelMatrices(program);
    // The condition is the one that sets USE_TCGEN_ENVIRONMENT, so surfaces with equal macros get
    // equal view values.
    if (surface.stage.tcGenEnvironment) {
        program.Set(u_ViewOrigin, backEnd.orientation.viewOrigin);
        program.Set(u_ViewUp, backEnd.orientation.axis[2]);
    }
}

void SetSurfaceValues(GLShader& program, const StageSurface& surface) {
    const shaderStage_t& stage = surface.stage;
    program.SetAlphaTest(stage.stateBits, RB_EntityAlpha());
    program.SetColorModulate(stage.rgbGen, stage.alphaGen);
    program.Set(u_Color, tess.stageColor);
    program.Set(u_InverseLightFactor, stage.scaleByInverseLightFactor ? RB_InverseLightFactor() : 1);
    program.Set(u_Time, RB_DeformTime());
    program.Set(u_TextureMatrix, tess.bundleTexMatrices[BUNDLE_COLOR]);

    // A style light map stage takes its picture from the surface's light map number instead of its
    // own bundle.
    if (stage.type == stageType_t::STYLELIGHTMAP)
        SetImage(program, u_ColorMap, LightmapOrWhite(surface.lightmapNum));
    else
        SetAnimatedImage(program, u_ColorMap, stage.bundle[BUNDLE_COLOR]);

    if (stage.depthFade) {
        SetImage(program, u_DepthMap, trImages.currentDepthImage);
        program.Set(u_DepthScale, stage.depthFadeValue);
    }
}

/// A transform may take the picture out of the screen's plane, and must not have it cut off for that.
void Render_generic2D(const shaderStage_t& stage) {
    Tess_SetUpStage("Render_generic2D", GENERIC_STAGE, *gl_generic2DShader, stage, stage.stateBits);
    // Clamping is on for this one draw. Left enabled, it would change how later geometry is
    // clipped at the near and far planes.
    if (glConfig2.depthClampAvailable)
        glEnable(GL_DEPTH_CLAMP);
    Tess_DrawWithProgram(*gl_generic2DShader);
    if (glConfig2.depthClampAvailable)
        glDisable(GL_DEPTH_CLAMP);
}

} // namespace

const StageKind GENERIC_STAGE = {SetMacros, SetViewValues, SetSurfaceValues};

void Render_generic(const shaderStage_t& stage) {
    if (backEnd.projection2D)
        Render_generic2D(stage);
    else
        Render_generic3D(stage);
}

void Render_generic3D(const shaderStage_t& stage) {
    Tess_SetUpStage("Render_generic3D", GENERIC_STAGE, *gl_genericShader, stage, stage.stateBits);
    Tess_DrawWithProgram(*gl_genericShader);
}

GLShader& RB_BindPlainProgram(const image_t* image, std::optional<Vec4> color, int deformIndex) {
    GLShader& program = *gl_genericShader;
    // Clears what an earlier stage left set. It has to come before Tess_BindProgram, which adds
    // the skinning and animation macros and then picks the permutation.
    program.SetActiveMacros(0);
    Tess_BindProgram(program, deformIndex);

    SetModelMatrices(program);
    program.SetAlphaTest(STATE_ATEST_NONE, 0);
    // A colour of (1, 0, 0, 1) selects CONST for both generators and goes out unchanged; without
    // one, both read the vertices and u_Color is zero.
    program.SetColorModulate(color ? colorGen_t::CONST : colorGen_t::VERTEX,
                             color ? alphaGen_t::CONST : alphaGen_t::VERTEX);
    program.Set(u_Color, color.value_or(Vec4(0)));
    program.Set(u_InverseLightFactor, RB_InverseLightFactor());
    program.Set(u_Time, RB_DeformTime());
    program.Set(u_TextureMatrix, Mat4(1));
    SetImage(program, u_ColorMap, image);
    return program;
}

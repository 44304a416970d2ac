// The end of a scene: the depth pyramid for the next frame's culling, anti-aliasing, then the camera's effects on the
// way to the window, then a probe's read-back.

#include <cstring>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/depth_pyramid.h"
#include "engine/renderer/backend/execute.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/world/tr_world.h"

namespace {

/// Draws a quad over the viewport with the bound program, which has a u_ModelViewProjectionMatrix.
void DrawViewportQuad(GLShader& program) {
    const viewParms_t& view = backEnd.viewParms;
    GL_PushMatrix();
    GL_LoadProjectionMatrix(RB_ViewportProjection());
    Tess_InstantQuad(program, view.viewportX, view.viewportY, view.viewportWidth, view.viewportHeight);
    GL_PopMatrix();
    GL_CheckErrors();
}

void SetPassState() {
    GL_State(STATE_DEPTHTEST_DISABLE);
    GL_Cull(cullType_t::TWO_SIDED);
}

void RB_FXAA() {
    SetPassState();
    GLShader& program = *gl_fxaaShader;
    program.BindProgram();
    SetImage(program, u_ColorMap, trImages.currentRenderImage[backEnd.currentMainFBO]);
    backEnd.currentMainFBO = 1 - backEnd.currentMainFBO;
    R_BindFBO(trTargets.mainFBO[backEnd.currentMainFBO]);
    DrawViewportQuad(program);
}

void RB_CameraPostFX() {
    SetPassState();
    GLShader& program = *gl_cameraEffectsShader;
    program.BindProgram();
    program.Set(u_LightFactor, trWorld.mapLightFactor);
    program.Set(u_ColorModulate, backEnd.viewParms.gradingWeights);
    program.Set(u_InverseGamma, 1 / r_gamma.Get());
    program.Set(u_TextureMatrix, Mat4(1));

    R_BindNullFBO();
    SetImage(program, u_CurrentMap, trImages.currentRenderImage[backEnd.currentMainFBO]);
    if (glConfig2.colorGrading)
        SetImage(program, u_ColorMap3D, trImages.colorGradeImage);
    DrawViewportQuad(program);
}

/// For a reflection probe's face, which is made opaque.
void ReadPixelTarget(const trRefdef_t& refdef) {
    const size_t bytes = size_t{4} * refdef.pixelTargetWidth * refdef.pixelTargetHeight;
    if (refdef.pixelTarget.size() < bytes)
        return;
    glReadPixels(0, 0, refdef.pixelTargetWidth, refdef.pixelTargetHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                 refdef.pixelTarget.data());
    for (size_t alpha = 3; alpha < bytes; alpha += 4)
        refdef.pixelTarget[alpha] = std::byte{255};
}

} // namespace

void RB_Execute(const RenderPostProcessCommand& command) {
    GLimp_LogComment("--- RenderPostProcessCommand::ExecuteSelf ---\n");
    RB_BeginViewCommand(command);

    const bool world = !(backEnd.refdef.rdflags & REFDEF_NOWORLD);
    const int portalLevel = backEnd.viewParms.portalLevel;
    // Only a scene whose world the GPU draws has its views culled there.
    if (world && backEnd.viewParms.materialViewID >= 0) {
        RB_BuildDepthPyramid(command.culling);
        if (RB_CullWorldSurfaces)
            RB_CullWorldSurfaces(command.culling);
    }
    GLimp_LogComment("--- RB_FXAA ---\n");
    if (portalLevel == 0 && world && r_FXAA.Get() && gl_fxaaShader)
        RB_FXAA();
    GLimp_LogComment("--- RB_CameraPostFX ---\n");
    if (world && portalLevel <= 0 && gl_cameraEffectsShader)
        RB_CameraPostFX();

    // The target travels in the command, so the front end may be building the next face meanwhile.
    if (!command.refdef.pixelTarget.empty())
        ReadPixelTarget(command.refdef);
    GL_CheckErrors();
}

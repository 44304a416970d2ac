/*
 * Draws the full-viewport passes over the rendered scene: motion blur, ambient occlusion, global
 * fog and bloom. Each first checks its program and the kind of view, and returns without drawing
 * if it does not apply. The scene lives in one of two main images, chosen by
 * backEnd.currentMainFBO; motion blur reads one and moves on to the other, while the rest blend
 * into the current picture. Occlusion and fog bind no framebuffer themselves, so the caller must
 * have the main one bound.
 */
#include "engine/renderer/backend/screen_passes.h"

#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/world/tr_world.h"

namespace {

// The near and far planes of the blur's projection lie this far to either side of zero.
constexpr float ORTHO_DEPTH = 99999;

/// Draws the viewport with the bound program; the projection must be set. Leaves the world's model-view matrix
/// loaded, as the surfaces after the pass expect.
void DrawViewport(GLShader& program) {
    const viewParms_t& view = backEnd.viewParms;
    Tess_InstantQuad(program, view.viewportX, view.viewportY, view.viewportWidth, view.viewportHeight);
    GL_LoadModelViewMatrix(view.world.modelViewMatrix);
}

/// Draws the viewport under its own orthographic projection.
void DrawViewportQuad(GLShader& program) {
    GL_PushMatrix();
    GL_LoadProjectionMatrix(RB_ViewportProjection());
    DrawViewport(program);
    GL_PopMatrix();
}

// Depth is not tested and neither side of the quad is culled, so it covers every pixel. Without
// blend bits, the pass replaces what was there.
void SetPassState(uint32_t stateBits = 0) {
    GL_State(stateBits | STATE_DEPTHTEST_DISABLE);
    GL_Cull(cullType_t::TWO_SIDED);
}

// The image that holds the scene so far. A pass that switches main framebuffers must ask for it
// before the switch.
const image_t* CurrentMainImage() {
    return trImages.currentRenderImage[backEnd.currentMainFBO];
}

/// The size of a pixel at distance 1, across and up, and the far distance.
Vec3 PixelSizeAndFar() {
    // Half the view's extent at distance 1: a field of view of 90 degrees gives tan 45 = 1, so 2
    // units lie across the window, or 0.002 for each of 1000 pixels.
    const float halfX = std::tan(glm::radians(backEnd.refdef.fovX) / 2);
    const float halfY = std::tan(glm::radians(backEnd.refdef.fovY) / 2);
    return {2 * halfX / glConfig.windowWidth, 2 * halfY / glConfig.windowHeight, backEnd.viewParms.zFar};
}

// Leaves the target bound, and the draw that follows relies on it.
void ClearTarget(FBO_t* target) {
    R_BindFBO(target);
    GL_ClearColor({0, 0, 0, 1});
    glClear(GL_COLOR_BUFFER_BIT);
}

/// Each pass reads the one before it and draws into the other bloom image, the first reading the contrast image.
/// Gives the image that the last one drew.
const image_t* BlurBloom(const image_t* source) {
    // The first image gives the size for both, so the two must be equally large.
    const image_t& target = *trImages.bloomRenderFBOImage[0];
    // Says which bloom image is drawn next, and carries on from the X passes to the Y passes. With
    // r_bloomPasses at 2 the targets are 0, 1, 0, 1 and image 1 is the result. With 0 nothing is
    // drawn, and the contrast image itself is returned.
    int index = 0;
    for (GLShader* program : {gl_blurXShader, gl_blurYShader}) {
        program->BindProgram();
        for (int pass = 0; pass < r_bloomPasses.Get(); pass++) {
            ClearTarget(trTargets.bloomRenderFBO[index]);
            GL_State(STATE_DEPTHTEST_DISABLE);
            // Nested in the push of RB_RenderBloom, whose viewport projection is back in force
            // after the pop, ready for the final draw.
            GL_PushMatrix();
            GL_LoadProjectionMatrix(glm::ortho<float>(0, target.width, 0, target.height, -ORTHO_DEPTH, ORTHO_DEPTH));
            program->Set(u_DeformMagnitude, r_bloomBlur.Get());
            // The step from one texel to the next in texture coordinates: 1/256 for an image 256
            // wide.
            program->Set(u_TexScale, Vec2(1.0f / target.width, 1.0f / target.height));
            SetImage(*program, u_ColorMap, source);
            DrawViewport(*program);
            GL_PopMatrix();
            // What was just drawn becomes the next source while the index moves to the other
            // image, so no pass reads the image it draws into.
            source = trImages.bloomRenderFBOImage[index];
            index = 1 - index;
        }
    }
    return source;
}

} // namespace

void RB_RenderMotionBlur() {
    GLimp_LogComment("--- RB_RenderMotionBlur ---\n");
    if (!gl_motionblurShader || backEnd.refdef.rdflags & REFDEF_NOWORLD || backEnd.viewParms.portalLevel > 0)
        return;

    SetPassState();
    GLShader& program = *gl_motionblurShader;
    program.BindProgram();
    // The source is set before the switch below; afterwards CurrentMainImage would name the image
    // being drawn into.
    SetImage(program, u_ColorMap, CurrentMainImage());

    // Turns 0 into 1 and 1 into 0. The switch stays after the pass, so later passes find the
    // blurred picture as the current one.
    backEnd.currentMainFBO = 1 - backEnd.currentMainFBO;
    R_BindFBO(trTargets.mainFBO[backEnd.currentMainFBO]);

    program.Set(u_blurVec, backEnd.refdef.blurVec);
    SetImage(program, u_DepthMap, trImages.currentDepthImage);
    DrawViewportQuad(program);
    GL_CheckErrors();
}

void RB_RenderSSAO() {
    GLimp_LogComment("--- RB_RenderSSAO ---\n");
    if (!gl_ssaoShader || backEnd.refdef.rdflags & REFDEF_NOWORLD || backEnd.viewParms.portalLevel > 0)
        return;

    // Multiplies the picture by what the program gives: 0.5 over a pixel of 0.8 leaves 0.4, and 1
    // leaves it unchanged.
    SetPassState(STATE_SRCBLEND_DST_COLOR | STATE_DSTBLEND_ZERO);
    // A negative setting shows the occlusion alone: the scene's colours are replaced by an even
    // grey before the multiplication.
    if (r_ssao.Get() < 0) {
        const float grey = trWorld.mapInverseLightFactor;
        GL_ClearColor({grey, grey, grey, 1});
        glClear(GL_COLOR_BUFFER_BIT);
    }

    GLShader& program = *gl_ssaoShader;
    program.BindProgram();
    // Despite the uniform's name, the far distance is just its third part; the first two are the
    // pixel's size.
    program.Set(u_zFar, PixelSizeAndFar());
    const float zNear = r_znear.Get();
    const float zFar = backEnd.viewParms.zFar;
    program.Set(u_UnprojectionParams, Vec3(-(zNear * zFar), 2 * (zFar - zNear), 2 * zFar - zNear));
    SetImage(program, u_DepthMap, trImages.currentDepthImage);
    DrawViewportQuad(program);
    GL_CheckErrors();
}

// Lays the world's one global fog over the picture, using the depth image to find how far each
// pixel is. A negative globalFog means that the world has none. Unlike the other passes here, it
// also runs in portal views.
void RB_RenderGlobalFog() {
    GLimp_LogComment("--- RB_RenderGlobalFog ---\n");
    const world_t* world = trWorld.world;
    if (backEnd.refdef.rdflags & REFDEF_NOWORLD || r_noFog.Get() || !world || world->globalFog < 0 ||
        !gl_fogGlobalShader)
        return;

    GL_Cull(cullType_t::TWO_SIDED);
    GLShader& program = *gl_fogGlobalShader;
    program.BindProgram();
    const viewParms_t& view = backEnd.viewParms;
    // The fog vector below is built from this orientation, which may still be that of the last
    // entity drawn. It stays set to the world's afterwards.
    backEnd.orientation = view.world;
    program.Set(u_ViewOrigin, view.orientation.origin);
    program.Set(u_InverseLightFactor, trWorld.mapInverseLightFactor);

    const fog_t& fog = world->fogs[world->globalFog];
    GLimp_LogComment("--- RB_RenderGlobalFog( fogNum = %i, originalBrushNumber = %i ) ---\n", world->globalFog,
                     fog.originalBrushNumber);
    // Blends by the program's alpha: 0.25 mixes a quarter of the fog with three quarters of the
    // scene.
    GL_State(STATE_SRCBLEND_SRC_ALPHA | STATE_DSTBLEND_ONE_MINUS_SRC_ALPHA | STATE_DEPTHTEST_DISABLE);

    // The third row of the model-view matrix gives the distance along the view.
    const Mat4& m = backEnd.orientation.modelViewMatrix;
    const float s = fog.tcScale;
    const float eyeDistance = glm::dot(backEnd.orientation.origin - view.orientation.origin, view.orientation.axis[0]);
    // Eye space looks along negative z, so the row is negated to make distances ahead positive.
    // All four parts carry the scale, so a point's product with the vector is distance times
    // tcScale: 500 units at 0.001 give 0.5.
    program.Set(u_FogDistanceVector, Vec4(-m[0][2] * s, -m[1][2] * s, -m[2][2] * s, eyeDistance * s));
    program.Set(u_Color, fog.color);
    program.Set(u_ViewMatrix, view.world.viewMatrix);
    program.Set(u_UnprojectMatrix, view.unprojectionMatrix);
    SetImage(program, u_ColorMap, trImages.fogImage);
    SetImage(program, u_DepthMap, trImages.currentDepthImage);
    DrawViewportQuad(program);
    GL_CheckErrors();
}

// Draws the contrast program's version of the scene into a target of its own, blurs that, and adds
// the result to the scene. The picture is changed in place, so currentMainFBO does not switch.
void RB_RenderBloom() {
    GLimp_LogComment("--- RB_RenderBloom ---\n");
    if (backEnd.refdef.rdflags & (REFDEF_NOWORLD | REFDEF_PROBEVIEW) || !glConfig2.bloom ||
        backEnd.viewParms.portalLevel > 0 || !gl_contrastShader || !gl_blurXShader || !gl_blurYShader ||
        !gl_screenShader)
        return;

    GL_PushMatrix();
    // Serves both the contrast draw and the final one, which is why these call DrawViewport and
    // not DrawViewportQuad.
    GL_LoadProjectionMatrix(RB_ViewportProjection());
    SetPassState();

    GLShader& contrast = *gl_contrastShader;
    contrast.BindProgram();
    contrast.Set(u_InverseLightFactor, trWorld.mapInverseLightFactor);
    SetImage(contrast, u_ColorMap, CurrentMainImage());
    ClearTarget(trTargets.contrastRenderFBO);
    DrawViewport(contrast);

    const image_t* bloom = BlurBloom(trImages.contrastRenderFBOImage);

    // The contrast and blur passes have left their own targets bound, so the main framebuffer must
    // be bound again before the result is added.
    R_BindFBO(trTargets.mainFBO[backEnd.currentMainFBO]);
    GLShader& screen = *gl_screenShader;
    screen.BindProgram();
    // Plain addition: a scene value of 0.5 and a bloom of 0.2 give 0.7, and black bloom changes
    // nothing.
    GL_State(STATE_SRCBLEND_ONE | STATE_DSTBLEND_ONE | STATE_DEPTHTEST_DISABLE);
    SetImage(screen, u_CurrentMap, bloom);
    DrawViewport(screen);
    GL_PopMatrix();
    GL_CheckErrors();
}

/*
 * Softens shadow maps with two one-directional blur passes, and draws the sun's maps on screen for
 * inspection. The blur borrows a scratch image kept in the same array as the maps and ends with
 * the result back in the map it started from. The debug view draws one tile per split and lays the
 * split's frustum over it, using the matrices already stored in the light. Both entry points
 * restore the matrices they push, but the blur leaves its framebuffer, viewport and scissor set
 * for the caller to replace.
 */
#include "engine/renderer/backend/shadow_blur.h"

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/backend/shadow_maps.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"

namespace {

// Offset from a map to its scratch image in the same array: map 2 blurs through entry 2 +
// MAX_SHADOWMAPS.
constexpr int BLUR_SCRATCH = MAX_SHADOWMAPS;

// Source and destination must be different images, because GL leaves the result undefined when a
// texture is read while it is being rendered to.
void BlurPass(GLShader* program, FBO_t& target, const image_t& source, const image_t& destination) {
    R_AttachFBOTexture2D(GL_TEXTURE_2D, destination.glTextureName, 0);
    if (r_checkGLErrors.Get() > 0)
        R_CheckFBO(&target);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!program)
        return;
    program->BindProgram();
    program->Set(u_DeformMagnitude, 1.0f);
    // The size of one texel in texture coordinates: 1/1024 for a target 1024 wide.
    program->Set(u_TexScale, Vec2(1.0f / target.width, 1.0f / target.height));
    SetImage(*program, u_ColorMap, &source);
    Tess_InstantQuad(*program, 0, 0, target.width, target.height);
}

void DrawSplitOutline(const trRefLight_t& light, int split) {
    const std::array<Vec3, 8> corners = FrustumCorners(backEnd.viewParms.parallelFrustums[split]);
    // The corners must run round the face. 4, 5, 7, 6 does so, while 4, 5, 6, 7 would cross over.
    const auto quad = [&](int a, int b, int c, int d) {
        return std::array<Vec3, 4>{corners[a], corners[b], corners[c], corners[d]};
    };
    Tess_Begin(Tess_StageIteratorDebug, nullptr, nullptr, true, -1, 0, false);
    Tess_AddQuadStampExt2(quad(4, 5, 7, 6), Color::Blue);
    Tess_AddQuadStampExt2(quad(0, 1, 3, 2), Color::Green);
    Tess_AddQuadStampExt2(quad(0, 4, 6, 2), Color::Cyan);
    Tess_AddQuadStampExt2(quad(1, 5, 7, 3), Color::Cyan);
    Tess_AddQuadStampExt2(quad(0, 1, 5, 4), Color::Cyan);
    Tess_AddQuadStampExt2(quad(2, 3, 7, 6), Color::Cyan);
    // The corners are in world space and the model view is the identity, so the shadow matrix has
    // to hold the light's view as well as its projection.
    GL_LoadProjectionMatrix(light.shadowMatrices[split]);
    GL_LoadModelViewMatrix(Mat4(1));
    RB_BindPlainProgram(trImages.whiteImage, std::nullopt);
    GL_State(STATE_DEPTHTEST_DISABLE | STATE_POLYMODE_LINE);
    Tess_End();
}

} // namespace

void RB_BlurShadowMap(const trRefLight_t& light, int side) {
    if (!r_softShadowsPP.Get())
        return;
    const bool sun = light.rlType == refLightType_t::DIRECTIONAL;
    // The sun has one map per split, chosen by `side`; other lights have one per level of detail
    // and ignore `side`.
    const int index = sun ? side : light.shadowLOD;
    FBO_t* target = sun ? trTargets.sunShadowMapFBO[index] : trTargets.shadowMapFBO[index];
    const trImages_t::ShadowMaps& images = sun ? trImages.sunShadowMapFBOImage : trImages.shadowMapFBOImage;
    const image_t* map = images[index];
    // Only the variance modes have the scratch images.
    const image_t* scratch = images[index + BLUR_SCRATCH];
    if (!target || !map || !scratch)
        return;

    R_BindFBO(target);
    GL_Viewport(0, 0, target->width, target->height);
    GL_Scissor(0, 0, target->width, target->height);
    GL_Cull(cullType_t::TWO_SIDED);
    GL_State(STATE_DEPTHTEST_DISABLE);
    GL_PushMatrix();
    // One unit is one texel, so the quad from 0, 0 to width, height covers the target exactly.
    GL_LoadProjectionMatrix(glm::ortho<float>(0, target->width, 0, target->height, -99999, 99999));
    // Across into the scratch image, then down back into the map, so that lighting finds the
    // result where it expects it.
    BlurPass(gl_blurXShader, *target, *map, *scratch);
    BlurPass(gl_blurYShader, *target, *scratch, *map);
    GL_PopMatrix();
}

void RB_ShowSunShadowMaps(const trRefLight_t& light) {
    if (!gl_debugShadowMapShader)
        return;
    const viewParms_t& view = backEnd.viewParms;
    GL_PushMatrix();
    GL_LoadProjectionMatrix(RB_ViewportProjection());
    // A setting of 3 shows four maps, splits 0 to 3.
    const int splits = std::clamp(r_parallelShadowSplits.Get(), 0, MAX_SHADOWMAPS - 1);
    for (int split = 0; split <= splits; split++) {
        const int x = 205 * split, y = 70, size = 200;
        // Set again for each tile, since the outline of the previous one leaves line mode on.
        GL_Cull(cullType_t::TWO_SIDED);
        GL_State(STATE_DEPTHTEST_DISABLE);
        GLShader& program = *gl_debugShadowMapShader;
        program.BindProgram();
        SetImage(program, u_CurrentMap, trImages.sunShadowMapFBOImage[split]);
        Tess_InstantQuad(program, view.viewportX + x, view.viewportY + y, size, size);

        // The outline comes out in clip space, so the viewport is narrowed to the tile to make -1
        // to 1 span it.
        GL_Viewport(view.viewportX + x, view.viewportY + y, size, size);
        GL_Scissor(view.viewportX + x, view.viewportY + y, size, size);
        GL_PushMatrix();
        DrawSplitOutline(light, split);
        GL_PopMatrix();
        // The next tile's quad is placed in coordinates of the whole view, so the full viewport
        // must be back by then.
        GL_Viewport(view.viewportX, view.viewportY, view.viewportWidth, view.viewportHeight);
        GL_Scissor(view.viewportX, view.viewportY, view.viewportWidth, view.viewportHeight);
    }
    GL_PopMatrix();
}

/*
 * Sorts the view's lights into screen tiles, once the scene's depth is known. Two passes first
 * reduce the depth image, the second reading what the first wrote; then a grid of points is drawn
 * into each layer of the tile image, with the reduced depth and the light buffer as input. The
 * passes take over the target, viewport and batch, so RB_RenderPostDepthLightTile resets these at
 * the end.
 */
#include "engine/renderer/backend/light_tiles.h"

#include <cmath>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"

namespace {

// The tile image needs at least this many layers, since each is attached in turn.
constexpr int LIGHT_TILE_LAYERS = 4;

/// Draws the bound program over a target of the given size, in that target's pixels.
void DrawReduction(GLShader& program, FBO_t* target) {
    // The caller must have bound the program and set its uniforms. The projection makes one unit
    // one pixel of the target, so the quad covers it exactly; the push and pop keep the caller's
    // matrices.
    R_BindFBO(target);
    GL_Viewport(0, 0, target->width, target->height);
    GL_Scissor(0, 0, target->width, target->height);
    GL_PushMatrix();
    GL_LoadProjectionMatrix(glm::ortho<float>(0, target->width, 0, target->height, -99999, 99999));
    Tess_InstantQuad(program, 0, 0, target->width, target->height);
    GL_PopMatrix();
}

void RenderDepthTiles() {
    const viewParms_t& view = backEnd.viewParms;
    const float halfX = std::tan(glm::radians(view.fovX) / 2), halfY = std::tan(glm::radians(view.fovY) / 2);

    GLShader& first = *gl_depthtile1Shader;
    first.BindProgram();
    // The view's width and height at distance 1, per window pixel: a fovX of 90 degrees over 1920
    // pixels gives 2 / 1920, about 0.00104.
    first.Set(u_zFar, Vec3(2 * halfX / glConfig.windowWidth, 2 * halfY / glConfig.windowHeight, view.zFar));
    SetImage(first, u_DepthMap, trImages.currentDepthImage);
    DrawReduction(first, trTargets.depthtile1FBO);

    GLShader& second = *gl_depthtile2Shader;
    second.BindProgram();
    SetImage(second, u_DepthMap, trImages.depthtile1RenderImage);
    DrawReduction(second, trTargets.depthtile2FBO);
}

void RenderLightTiles() {
    const viewParms_t& view = backEnd.viewParms;
    const float halfX = std::tan(glm::radians(view.fovX) / 2), halfY = std::tan(glm::radians(view.fovY) / 2);
    const image_t& tiles = *trImages.lighttileRenderImage;

    GLShader& program = *gl_lighttileShader;
    R_BindFBO(trTargets.lighttileFBO);
    program.BindProgram();
    program.Set(u_ModelMatrix, view.world.modelViewMatrix);
    // What the light buffer holds: negative lights are left out of it.
    program.Set(u_numLights, backEnd.numTiledLights);
    // Here the half extents are taken at the far plane: with fovX at 90 degrees and zFar at 4096,
    // x is 4096.
    program.Set(u_zFar, Vec3(halfX * view.zFar, halfY * view.zFar, view.zFar));
    if (trBuffers.dlightUBO)
        program.Set(u_Lights, trBuffers.dlightUBO.Get());
    SetImage(program, u_DepthMap, trImages.depthtile2RenderImage);

    VBO_t* points = trBuffers.lighttileVBO;
    R_BindVBO(points);
    glEnable(GL_PROGRAM_POINT_SIZE);
    // Points are rasterised as sprites only on request outside the core profile.
    if (!glConfig2.glCoreProfile)
        glEnable(GL_POINT_SPRITE);
    for (int layer = 0; layer < LIGHT_TILE_LAYERS; layer++) {
        // Attaches to the framebuffer bound above, so the binding must not change inside the loop.
        // The same points are drawn for every layer, told apart by u_lightLayer.
        R_AttachFBOTexture3D(tiles.glTextureName, 0, layer);
        program.Set(u_lightLayer, layer);
        GL_Viewport(0, 0, tiles.width, tiles.height);
        GL_Scissor(0, 0, tiles.width, tiles.height);
        GL_VertexAttribsState(ATTR_POSITION | ATTR_TEXCOORD);
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points->vertexCount));
        backEnd.pc.drawElements++;
        backEnd.pc.vboVertexes += points->vertexCount;
    }
    glDisable(GL_PROGRAM_POINT_SIZE);
    if (!glConfig2.glCoreProfile)
        glDisable(GL_POINT_SPRITE);
}

} // namespace

void RB_RenderPostDepthLightTile() {
    // Scenes without a world have no tiles, and neither does a renderer that made no tile program
    // or target.
    if (backEnd.refdef.rdflags & REFDEF_NOWORLD || !gl_lighttileShader || !trTargets.lighttileFBO)
        return;
    GLimp_LogComment("--- RB_RenderPostDepthLightTile ---\n");
    GL_State(STATE_DEPTHTEST_DISABLE);
    GL_Cull(cullType_t::TWO_SIDED);

    RenderDepthTiles();
    RenderLightTiles();

    // The quads went through the shared batch, so it is emptied before surfaces are gathered
    // again.
    Tess_Clear();
    R_BindFBO(RB_SceneFramebuffer());
    SetViewportAndScissor();
    GL_CheckErrors();
}

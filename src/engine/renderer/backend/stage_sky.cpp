/*
 * Draws the map's sky cube around the eye and, separately, surfaces whose stage shows a cube map;
 * both use the skybox program. Tess_StageIteratorSky swaps in its own matrices, culling and depth
 * range, lets DrawSkyMesh replace the batch with the sky mesh, and then puts the matrices and
 * depth range back. The box is drawn before the clouds so that they can blend over it.
 * Render_skybox keeps the batch's geometry and follows the usual StageKind path.
 */
#include "engine/renderer/backend/stage_sky.h"

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/backend/view.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/surfaces.h"
#include "engine/renderer/world/tr_world.h"

namespace {

/// Turns with the view, but keeps the sky around the eye.
Mat4 SkyModelView() {
    const viewParms_t& view = backEnd.viewParms;
    Mat4 aroundEye(1);
    for (int i = 0; i < 3; i++)
        aroundEye[i] = Vec4(view.world.axis[i], 0);
    // The fourth column puts the cube's own origin at the eye before the view matrix is applied,
    // so moving the camera does not bring the sky nearer.
    aroundEye[3] = Vec4(view.orientation.origin, 1);
    return view.world.viewMatrix * aroundEye;
}

void DrawBox(GLShader& program, const image_t* cube, uint32_t stateBits) {
    GL_State(stateBits);
    SetImage(program, u_ColorMapCube, cube);
    program.Set(u_UseCloudMap, false);
    program.Set(u_AlphaThreshold, 1.5f);
    Tess_DrawElements();
}

void DrawClouds(GLShader& program) {
    program.Set(u_UseCloudMap, true);
    program.Set(u_CloudHeight, tess.surfaceShader->sky.cloudHeight);
    for (const shaderStage_t& stage : tess.stages) {
        // A stage without a condition evaluates to 1 and is drawn.
        if (RB_EvalExpression(stage.ifExp, 1) == 0)
            continue;
        // The tess structure holds the matrices of one stage at a time, so they are computed anew
        // before the uniform is set.
        Tess_ComputeTexMatrices(stage);
        program.Set(u_TextureMatrix, tess.bundleTexMatrices[BUNDLE_COLOR]);
        SetImage(program, u_CloudMap, stage.bundle[BUNDLE_COLOR].image[0]);
        program.SetAlphaTest(stage.stateBits, RB_EntityAlpha());
        GL_State(stage.stateBits);
        if (stage.type == stageType_t::COLORMAP)
            Tess_DrawElements();
    }
}

void DrawSkyMesh(const srfVBOMesh_t& mesh) {
    // Empties the batch, so that the surfaces which called for the sky are not drawn along with
    // the sky mesh.
    tess.numIndexes = tess.numVertexes = 0;
    tess.multiDrawPrimitives = 0;
    Tess_Surface(mesh);

    GL_VertexAttribsState(ATTR_POSITION);
    GLShader& program = *gl_skyboxShader;
    program.SetActiveMacros(0);
    // Uniforms belong to a program, so the variant is chosen and bound before the values are set.
    program.BindProgram(0);
    program.Set(u_ModelViewProjectionMatrix, glState.ModelViewProjectionMatrix());
    program.Set(u_InverseLightFactor, RB_InverseLightFactor());
    GL_VertexAttribsState(program.VertexAttributes());

    if (const image_t* outerBox = tess.surfaceShader->sky.outerbox)
        DrawBox(program, outerBox, STATE_DEPTHMASK_TRUE);
    // The debug outline ignores depth, so the cube's triangles show whatever lies in front of
    // them.
    if (r_showTris.Get())
        DrawBox(program, trImages.whiteCubeImage, STATE_POLYMODE_LINE | STATE_DEPTHFUNC_ALWAYS);
    DrawClouds(program);
}

void SetMacros(GLShader&, const StageSurface&) {}

void SetViewValues(GLShader& program, const StageSurface&) {
    program.Set(u_ViewOrigin, backEnd.viewParms.orientation.origin);
    SetModelMatrices(program);
    program.Set(u_InverseLightFactor, RB_InverseLightFactor());
}

void SetSurfaceValues(GLShader& program, const StageSurface& surface) {
    // The same program draws the clouds with an alpha test, so the test is switched off explicitly
    // here.
    program.SetAlphaTest(STATE_ATEST_NONE, 0);
    SetImage(program, u_ColorMapCube, surface.stage.bundle[BUNDLE_COLOR].image[0]);
}

} // namespace

const StageKind SKYBOX_STAGE = {SetMacros, SetViewValues, SetSurfaceValues};

void Render_skybox(const shaderStage_t& stage) {
    if (!gl_skyboxShader)
        return;
    Tess_SetUpStage("Render_skybox", SKYBOX_STAGE, *gl_skyboxShader, stage, stage.stateBits);
    Tess_DrawWithProgram(*gl_skyboxShader);
}

void Tess_StageIteratorSky() {
    GLimp_LogComment("--- Tess_StageIteratorSky( %s, %i vertices, %i triangles ) ---\n", tess.surfaceShader->name,
                     tess.numVertexes, tess.numIndexes / 3);
    // Cleared ahead of the early return, so the flag is reset even when no sky is drawn.
    tr.materialSystemSky = false;
    // Without the cube, or the program, there is nothing to draw on.
    const srfVBOMesh_t* mesh = trWorld.skybox;
    if (!r_drawSky.Get() || !mesh || !gl_skyboxShader)
        return;

    const viewParms_t& view = backEnd.viewParms;
    // A copy, not a reference, because the loads below overwrite the top of the stack.
    const glMatrices_t saved = glState.matrixStack[glState.stackIndex];
    if (view.portalLevel > 0)
        GL_LoadProjectionMatrix(view.projectionMatrixNonPortal);
    GL_LoadModelViewMatrix(SkyModelView());
    GL_Cull(cullType_t::BACK_SIDED);
    // Equal limits give the whole cube a single depth: 1 puts it behind everything, and 0, with
    // r_showSky, in front.
    glDepthRange(r_showSky.Get() ? 0 : 1, r_showSky.Get() ? 0 : 1);

    DrawSkyMesh(*mesh);

    glDepthRange(0, 1);
    backEnd.skyRenderedThisView = true;
    // Within a portal both matrices were replaced, so both come back from the copy. Otherwise the
    // projection was left alone, and the model-view returns to that of the back end's current
    // orientation.
    if (view.portalLevel > 0) {
        GL_LoadProjectionMatrix(saved.projectionMatrix);
        GL_LoadModelViewMatrix(saved.modelViewMatrix);
    } else {
        GL_LoadModelViewMatrix(backEnd.orientation.modelViewMatrix);
    }
    GL_CheckErrors();
}

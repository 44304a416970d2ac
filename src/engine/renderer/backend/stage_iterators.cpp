/*
 * Draws the current batch in the way a pass needs: colour, portal, shadow map or debug. The
 * iterators that walk tess.stages first call Tess_PrepareBatch, which deforms, uploads and sets
 * culling, and then draw the active stages one by one. The colour path also computes each stage's
 * colour and texture matrices into tess, where the renderers find them, and ends with a fog blend
 * over the whole batch. Batch, entity, view and light come from the globals tess and backEnd, so
 * these must be filled in beforehand.
 */
#include "engine/renderer/backend/stage_iterators.h"

#include "engine/core/log.h"
#include "engine/renderer/backend/autosprite.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/batch_overlay.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stage_lighting.h"
#include "engine/renderer/backend/stage_reflection.h"
#include "engine/renderer/backend/stage_screen.h"
#include "engine/renderer/backend/stage_sky.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/world/tr_world.h"

namespace {

void RenderStage(const shaderStage_t& stage) {
    switch (stage.colorRenderer) {
    case StageRenderer::GENERIC: return Render_generic(stage);
    case StageRenderer::GENERIC_3D: return Render_generic3D(stage);
    case StageRenderer::LIGHT_MAPPING: return Render_lightMapping(stage);
    case StageRenderer::REFLECTION: return Render_reflection_CB(stage);
    case StageRenderer::SKYBOX: return Render_skybox(stage);
    case StageRenderer::SCREEN: return Render_screen(stage);
    case StageRenderer::PORTAL: return Render_portal(stage);
    case StageRenderer::HEAT_HAZE: return Render_heatHaze(stage);
    case StageRenderer::LIQUID: return Render_liquid(stage);
    // A renderer without a case above draws nothing and gives no warning, so a new StageRenderer
    // value has to be added here.
    default: return;
    }
}

// The batch's two-sided flag overrides the material. RF_SWAPCULL on the entity trades the sides,
// so FRONT_SIDED becomes BACK_SIDED, while TWO_SIDED has no side to trade and stays as it is.
cullType_t BatchCullType() {
    const cullType_t cullType = tess.twoSided ? cullType_t::TWO_SIDED : tess.surfaceShader->cullType;
    const bool swapped = backEnd.currentEntity && (backEnd.currentEntity->e.renderfx & RF_SWAPCULL);
    if (!swapped || cullType == cullType_t::TWO_SIDED)
        return cullType;
    return cullType == cullType_t::FRONT_SIDED ? cullType_t::BACK_SIDED : cullType_t::FRONT_SIDED;
}

void Render_shadowFill(const shaderStage_t& stage) {
    GLimp_LogComment("--- Render_shadowFill ---\n");
    // The light must be set before this pass, since its type decides both the permutation and the
    // uniforms.
    const trRefLight_t& light = *backEnd.currentLight;
    const bool directional = light.rlType == refLightType_t::DIRECTIONAL;
    GLShader& program = *gl_shadowFillShader;

    // The nearest caster must win, even where the stage leaves its depth to the depth pass, and its distance must
    // reach the map whatever colours the stage writes.
    GL_State((stage.stateBits & ~(STATE_BLEND_BITS | STATE_DEPTHFUNC_BITS | STATE_COLORMASK_BITS)) |
             STATE_DEPTHMASK_TRUE);
    program.SetMacro(LIGHT_DIRECTIONAL, directional);
    Tess_BindProgram(program, stage.deformIndex);

    if (r_debugShadowMaps.Get())
        program.Set(u_Color, RB_BatchColor());
    if (!directional) {
        // The lighting pass measures from the same point, over the same radius.
        program.Set(u_LightOrigin, light.worldOrigin);
        program.Set(u_LightRadius, light.sphereRadius);
    }
    SetModelMatrices(program);
    program.Set(u_Time, RB_DeformTime());
    program.SetAlphaTest(stage.stateBits, RB_EntityAlpha());
    // The image matters here only for the holes that the alpha test cuts. Without the test, white
    // stands in for it and no texture matrix is sent.
    if (stage.stateBits & STATE_ATEST_BITS) {
        SetImage(program, u_ColorMap, stage.bundle[BUNDLE_COLOR].image[0]);
        program.Set(u_TextureMatrix, tess.bundleTexMatrices[BUNDLE_COLOR]);
    } else {
        SetImage(program, u_ColorMap, trImages.whiteImage);
    }
    Tess_DrawWithProgram(program);
}

/// The batch's fog volume; null for none, and for a number that the world does not have.
const fog_t* BatchFog() {
    // Number 0 counts as no fog. In a world with three fogs, 1 and 2 give a volume, while 0 and 3
    // give null.
    if (!trWorld.world || tess.fogNum <= 0 || tess.fogNum >= std::ssize(trWorld.world->fogs))
        return nullptr;
    return &trWorld.world->fogs[tess.fogNum];
}

bool WantsFog() {
    const shader_t& material = *tess.surfaceShader;
    return !r_noFog.Get() && r_vurnFog.Get() && material.fogPassMode != FogPass::NONE && !material.noFog &&
           !(backEnd.refdef.rdflags & REFDEF_NOWORLD);
}

/// Blends the fog's colour over the batch, by how far each point lies inside the fog.
void Render_fog(const fog_t& fog) {
    // A fog with a negative brush number is not laid over materials that sort at SS_OPAQUE or
    // before it; later sorts still get it.
    if (fog.originalBrushNumber < 0 && tess.surfaceShader->sort <= SS_OPAQUE)
        return;
    GLimp_LogComment("--- Render_fog( fogNum = %i, originalBrushNumber = %i ) ---\n", tess.fogNum,
                     fog.originalBrushNumber);
    GLShader* program = gl_fogGolva3Shader;
    if (!program)
        return;

    const orientationr_t& object = backEnd.orientation;
    const orientationr_t& eye = backEnd.viewParms.orientation;
    const Mat4& modelView = object.modelViewMatrix;
    const float s = fog.tcScale;
    // This is the model-view row for eye-space z, negated because GL looks down negative z, and
    // scaled by tcScale. Its product with a local position grows with the distance ahead of the
    // eye. For s = 0.01 and an object origin 200 units ahead, w is 2 + 1/512.
    const Vec4 distance(-s * modelView[0][2], -s * modelView[1][2], -s * modelView[2][2],
                        s * glm::dot(object.origin - eye.origin, eye.axis[0]) + 1.0f / 512);
    // Without a surface, these values give a depth of 1 at every vertex and at the eye.
    Vec4 depth(0, 0, 0, 1);
    float eyeT = 1;
    if (fog.hasSurface) {
        const Vec3 n = fog.surfacePlane.normal;
        // The fog's plane in the object's space, so that local positions give signed distances
        // from it. For normal (0, 0, 1), dist 64 and an unrotated object at height 100 this is (0,
        // 0, 1, 36), and a vertex at local z -40 gets -4, below the plane.
        depth = {glm::dot(object.axis[0], n), glm::dot(object.axis[1], n), glm::dot(object.axis[2], n),
                 glm::dot(object.origin, n) - fog.surfacePlane.dist};
        eyeT = glm::dot(object.viewOrigin, Vec3(depth)) + depth.w;
    }

    constexpr uint32_t BLENDED = STATE_SRCBLEND_SRC_ALPHA | STATE_DSTBLEND_ONE_MINUS_SRC_ALPHA;
    // EQUAL restricts the blend to fragments at the depth already in the buffer. Neither choice
    // carries the depth mask bit that the shadow fill sets.
    GL_State(tess.surfaceShader->fogPassMode == FogPass::EQUAL ? BLENDED | STATE_DEPTHFUNC_EQUAL : BLENDED);
    program->SetActiveMacros(0);
    Tess_BindProgram(*program, 0);
    program->Set(u_InverseLightFactor, RB_InverseLightFactor());
    program->Set(u_FogDistanceVector, distance);
    program->Set(u_FogDepthVector, depth);
    program->Set(u_FogEyeT, eyeT);
    program->Set(u_Color, fog.color);
    SetModelMatrices(*program);
    program->Set(u_Time, RB_DeformTime());
    SetImage(*program, u_ColorMap, trImages.fogImage);
    Tess_DrawWithProgram(*program);
}

} // namespace

void Tess_PrepareBatch(std::string_view iteratorName) {
    GLimp_LogComment("--- %s( %s, %i vertices, %i triangles ) ---\n", iteratorName, tess.surfaceShader->name,
                     tess.numVertexes, tess.numIndexes / 3);
    GL_CheckErrors();
    // The deform comes before the upload so that the buffers receive its result. A batch in static
    // buffers has nothing to upload.
    if (const int mode = tess.surfaceShader->autoSpriteMode; mode != 0)
        Tess_AutospriteDeform(mode);
    if (!Tess_UsesStaticBuffers())
        Tess_UpdateVBOs();
    GL_Cull(BatchCullType());
}

// The flag is stored so that the destructor undoes just what the constructor did, even if
// tess.surfaceShader has changed meanwhile.
PolygonOffsetScope::PolygonOffsetScope() : enabled_(tess.surfaceShader->polygonOffset) {
    if (enabled_) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        GL_PolygonOffset(r_offsetFactor.Get(), r_offsetUnits.Get());
    }
}

PolygonOffsetScope::~PolygonOffsetScope() {
    if (enabled_)
        glDisable(GL_POLYGON_OFFSET_FILL);
}

void Tess_StageIteratorColor() {
    Tess_PrepareBatch("Tess_StageIteratorColor");
    const PolygonOffsetScope polygonOffset;
    for (const shaderStage_t& stage : tess.stages) {
        if (!RB_StageIsActive(stage))
            continue;
        // Both results are kept in tess and replaced for the next stage, so they must be computed
        // right before this stage is drawn.
        Tess_ComputeColor(stage);
        Tess_ComputeTexMatrices(stage);
        RenderStage(stage);
    }
    // Fog is blended once, after the last stage. polygonOffset is still alive here, so the fog
    // gets the same depth offset as the stages; an EQUAL depth test would fail without it.
    if (const fog_t* fog = BatchFog(); fog && WantsFog())
        Render_fog(*fog);
}

void Tess_StageIteratorPortal() {
    Tess_PrepareBatch("Tess_StageIteratorPortal");
    for (const shaderStage_t& stage : tess.stages) {
        if (RB_StageIsActive(stage))
            Render_generic3D(stage);
    }
}

void Tess_StageIteratorShadowFill() {
    Tess_PrepareBatch("Tess_StageIteratorShadowFill");
    const PolygonOffsetScope polygonOffset;
    for (const shaderStage_t& stage : tess.stages) {
        if (stage.shadowFillPass && RB_StageIsActive(stage)) {
            Tess_ComputeTexMatrices(stage);
            Render_shadowFill(stage);
        }
    }
}

void Tess_StageIteratorDebug() {
    GLimp_LogComment("--- Tess_StageIteratorDebug( %i vertices, %i triangles ) ---\n", tess.numVertexes,
                     tess.numIndexes / 3);
    GL_CheckErrors();
    // A dynamic batch is uploaded and gets these three attributes; a static one is drawn with the
    // attribute state as it stands.
    if (!Tess_UsesStaticBuffers()) {
        Tess_UpdateVBOs();
        GL_VertexAttribsState(ATTR_POSITION | ATTR_TEXCOORD | ATTR_COLOR);
    }
    Tess_DrawElements();
}

void Tess_StageIteratorDummy() {
    Log::Warn("non-drawing tessellation overflow");
}

#include "engine/renderer/backend/stage_iterators.h"

#include "engine/core/log.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/batch_overlay.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stage_lighting.h"
#include "engine/renderer/backend/stage_sky.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"

namespace {

void RenderStage(const shaderStage_t& stage) {
    switch (stage.colorRenderer) {
    case StageRenderer::GENERIC: return Render_generic(stage);
    case StageRenderer::GENERIC_3D: return Render_generic3D(stage);
    case StageRenderer::LIGHT_MAPPING: return Render_lightMapping(stage);
    case StageRenderer::SKYBOX: return Render_skybox(stage);
    default: return;
    }
}

cullType_t BatchCullType() {
    const cullType_t cullType = tess.twoSided ? cullType_t::TWO_SIDED : tess.surfaceShader->cullType;
    const bool swapped = backEnd.currentEntity && (backEnd.currentEntity->e.renderfx & RF_SWAPCULL);
    if (!swapped || cullType == cullType_t::TWO_SIDED)
        return cullType;
    return cullType == cullType_t::FRONT_SIDED ? cullType_t::BACK_SIDED : cullType_t::FRONT_SIDED;
}

void Render_shadowFill(const shaderStage_t& stage) {
    GLimp_LogComment("--- Render_shadowFill ---\n");
    const trRefLight_t& light = *backEnd.currentLight;
    const bool directional = light.rlType == refLightType_t::DIRECTIONAL;
    GLShader& program = *gl_shadowFillShader;

    // The nearest caster must win, even where the stage leaves its depth to the depth pass.
    GL_State((stage.stateBits & ~(STATE_BLEND_BITS | STATE_DEPTHFUNC_BITS)) | STATE_DEPTHMASK_TRUE);
    program.SetMacro(LIGHT_DIRECTIONAL, directional);
    Tess_BindProgram(program, stage.deformIndex);

    if (r_debugShadowMaps.Get())
        program.Set(u_Color, RB_BatchColor());
    if (!directional) {
        program.Set(u_LightOrigin, light.origin);
        program.Set(u_LightRadius, light.radius);
    }
    SetModelMatrices(program);
    program.Set(u_Time, RB_DeformTime());
    program.SetAlphaTest(stage.stateBits, RB_EntityAlpha());
    if (stage.stateBits & STATE_ATEST_BITS) {
        SetImage(program, u_ColorMap, stage.bundle[BUNDLE_COLOR].image[0]);
        program.Set(u_TextureMatrix, tess.bundleTexMatrices[BUNDLE_COLOR]);
    } else {
        SetImage(program, u_ColorMap, trImages.whiteImage);
    }
    Tess_DrawWithProgram(program);
}

} // namespace

void Tess_PrepareBatch(std::string_view iteratorName) {
    GLimp_LogComment("--- %s( %s, %i vertices, %i triangles ) ---\n", iteratorName, tess.surfaceShader->name,
                     tess.numVertexes, tess.numIndexes / 3);
    GL_CheckErrors();
    if (!Tess_UsesStaticBuffers())
        Tess_UpdateVBOs();
    GL_Cull(BatchCullType());
}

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
        Tess_ComputeColor(stage);
        Tess_ComputeTexMatrices(stage);
        RenderStage(stage);
    }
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
    if (!Tess_UsesStaticBuffers()) {
        Tess_UpdateVBOs();
        GL_VertexAttribsState(ATTR_POSITION | ATTR_TEXCOORD | ATTR_COLOR);
    }
    Tess_DrawElements();
}

void Tess_StageIteratorDummy() {
    Log::Warn("non-drawing tessellation overflow");
}

/*
 * Changes GL state through the cached copy in glState, so that a value already set costs no driver
 * call. The plain setters compare and store with Update, and call GL when the value differed.
 * GL_State takes a whole packed word instead and passes the differing bits to ApplyStateBits,
 * which splits them into GL calls. The matrix stack lives in memory alone. GL_SetDefaultState has
 * to run before textures are bound, since it sizes the table of bound textures.
 */
#include "engine/renderer/gl/state.h"

#include <bit>

#include "common/errors.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/vertex_attributes.h"

glState_t glState;

namespace {

/// By the number of the factor's bit in the state word: nine source factors, then eight destination factors.
constexpr GLenum BLEND_FACTORS[] = {
    GL_ZERO,
    GL_ONE,
    GL_DST_COLOR,
    GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
    GL_SRC_ALPHA_SATURATE, //
    GL_ZERO,
    GL_ONE,
    GL_SRC_COLOR,
    GL_ONE_MINUS_SRC_COLOR,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
};
// Nine source and eight destination factors fill bits 0 to 16, so both sides are 17. A new factor
// bit without its table row stops the build here.
static_assert(std::size(BLEND_FACTORS) == std::bit_width(STATE_BLEND_BITS));

/// Stores the value, and tells whether GL has to hear of it.
template <typename T>
bool Update(T& cached, const std::type_identity_t<T>& value) {
    if (cached == value)
        return false;
    cached = value;
    return true;
}

void SetEnabled(GLenum capability, bool enabled) {
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

// Finds the factor by the bit's place in the whole word, so the field must come masked but not
// shifted: STATE_DSTBLEND_ONE is bit 10, and row 10 is GL_ONE. A field of 0 is rejected too, so a
// source without a destination drops.
GLenum BlendFactor(uint32_t field, std::string_view side) {
    if (!std::has_single_bit(field))
        Sys::Drop("GL_State: invalid %s blend state bits", side);
    return BLEND_FACTORS[std::countr_zero(field)];
}

void ApplyBlend(uint32_t bits) {
    if (!(bits & STATE_BLEND_BITS)) {
        glDisable(GL_BLEND);
        return;
    }
    const GLenum source = BlendFactor(bits & STATE_SRCBLEND_BITS, "src");
    const GLenum destination = BlendFactor(bits & STATE_DSTBLEND_BITS, "dst");
    glEnable(GL_BLEND);
    // The pair stays cached while blending is off, so turning it back on with the same factors
    // needs no glBlendFunc.
    if (source != glState.blendSrc || destination != glState.blendDst) {
        glState.blendSrc = source;
        glState.blendDst = destination;
        glBlendFunc(source, destination);
    }
}

void ApplyDepthFunc(uint32_t bits) {
    GLenum function = GL_LEQUAL;
    switch (bits & STATE_DEPTHFUNC_BITS) {
    case STATE_DEPTHFUNC_LESS: function = GL_LESS; break;
    case STATE_DEPTHFUNC_EQUAL: function = GL_EQUAL; break;
    case STATE_DEPTHFUNC_ALWAYS: function = GL_ALWAYS; break;
    }
    if (Update(glState.depthFunc, function))
        glDepthFunc(function);
}

void ApplyColorMask(uint32_t bits) {
    const std::array mask = {!(bits & STATE_REDMASK_FALSE), !(bits & STATE_GREENMASK_FALSE),
                             !(bits & STATE_BLUEMASK_FALSE), !(bits & STATE_ALPHAMASK_FALSE)};
    if (Update(glState.colorMask, mask))
        glColorMask(mask[0], mask[1], mask[2], mask[3]);
}

/// Brings GL into line with `bits` in every field that `changed` touches.
void ApplyStateBits(uint32_t bits, uint32_t changed) {
    // The blend comes first, since it may drop, and must then leave everything as it was.
    if (changed & STATE_BLEND_BITS)
        ApplyBlend(bits);
    if (changed & STATE_DEPTHFUNC_BITS)
        ApplyDepthFunc(bits);
    if (changed & STATE_COLORMASK_BITS)
        ApplyColorMask(bits);
    if ((changed & STATE_DEPTHMASK_TRUE) && Update(glState.depthMask, (bits & STATE_DEPTHMASK_TRUE) != 0))
        glDepthMask(glState.depthMask);
    if ((changed & STATE_POLYMODE_LINE) && Update(glState.polygonMode, bits & STATE_POLYMODE_LINE ? GL_LINE : GL_FILL))
        glPolygonMode(GL_FRONT_AND_BACK, glState.polygonMode);
    if (changed & STATE_DEPTHTEST_DISABLE)
        SetEnabled(GL_DEPTH_TEST, !(bits & STATE_DEPTHTEST_DISABLE));
}

// Replaces one matrix of the current level and renews the product. The early return for an equal
// matrix relies on the product already matching the level's two matrices.
void LoadMatrix(Mat4 glMatrices_t::*which, const Mat4& matrix) {
    glMatrices_t& level = glState.matrixStack[glState.stackIndex];
    if (MatrixCompare(level.*which, matrix))
        return;
    level.*which = matrix;
    level.modelViewProjectionMatrix = level.projectionMatrix * level.modelViewMatrix;
}

void UnbindEverything() {
    GL_BindNullProgram();

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glState.currentVBO = nullptr;
    glState.currentIBO = nullptr;

    GL_fboShim.BindFramebuffer(GL_FRAMEBUFFER, 0);
    GL_fboShim.BindRenderbuffer(GL_RENDERBUFFER, 0);
    glState.currentFBO = nullptr;
}

} // namespace

void GL_SetDefaultState() {
    GLimp_LogComment("--- GL_SetDefaultState ---\n");

    // A fresh cache says FRONT_SIDED, which this matches. The call below then sees a change and
    // really switches culling off.
    glCullFace(GL_FRONT);
    GL_Cull(cullType_t::TWO_SIDED, 0);

    glState.stateBits = STATE_DEPTHMASK_TRUE | STATE_DEPTHTEST_DISABLE;
    glState.stateBitsMask = 0;
    // Goes round GL_State, which would skip bits that agree with the old word. Here every field
    // counts as changed, and the empty blend field turns blending off.
    ApplyStateBits(glState.stateBits, ~0u);
    glEnable(GL_SCISSOR_TEST);

    glState.boundTextures.resize(glConfig2.maxTextureUnits);
    UnbindEverything();
    glVertexAttrib4f(ATTR_INDEX_COLOR, 1, 1, 1, 1);
    GL_EnableVertexAttribs(ATTR_POSITION);

    GL_ClearColor({0, 0, 0, 1});
    GL_ClearDepth(1);
    GL_ClearStencil(0);
    GL_DrawBuffer(GL_BACK);
    // glClear obeys the color and depth write masks, so it has to follow the state word above,
    // which opens them.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    glState.stackIndex = 0;
    glState.matrixStack = {};
    GL_CheckErrors();
}

// The XOR marks the bits that differ, and the mask removes the protected ones. Going from
// STATE_DEFAULT to the same word plus STATE_SRCBLEND_ONE and STATE_DSTBLEND_ONE gives 0x402, so
// only the blend is touched.
void GL_State(uint32_t stateBits) {
    const uint32_t changed = (stateBits ^ glState.stateBits) & ~glState.stateBitsMask;
    if (changed == 0)
        return;
    ApplyStateBits(stateBits, changed);
    // Flips just the applied bits, so protected ones keep their old value. It comes last, because
    // ApplyStateBits may drop and the word must then stay as it was.
    glState.stateBits ^= changed;
}

void GL_Cull(cullType_t cullType, int mirrorLevel) {
    // Levels 0 and 2 give GL_CCW, 1 and 3 give GL_CW. This precedes the early return below, since
    // the winding can change while the culled side stays.
    if (Update(glState.frontFace, mirrorLevel & 1 ? GL_CW : GL_CCW))
        glFrontFace(glState.frontFace);

    const bool wasCulling = glState.faceCulling != cullType_t::TWO_SIDED;
    if (!Update(glState.faceCulling, cullType))
        return;

    const bool culling = cullType != cullType_t::TWO_SIDED;
    if (culling != wasCulling)
        SetEnabled(GL_CULL_FACE, culling);
    // Seen from its front, a surface winds clockwise, which is GL's back face while GL_CCW is set.
    // FRONT_SIDED therefore culls GL_FRONT.
    if (culling)
        glCullFace(cullType == cullType_t::BACK_SIDED ? GL_BACK : GL_FRONT);
}

void GL_ClearColor(const Vec4& color) {
    if (Update(glState.clearColor, color))
        glClearColor(color.x, color.y, color.z, color.w);
}

void GL_ClearDepth(double depth) {
    if (Update(glState.clearDepth, depth))
        glClearDepth(depth);
}

void GL_ClearStencil(int value) {
    if (Update(glState.clearStencil, value))
        glClearStencil(value);
}

void GL_DrawBuffer(GLenum buffer) {
    if (Update(glState.drawBuffer, buffer))
        glDrawBuffer(buffer);
}

void GL_PolygonOffset(float factor, float units) {
    if (factor != glState.polygonOffsetFactor || units != glState.polygonOffsetUnits) {
        glState.polygonOffsetFactor = factor;
        glState.polygonOffsetUnits = units;
        glPolygonOffset(factor, units);
    }
}

void GL_Scissor(int x, int y, int width, int height) {
    if (Update(glState.scissor, {x, y, width, height}))
        glScissor(x, y, width, height);
}

void GL_Viewport(int x, int y, int width, int height) {
    if (Update(glState.viewport, {x, y, width, height}))
        glViewport(x, y, width, height);
}

void GL_SelectTexture(int unit) {
    if (unit == glState.currentTMU)
        return;
    if (unit < 0 || unit >= glConfig2.maxTextureUnits)
        Sys::Drop("GL_SelectTexture: unit = %i", unit);

    glActiveTexture(GL_TEXTURE0 + unit);
    GLimp_LogComment("glActiveTexture( GL_TEXTURE%i )\n", unit);
    glState.currentTMU = unit;
}

bool GL_BindTexture(GLenum target, GLuint texture) {
    // Programs then sample through handles, and binding only serves uploads and reads.
    if (glConfig2.bindlessTexturesInUse)
        GL_SelectTexture(0);

    // One name is cached per unit, whatever the target. That is enough to recognize a repeated
    // bind, since a GL texture keeps the target of its first bind.
    if (!Update(glState.boundTextures[glState.currentTMU], texture))
        return false;
    glBindTexture(target, texture);
    return true;
}

void GL_UnbindTexture(GLenum target) {
    GLimp_LogComment("--- GL_Unbind() ---\n");
    glState.boundTextures[glState.currentTMU] = 0;
    glBindTexture(target, 0);
}

void GL_BindProgram(GLuint program) {
    if (Update(glState.currentProgram, program))
        glUseProgram(program);
}

void GL_BindNullProgram() {
    GLimp_LogComment("--- GL_BindNullProgram ---\n");
    GL_BindProgram(0);
}

// Touches only the arrays whose bit differs. With 0011 enabled and 0110 wanted, the difference is
// 0101: array 0 is disabled, array 2 enabled, and array 1 left alone.
void GL_EnableVertexAttribs(uint32_t attribBits) {
    const uint32_t changed = attribBits ^ glState.vertexAttribsState;
    for (uint32_t index = 0; index < ATTR_INDEX_COUNT; index++) {
        const uint32_t bit = 1u << index;
        if (changed & bit & attribBits) {
            GLimp_LogComment("glEnableVertexAttribArray( %s )\n", attributeNames[index]);
            glEnableVertexAttribArray(index);
        } else if (changed & bit) {
            GLimp_LogComment("glDisableVertexAttribArray( %s )\n", attributeNames[index]);
            glDisableVertexAttribArray(index);
        }
    }
    glState.vertexAttribsState = attribBits;
}

void GL_PushMatrix() {
    // Levels run from 0 to 4, so four pushes fit above the base. The check precedes the copy,
    // which would otherwise write past the array.
    if (glState.stackIndex + 1 == MAX_GLSTACK)
        Sys::Drop("GL_PushMatrix: stack overflow = %i", glState.stackIndex);

    // The whole level, so that its product is right even if the next load changes nothing.
    glState.matrixStack[glState.stackIndex + 1] = glState.matrixStack[glState.stackIndex];
    glState.stackIndex++;
}

void GL_PopMatrix() {
    if (glState.stackIndex == 0)
        Sys::Drop("GL_PushMatrix: stack underflow");
    glState.stackIndex--;
}

void GL_LoadModelViewMatrix(const Mat4& matrix) {
    LoadMatrix(&glMatrices_t::modelViewMatrix, matrix);
}

void GL_LoadProjectionMatrix(const Mat4& matrix) {
    LoadMatrix(&glMatrices_t::projectionMatrix, matrix);
}

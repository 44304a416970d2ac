#pragma once

#include <array>
#include <vector>

#include "common/math.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/state_bits.h"

struct FBO_t;
struct IBO_t;
struct VBO_t;

constexpr int MAX_GLSTACK = 5;

/// One level of the matrix stack.
struct glMatrices_t {
    Mat4 modelViewMatrix{1};
    Mat4 projectionMatrix{1};
    Mat4 modelViewProjectionMatrix{1}; ///< Kept equal to projectionMatrix * modelViewMatrix.
};

/// A copy of the GL state, so that setting what is already set costs no GL call. It belongs to the thread that
/// holds the context. Code that changes any of this state behind the functions below must update the copy.
struct glState_t {
    GLenum blendSrc = GL_ONE;
    GLenum blendDst = GL_ZERO;
    Vec4 clearColor{0};
    double clearDepth = 0;
    int clearStencil = 0;
    std::array<bool, 4> colorMask{};
    GLenum depthFunc = 0;
    bool depthMask = false;
    GLenum drawBuffer = 0;
    GLenum frontFace = 0;
    GLenum polygonMode = 0;
    std::array<int, 4> scissor{-1, -1, -1, -1}; ///< x, y, width, height.
    std::array<int, 4> viewport{-1, -1, -1, -1};
    float polygonOffsetFactor = 0;
    float polygonOffsetUnits = 0;
    cullType_t faceCulling = cullType_t::FRONT_SIDED;

    uint32_t stateBits = 0;
    uint32_t stateBitsMask = 0; ///< The bits that GL_State must leave as they are.

    int currentTMU = 0;
    std::vector<GLuint> boundTextures; ///< By texture unit.
    GLuint currentProgram = 0;
    FBO_t* currentFBO = nullptr; ///< Null for the window.
    VBO_t* currentVBO = nullptr;
    IBO_t* currentIBO = nullptr;
    uint32_t vertexAttribsState = 0;      ///< The attribute arrays that are enabled.
    uint32_t vertexAttribPointersSet = 0; ///< Those that point into the bound vertex buffer.

    // The key frames to draw from the bound vertex buffer. Binding another resets them.
    float vertexAttribsInterpolation = -1; ///< The share of the old frame; negative without vertex animation.
    int vertexAttribsOldFrame = 0;
    int vertexAttribsNewFrame = 0;

    int stackIndex = 0;
    std::array<glMatrices_t, MAX_GLSTACK> matrixStack;

    Vec2 tileStep{0}; ///< The size of a light tile as a fraction of the window.

    const Mat4& ModelViewMatrix() const { return matrixStack[stackIndex].modelViewMatrix; }
    const Mat4& ProjectionMatrix() const { return matrixStack[stackIndex].projectionMatrix; }
    const Mat4& ModelViewProjectionMatrix() const { return matrixStack[stackIndex].modelViewProjectionMatrix; }
};

extern glState_t glState;

/// Puts GL and the cache into the state that every renderer start begins from, and clears the window.
void GL_SetDefaultState();

/// Applies a word of STATE_ bits, except for those in glState.stateBitsMask. Drops on an invalid blend field.
void GL_State(uint32_t stateBits);

/// Sets the culled side. Each level of mirroring reverses the winding.
void GL_Cull(cullType_t cullType, int mirrorLevel);

void GL_ClearColor(const Vec4& color);
void GL_ClearDepth(double depth);
void GL_ClearStencil(int value);
void GL_DrawBuffer(GLenum buffer);
void GL_PolygonOffset(float factor, float units);
void GL_Scissor(int x, int y, int width, int height);
void GL_Viewport(int x, int y, int width, int height);

/// Makes a texture unit current. Drops when the driver has no such unit.
void GL_SelectTexture(int unit);

/// Binds a texture to the current unit (with bindless textures: to unit 0). False when it was bound already.
bool GL_BindTexture(GLenum target, GLuint texture);

void GL_UnbindTexture(GLenum target);

void GL_BindProgram(GLuint program);
void GL_BindNullProgram();

/// Enables exactly the attribute arrays of the given ATTR_ bits.
void GL_EnableVertexAttribs(uint32_t attribBits);

/// Enters a level that starts as a copy of the current one. Drops on overflow.
void GL_PushMatrix();

/// Drops on underflow.
void GL_PopMatrix();

void GL_LoadModelViewMatrix(const Mat4& matrix);
void GL_LoadProjectionMatrix(const Mat4& matrix);

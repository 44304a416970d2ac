/*
 * Draws debug primitives through the shared tess arrays, one open batch at a time. Beginning a
 * batch maps the buffers and sets the state up, each vertex adds its own indexes, and ending it
 * uploads, draws and clears. The file's `batch` carries mode and size between the calls, so that a
 * full batch can be restarted unchanged.
 */
#include "engine/renderer/backend/debug_draw.h"

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/framebuffer.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/material/material.h"

namespace {

constexpr AttributeBits DEBUG_ATTRIBUTES = ATTR_POSITION | ATTR_TEXCOORD | ATTR_COLOR;
constexpr uint32_t BLENDED = STATE_SRCBLEND_SRC_ALPHA | STATE_DSTBLEND_ONE_MINUS_SRC_ALPHA;

/// How a mode is drawn. Quads go as two triangles each, since core profiles have no GL_QUADS.
struct DebugPrimitive {
    GLenum primitive;
    uint32_t maxDebugVerts; ///< A whole number of primitives, below the batch's room.
};

// Indexed by the value of debugDrawMode_t, so the rows must keep that order. The last row counts
// four vertices to a quad: 9996 is 2499 quads, or 14994 indexes.
constexpr DebugPrimitive PRIMITIVES[] = {
    {GL_POINTS, 9999},
    {GL_LINES, 9998},
    {GL_TRIANGLES, 9999},
    {GL_TRIANGLES, 9996},
};

struct DebugBatch {
    debugDrawMode_t currentDebugDrawMode;
    float currentDebugSize;
    bool open;
};

DebugBatch batch;

const DebugPrimitive& Primitive() {
    return PRIMITIVES[static_cast<int>(batch.currentDebugDrawMode)];
}

// The matrix is loaded before the plain program is bound, since the program takes the matrices
// current at that time.
void SetUpDrawing() {
    R_BindFBO(RB_SceneFramebuffer());
    SetViewportAndScissor();
    backEnd.orientation = backEnd.viewParms.world;
    GL_LoadModelViewMatrix(backEnd.orientation.modelViewMatrix);
    RB_BindPlainProgram(trImages.whiteImage, std::nullopt);
    GL_State(BLENDED);
    GL_Cull(cullType_t::FRONT_SIDED);
}

} // namespace

void DebugDrawBegin(debugDrawMode_t mode, float size) {
    if (batch.open)
        DebugDrawEnd();
    Tess_MapVBOs(false);

    batch = {mode, size, true};
    // The size comes from the game, and GL refuses one that is not positive.
    const float pixels = size > 0 ? size : 1;
    if (mode == debugDrawMode_t::POINTS)
        glPointSize(pixels);
    else if (mode == debugDrawMode_t::LINES)
        glLineWidth(pixels);
    SetUpDrawing();
    GL_CheckErrors();
}

void DebugDrawVertex(Vec3 position, std::array<uint8_t, 4> color, Vec2 texCoords) {
    // Tested before the vertex is added, when the limit can only fall between two primitives.
    // DebugDrawEnd leaves mode and size in `batch`, so they can be passed on.
    if (tess.numVertexes >= Primitive().maxDebugVerts) {
        DebugDrawEnd();
        DebugDrawBegin(batch.currentDebugDrawMode, batch.currentDebugSize);
    }
    Tess_AddVertex({position, color, QTANGENT_IDENTITY, Vec4(texCoords, 0, 0)});
    if (batch.currentDebugDrawMode != debugDrawMode_t::QUADS) {
        // A quad gets its indexes with its fourth vertex: vertices 4 to 7 give 4, 5, 6 and 4, 6,
        // 7. A quad left incomplete has no indexes and is not drawn.
        tess.indexArray[tess.numIndexes++] = tess.numVertexes - 1;
    } else if (tess.numVertexes % 4 == 0) {
        for (const uint32_t corner : {0, 1, 2, 0, 2, 3})
            tess.indexArray[tess.numIndexes++] = tess.numVertexes - 4 + corner;
    }
}

void DebugDrawEnd() {
    if (!batch.open)
        return;
    batch.open = false;
    Tess_UpdateVBOs();
    GL_VertexAttribsState(DEBUG_ATTRIBUTES);
    Tess_DrawElements(Primitive().primitive);
    GL_CheckErrors();
    // The limit and the quad corners are both counted from tess.numVertexes, so the next batch has
    // to start from zero.
    Tess_Clear();
}

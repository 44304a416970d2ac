/*
 * Keeps one global batch, which holds either triangles written to the arrays or ranges of the
 * bound static buffers, and decides when it is drawn. Tess_Begin picks the iterator that does the
 * drawing and Tess_End calls it. Tess_CheckOverflow and Tess_SurfaceVBO can flush in the middle of
 * a run of surfaces through Tess_Restart, which replays the saved arguments of Tess_Begin. Array
 * pointers and counts read before such a call are therefore stale after it.
 */
#include "engine/renderer/backend/tess.h"

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/batch_overlay.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/stage_sky.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/tr.h"

tessBatch_t tess;

namespace {

std::string_view NameOf(const shader_t* material) {
    return material ? material->name : std::string_view();
}

// A limit of 0 turns this off. With a limit of 3, a material of sort 5 is hidden and one of sort 3
// is still drawn.
bool HiddenByDebugSort() {
    const float limit = r_debugSort.Get();
    return limit != 0 && tess.surfaceShader && limit < tess.surfaceShader->sort;
}

// The sums are made in 64 bits so that a huge request cannot wrap around and seem to fit. The
// comparison is strict, so a batch stays at least one below each maximum.
bool Fits(uint64_t vertexes, uint64_t indexes) {
    return tess.numVertexes + vertexes < SHADER_MAX_VERTEXES && tess.numIndexes + indexes < SHADER_MAX_INDEXES;
}

/// Grows the last range instead of adding one, if the two meet.
bool JoinLastRange(uint32_t firstIndex, int numIndexes) {
    if (tess.multiDrawPrimitives == 0)
        return false;

    uint32_t& lastFirst = tess.multiDrawFirstIndexes[tess.multiDrawPrimitives - 1];
    int32_t& lastCount = tess.multiDrawIndexCounts[tess.multiDrawPrimitives - 1];
    // The new range may follow the last or precede it. If the last is 12 indexes from 30, a range
    // from 42 joins behind it, and 6 indexes from 24 join in front and move its start to 24.
    if (firstIndex != lastFirst + lastCount && firstIndex + numIndexes != lastFirst)
        return false;
    lastFirst = std::min(lastFirst, firstIndex);
    lastCount += numIndexes;
    return true;
}

} // namespace

void Tess_Begin(StageIterator stageIteratorFunc, const shader_t* surfaceShader, const shader_t* lightShader,
                bool skipTangents, int lightmapNum, int fogNum, bool worldSurface) {
    if (tess.numVertexes != 0 || tess.numIndexes != 0 || tess.multiDrawPrimitives != 0) {
        Log::Warn("Tess_Begin: unflushed data: numVertexes=%d numIndexes=%d multiDrawPrimitives=%d", tess.numVertexes,
                  tess.numIndexes, tess.multiDrawPrimitives);
    }
    tess.numVertexes = tess.numIndexes = 0;
    tess.multiDrawPrimitives = 0;

    // Saved before the remapping and the sky's iterator are applied, so that Tess_Restart passes
    // on what was asked for and both are worked out afresh.
    tess.requestedIterator = stageIteratorFunc;
    tess.requestedShader = surfaceShader;
    tess.lightShader = lightShader;
    tess.skipTangents = skipTangents;
    tess.lightmapNum = static_cast<int16_t>(lightmapNum);
    tess.fogNum = static_cast<int16_t>(fogNum);
    tess.worldSurface = worldSurface;
    tess.twoSided = false;

    if (surfaceShader)
        surfaceShader = &surfaceShader->Drawn();
    tess.surfaceShader = surfaceShader;
    tess.stages = surfaceShader ? surfaceShader->stages : std::span<const shaderStage_t>();
    // A sky is drawn around the eye, whatever its surfaces are and whichever pass asks for them.
    tess.stageIteratorFunc = surfaceShader && surfaceShader->isSky ? Tess_StageIteratorSky : stageIteratorFunc;

    // The autosprite deforms read the batch back, and a batch that is never drawn is only read, sky or not.
    Tess_MapVBOs((surfaceShader && surfaceShader->autoSpriteMode != 0) || stageIteratorFunc == Tess_StageIteratorDummy);
    if (!tess.stageIteratorFunc)
        Sys::Error("tess.stageIteratorFunc == NULL");

    GLimp_LogComment(
        "--- Tess_Begin( surfaceShader = %s, lightShader = %s, skipTangents = %i, lightmapNum = %i, fogNum = %i) ---\n",
        NameOf(surfaceShader), NameOf(lightShader), skipTangents, lightmapNum, fogNum);
}

void Tess_End() {
    // Returns without clearing, so vertices without indexes stay in the batch. While
    // tr.materialSystemSky is set, even an empty batch goes on to its iterator.
    if ((tess.numIndexes == 0 || tess.numVertexes == 0) && tess.multiDrawPrimitives == 0 && !tr.materialSystemSky)
        return;

    if (!HiddenByDebugSort()) {
        backEnd.pc.batches++;
        GL_CheckErrors();
        tess.stageIteratorFunc();
        Tess_DrawOverlay();
    }
    // A hidden batch is emptied as well, or its surfaces would still be there at the next
    // Tess_Begin.
    Tess_Clear();
    GLimp_LogComment("--- Tess_End ---\n");
    GL_CheckErrors();
}

void Tess_Restart() {
    // Tess_Begin resets this flag, which is not among its arguments, so it is carried across by
    // hand.
    const bool twoSided = tess.twoSided;
    Tess_End();
    Tess_Begin(tess.requestedIterator, tess.requestedShader, tess.lightShader, tess.skipTangents, tess.lightmapNum,
               tess.fogNum, tess.worldSurface);
    tess.twoSided = twoSided;
}

void Tess_CheckOverflow(uint32_t vertexes, uint32_t indexes) {
    // Pending ranges are drawn while their own buffers are bound. Binding the streaming buffers
    // then marks the batch as one that is written to the arrays.
    if (Tess_UsesStaticBuffers()) {
        Tess_Restart();
        R_BindVBO(tess.vbo);
        R_BindIBO(tess.ibo);
    }
    if (Fits(vertexes, indexes))
        return;

    GLimp_LogComment("--- Tess_CheckOverflow(%i + %i vertices, %i + %i triangles ) ---\n", tess.numVertexes, vertexes,
                     tess.numIndexes / 3, indexes);
    // What was gathered is drawn first. The batch is then empty, so only a request too large by
    // itself is dropped, and one of exactly the maximum already is.
    Tess_Restart();
    if (vertexes >= SHADER_MAX_VERTEXES)
        Sys::Drop("Tess_CheckOverflow: verts > max (%d > %d)", vertexes, SHADER_MAX_VERTEXES);
    if (indexes >= SHADER_MAX_INDEXES)
        Sys::Drop("Tess_CheckOverflow: indexes > max (%d > %d)", indexes, SHADER_MAX_INDEXES);
}

bool Tess_SurfaceVBO(VBO_t* vbo, IBO_t* ibo, int numIndexes, int firstIndex) {
    if (!vbo || !ibo)
        return false;

    // Ranges are offsets into the bound buffers, so the old ones must be drawn before others are
    // bound. A full list also forces a restart, which keeps the write below inside the arrays.
    if (glState.currentVBO != vbo || glState.currentIBO != ibo ||
        tess.multiDrawPrimitives == MAX_MULTIDRAW_PRIMITIVES) {
        Tess_Restart();
        R_BindVBO(vbo);
        R_BindIBO(ibo);
    }
    if (!JoinLastRange(firstIndex, numIndexes)) {
        tess.multiDrawFirstIndexes[tess.multiDrawPrimitives] = firstIndex;
        tess.multiDrawIndexCounts[tess.multiDrawPrimitives] = numIndexes;
        tess.multiDrawPrimitives++;
    }
    return true;
}

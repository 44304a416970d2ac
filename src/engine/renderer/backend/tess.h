#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "abi/ref_skeleton.h"
#include "common/color.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/surface.h"
#include "engine/renderer/gl/vertex_attributes.h"
#include "engine/renderer/material/stage.h"

// The tesselator gathers surfaces that are drawn alike into one batch: Tess_Begin, then Tess_CheckOverflow and a
// write for each surface, then Tess_End. All of it belongs to the thread that executes the command list.

struct drawSurf_t;
struct IBO_t;
struct shader_t;
struct VBO_t;

inline constexpr int MAX_MULTIDRAW_PRIMITIVES = 1000;

/// As the GPU reads it.
struct tessVertex_t {
    Vec3 position;
    std::array<uint8_t, 4> color;
    qtangent_t qtangent;
    Vec4 texCoords; ///< s and t of the texture, then of the light map.
};
static_assert(sizeof(tessVertex_t) == 40 && offsetof(tessVertex_t, color) == 12);
static_assert(offsetof(tessVertex_t, qtangent) == 16 && offsetof(tessVertex_t, texCoords) == 24);

/// Draws the batch.
using StageIterator = void (*)();

struct tessBatch_t {
    /// Where the batch is written; null outside one. Unless they were mapped with `forceCPU`, never read them.
    tessVertex_t* vertexArray;
    uint32_t* indexArray;
    uint32_t numVertexes;
    uint32_t numIndexes;

    // The arguments of Tess_Begin.
    StageIterator requestedIterator;
    const shader_t* requestedShader;
    const shader_t* lightShader;
    bool skipTangents;
    int16_t lightmapNum;
    int16_t fogNum;
    bool worldSurface;

    const shader_t* surfaceShader;   ///< The requested one, or what that is remapped to.
    StageIterator stageIteratorFunc; ///< The requested one, or the sky's if `surfaceShader` is a sky.
    std::span<const shaderStage_t> stages;
    bool twoSided; ///< Whatever the material says.
    const drawSurf_t* drawSurface;

    // Of the stage being drawn.
    Vec4 stageColor;
    std::array<Mat4, NUM_BUNDLES> bundleTexMatrices;

    /// Ranges of the bound static buffers, which are drawn in place of the arrays.
    int multiDrawPrimitives;
    std::array<uint32_t, MAX_MULTIDRAW_PRIMITIVES> multiDrawFirstIndexes;
    std::array<int32_t, MAX_MULTIDRAW_PRIMITIVES> multiDrawIndexCounts;

    bool vertexAnimation; ///< The GPU blends the two key frames that glState names.
    bool vertexSkinning;  ///< The GPU applies the bones.
    int boneCount;
    std::array<transform_t, MAX_BONES> boneTransforms;

    // The streaming buffers, and where in them the batch lies once it is uploaded.
    VBO_t* vbo;
    IBO_t* ibo;
    uint32_t drawFirstVertex;
    uint32_t drawFirstIndex;
};

extern tessBatch_t tess;

/// Begins a batch, and discards with a warning one that was not ended. Either material may be null.
void Tess_Begin(StageIterator stageIteratorFunc, const shader_t* surfaceShader, const shader_t* lightShader,
                bool skipTangents, int lightmapNum, int fogNum, bool worldSurface);

/// Draws the batch and empties it. One without triangles is left as it is.
void Tess_End();

/// Ends the batch and begins another like it.
void Tess_Restart();

/// Empties and unmaps the batch without drawing it.
void Tess_Clear();

/// Makes room in the arrays for so many more, by drawing the batch if need be. Drops if no batch has that much.
void Tess_CheckOverflow(uint32_t vertexes, uint32_t indexes);

/// Appends indexes that count from the next vertex, so they go in before their vertices. There must be room.
template <typename Indexes>
void Tess_AddIndexes(const Indexes& indexes) {
    const uint32_t base = tess.numVertexes;
    uint32_t* next = tess.indexArray + tess.numIndexes;
    for (const uint32_t index : indexes)
        *next++ = base + index;
    tess.numIndexes += std::size(indexes);
}

/// There must be room.
inline void Tess_AddVertex(const tessVertex_t& vertex) {
    tess.vertexArray[tess.numVertexes++] = vertex;
}

inline std::array<uint8_t, 4> Tess_PackColor(Color::Color32Bit color) {
    return {color.red, color.green, color.blue, color.alpha};
}

/// Adds a range of static buffers to the batch, joined to the last if they meet. False if either buffer is null.
bool Tess_SurfaceVBO(VBO_t* vbo, IBO_t* ibo, int numIndexes, int firstIndex);

/// Points the arrays at memory for a batch. With `forceCPU` it is ordinary memory, always the same, and needs no GL.
void Tess_MapVBOs(bool forceCPU);

/// The ordinary memory that Tess_MapVBOs(true) points the arrays at.
std::span<const tessVertex_t> Tess_CPUVertexArray();
std::span<const uint32_t> Tess_CPUIndexArray();

/// Hands the arrays to the GPU, wherever they lie, and binds the streaming buffers. The arrays are null afterwards.
void Tess_UpdateVBOs();

/// Whether the batch is drawn from the bound static buffers, and so needs no Tess_UpdateVBOs.
bool Tess_UsesStaticBuffers();

/// Enables exactly these attributes, and the bone factors of a skinned batch, and points them into the bound buffer.
void GL_VertexAttribsState(AttributeBits attribBits);

/// The draw call, with whatever program and state are set. Ranges of static buffers are always triangles.
void Tess_DrawElements(GLenum primitive = GL_TRIANGLES);

/// Zeroes `tess` and creates the streaming buffers.
void Tess_Init();

/// Comes before the buffers are deleted.
void Tess_Shutdown();

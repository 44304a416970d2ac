// How a batch reaches the GPU.

#include <optional>

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/gl/stream_buffer.h"

namespace {

constexpr uint32_t STREAM_BYTES = 4 << 20;
// The attributes that read the older key frame while two frames are blended.
constexpr AttributeBits SECOND_FRAME_ATTRIBUTES = ATTR_POSITION2 | ATTR_QTANGENT2;

// Describes tessVertex_t to GL and must change along with it. Normalized attributes reach the
// program as fractions: a colour byte of 255 arrives as 1.0.
constexpr VertexLayout TESS_LAYOUT = [] {
    constexpr uint32_t STRIDE = sizeof(tessVertex_t);
    VertexLayout layout{.attribs = {}, .attribBits = ATTR_POSITION | ATTR_TEXCOORD | ATTR_QTANGENT | ATTR_COLOR};
    layout.attribs[ATTR_INDEX_POSITION] = {3, GL_FLOAT, false, STRIDE, offsetof(tessVertex_t, position)};
    layout.attribs[ATTR_INDEX_TEXCOORD] = {4, GL_FLOAT, false, STRIDE, offsetof(tessVertex_t, texCoords)};
    layout.attribs[ATTR_INDEX_QTANGENT] = {4, GL_SHORT, true, STRIDE, offsetof(tessVertex_t, qtangent)};
    layout.attribs[ATTR_INDEX_COLOR] = {4, GL_UNSIGNED_BYTE, true, STRIDE, offsetof(tessVertex_t, color)};
    return layout;
}();

// Serves batches that are read back on the CPU, and also stands in when a stream cannot be mapped.
alignas(64) tessVertex_t cpuVertexArray[SHADER_MAX_VERTEXES];
alignas(64) uint32_t cpuIndexArray[SHADER_MAX_INDEXES];

// Empty outside the span from Tess_Init to Tess_Shutdown. Tess_Clear, and Tess_MapVBOs without
// forceCPU, use them unchecked and so belong inside it.
std::optional<StreamBuffer> vertexRing;
std::optional<StreamBuffer> indexRing;

void BindStreams() {
    R_BindVBO(tess.vbo);
    R_BindIBO(tess.ibo);
}

template <typename T>
T* MapOr(StreamBuffer& stream, T* fallback) {
    void* room = stream.Map();
    return room ? static_cast<T*>(room) : fallback;
}

void PointAttribute(const VBO_t& vbo, uint32_t index) {
    GLimp_LogComment("glVertexAttribPointer( %s )\n", attributeNames[index]);
    const vboAttributeLayout_t& layout = vbo.attribs[index];
    // Only a blend factor above 0 needs the older frame; at 0 the second set of attributes reads
    // the new one too.
    const bool old = glState.vertexAttribsInterpolation > 0 && (SECOND_FRAME_ATTRIBUTES >> index & 1);
    const size_t frame = old ? glState.vertexAttribsOldFrame : glState.vertexAttribsNewFrame;
    // Only the streaming buffer holds a batch at an offset. For one that starts at vertex 100,
    // texCoords in frame 0 lie at 24 + 100 * 40 = 4024 bytes.
    const size_t firstVertex = &vbo == tess.vbo ? tess.drawFirstVertex : 0;
    glVertexAttribPointer(index, layout.components, layout.type, layout.normalized, layout.stride,
                          BufferOffset(layout.offset + frame * layout.frameStep + firstVertex * layout.stride));
}

/// Returns those of the attributes that the bound buffer has.
AttributeBits GL_VertexAttribPointers(AttributeBits attribBits) {
    if (!glState.currentVBO)
        Sys::Error("GL_VertexAttribPointers: no VBO bound");
    const VBO_t& vbo = *glState.currentVBO;
    GLimp_LogComment("--- GL_VertexAttribPointers( %s ) ---\n", vbo.name);

    const bool animated = glState.vertexAttribsInterpolation >= 0;
    // An animated buffer has its pointers set each time, since the frames in their offsets may
    // have changed. Otherwise only those not yet set are renewed.
    const AttributeBits wanted = animated ? attribBits : attribBits & ~glState.vertexAttribPointersSet;
    for (uint32_t index = 0; index < ATTR_INDEX_COUNT; index++) {
        if (!(wanted >> index & 1))
            continue;
        if (vbo.attribBits >> index & 1)
            PointAttribute(vbo, index);
        else
            Log::Warn("GL_VertexAttribPointers: %s does not have %s", vbo.name, attributeNames[index]);
    }
    // Attributes that the buffer lacks are marked too, so without animation their warning is not
    // repeated while the marks last. The result leaves them out, which keeps the caller from
    // enabling an array that has no pointer.
    glState.vertexAttribPointersSet |= attribBits;
    return attribBits & vbo.attribBits;
}

void DrawRanges() {
    const void* multiDrawIndexOffsets[MAX_MULTIDRAW_PRIMITIVES];
    int indexes = 0;
    for (int i = 0; i < tess.multiDrawPrimitives; i++) {
        // GL takes byte offsets here: a range from index 30 starts at byte 120.
        multiDrawIndexOffsets[i] = BufferOffset(tess.multiDrawFirstIndexes[i] * sizeof(uint32_t));
        indexes += tess.multiDrawIndexCounts[i];
    }
    glMultiDrawElements(GL_TRIANGLES, tess.multiDrawIndexCounts.data(), GL_UNSIGNED_INT, multiDrawIndexOffsets,
                        tess.multiDrawPrimitives);

    backEnd.pc.multiDrawElements++;
    backEnd.pc.multiDrawPrimitives += tess.multiDrawPrimitives;
    backEnd.pc.vboVertexes += tess.numVertexes;
    backEnd.pc.multiVboIndexes += indexes;
    backEnd.pc.indexes += indexes;
}

void DrawTriangles(GLenum primitive) {
    if (glState.currentVBO && glState.currentIBO) {
        // The place of the indexes goes into the draw call, while that of the vertices is already
        // in the attribute pointers. The indexes can therefore count from 0 within the batch.
        const size_t firstIndex = glState.currentIBO == tess.ibo ? tess.drawFirstIndex : 0;
        glDrawRangeElements(primitive, 0, tess.numVertexes - 1, tess.numIndexes, GL_UNSIGNED_INT,
                            BufferOffset(firstIndex * sizeof(uint32_t)));
        backEnd.pc.vboVertexes += tess.numVertexes;
        backEnd.pc.vboIndexes += tess.numIndexes;
    } else {
        glDrawElements(primitive, tess.numIndexes, GL_UNSIGNED_INT, tess.indexArray);
    }
    backEnd.pc.drawElements++;
    backEnd.pc.vertexes += tess.numVertexes;
    backEnd.pc.indexes += tess.numIndexes;
}

} // namespace

void Tess_Init() {
    // The UPLOAD method needs room for a single batch. The others get 4 MiB for each stream, which
    // is 104857 vertices of 40 bytes or 1048576 indexes, so that successive batches can lie side
    // by side.
    const bool oneBatch = StreamBuffer::BestMethod() == StreamBuffer::Method::UPLOAD;
    const uint32_t vertexes = oneBatch ? SHADER_MAX_VERTEXES : STREAM_BYTES / sizeof(tessVertex_t);
    const uint32_t indexes = oneBatch ? SHADER_MAX_INDEXES : STREAM_BYTES / sizeof(uint32_t);

    // Zeroing comes first, as it would wipe the buffer pointers stored below.
    tess = {};
    tess.vbo = R_CreateDynamicVBO("tessVertexArray_VBO", vertexes, TESS_LAYOUT);
    vertexRing.emplace(GL_ARRAY_BUFFER, sizeof(tessVertex_t), SHADER_MAX_VERTEXES, vertexes);
    tess.ibo = R_CreateDynamicIBO("tessVertexArray_IBO", indexes);
    indexRing.emplace(GL_ELEMENT_ARRAY_BUFFER, sizeof(uint32_t), SHADER_MAX_INDEXES, indexes);
    R_BindNullVBO();
    R_BindNullIBO();
}

void Tess_Shutdown() {
    vertexRing.reset();
    indexRing.reset();
    tess = {};
}

void Tess_MapVBOs(bool forceCPU) {
    // Returns before the streams are touched, which is why this path works without GL.
    if (forceCPU) {
        tess.vertexArray = cpuVertexArray;
        tess.indexArray = cpuIndexArray;
        return;
    }
    // Where mapping needs no binding, static buffers stay bound from one batch to the next.
    if (vertexRing->MapNeedsBinding() || indexRing->MapNeedsBinding())
        BindStreams();
    // An array that is still set is kept, so a batch begun over an unfinished one goes on in the
    // same memory.
    if (!tess.vertexArray)
        tess.vertexArray = MapOr(*vertexRing, cpuVertexArray);
    if (!tess.indexArray)
        tess.indexArray = MapOr(*indexRing, cpuIndexArray);
}

std::span<const tessVertex_t> Tess_CPUVertexArray() {
    return cpuVertexArray;
}

std::span<const uint32_t> Tess_CPUIndexArray() {
    return cpuIndexArray;
}

void Tess_UpdateVBOs() {
    GLimp_LogComment("--- Tess_UpdateVBOs( ) ---\n");
    GL_CheckErrors();
    BindStreams();

    if (tess.vertexArray && tess.numVertexes > 0 && tess.numVertexes <= SHADER_MAX_VERTEXES) {
        GLimp_LogComment("glBufferSubData( vbo = '%s', numVertexes = %i )\n", tess.vbo->name, tess.numVertexes);
        // The pointer is nulled as the memory is handed over, so nothing can be written through it
        // afterwards.
        const uint32_t first = vertexRing->Commit(std::exchange(tess.vertexArray, nullptr), tess.numVertexes);
        // The attribute pointers include the first vertex, so they are out of date once the batch
        // lies elsewhere: a move from vertex 0 to 100 shifts each by 4000 bytes. Clearing the
        // marks makes GL_VertexAttribPointers set them again.
        if (std::exchange(tess.drawFirstVertex, first) != first)
            glState.vertexAttribPointersSet = 0;
    }
    if (tess.indexArray && tess.numIndexes > 0 && tess.numIndexes <= SHADER_MAX_INDEXES)
        tess.drawFirstIndex = indexRing->Commit(std::exchange(tess.indexArray, nullptr), tess.numIndexes);
    GL_CheckErrors();
}

void Tess_Clear() {
    tess.vertexSkinning = tess.vertexAnimation = false;
    tess.multiDrawPrimitives = 0;
    tess.numVertexes = tess.numIndexes = 0;
    tess.vertexArray = nullptr;
    tess.indexArray = nullptr;

    // Some ways of unmapping act on the bound buffer. This replaces any static buffers, so they
    // are unbound only where it is needed.
    if (vertexRing->NeedsUnmap() || indexRing->NeedsUnmap())
        BindStreams();
    vertexRing->Unmap();
    indexRing->Unmap();
}

// Both buffers must be bound and neither may be a streaming one; a mixture counts as not static.
bool Tess_UsesStaticBuffers() {
    return glState.currentVBO && glState.currentIBO && glState.currentVBO != tess.vbo && glState.currentIBO != tess.ibo;
}

void GL_VertexAttribsState(AttributeBits attribBits) {
    if (tess.vertexSkinning && glConfig2.vertexSkinningAvailable)
        attribBits |= ATTR_BONE_FACTORS;
    // Only attributes that the bound buffer really has are enabled, since that is what the inner
    // call returns.
    GL_EnableVertexAttribs(GL_VertexAttribPointers(attribBits));
}

void Tess_DrawElements(GLenum primitive) {
    // Ranges take precedence over the arrays. The test for vertices below also keeps numVertexes -
    // 1 in DrawTriangles from wrapping around at zero.
    if (tess.multiDrawPrimitives > 0)
        DrawRanges();
    else if (tess.numIndexes > 0 && tess.numVertexes > 0)
        DrawTriangles(primitive);
}

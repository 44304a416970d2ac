/*
 * Creates, binds, lists and deletes the vertex and index buffers held in trBuffers. The creating
 * functions go through AddBuffer, which appends an entry, and then bind it, because uploads act on
 * whatever is bound to the target. The static variants upload their data and unbind, while the
 * dynamic ones return with the buffer still bound. Binding is cached in glState, so a raw
 * glBindBuffer on these targets elsewhere would make the cache wrong and a later bind could be
 * skipped.
 */
#include "engine/renderer/gl/buffers.h"

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/state.h"

trBuffers_t trBuffers;

namespace {

constexpr size_t MAX_NAME_LENGTH = 95;

// Waits for the render thread before touching GL or the list. Callers keep pointers to the
// entries, which works because a deque does not move its elements when it grows at the end.
template <typename Buffer>
Buffer& AddBuffer(std::deque<Buffer>& list, std::string_view name, size_t size) {
    GLimp_AwaitRenderThread();
    Buffer& added = list.emplace_back();
    added.name = name.substr(0, MAX_NAME_LENGTH);
    added.buffer = GL::Buffer::Create();
    added.size = size;
    return added;
}

VBO_t* AddVBO(std::string_view name, size_t size, uint32_t vertexCount, const VertexLayout& layout) {
    VBO_t& vbo = AddBuffer(trBuffers.vbos, name, size);
    // Assigns only the VertexLayout base, so the name, buffer and size set by AddBuffer survive.
    static_cast<VertexLayout&>(vbo) = layout;
    vbo.vertexCount = vertexCount;
    R_BindVBO(&vbo);
    return &vbo;
}

// Fills the buffer bound to `target`. With flags of 0, immutable storage can be neither mapped nor
// rewritten by glBufferSubData, so this suits only data that never changes.
void UploadOnce(GLenum target, ByteSpan data) {
    // Immutable storage cannot be empty.
    if (glConfig2.bufferStorageAvailable && !data.empty())
        glBufferStorage(target, std::ssize(data), data.data(), 0);
    else
        glBufferData(target, std::ssize(data), data.data(), GL_STATIC_DRAW);
}

// Counts indexes by bytes, so the element type behind `indexes` must consist of nothing but 32-bit
// indexes: 48 bytes make 12.
IBO_t* CreateStaticIBO(std::string_view name, ByteSpan indexes) {
    if (indexes.empty())
        return nullptr;

    IBO_t* ibo = R_CreateDynamicIBO(name, static_cast<uint32_t>(indexes.size() / sizeof(uint32_t)));
    UploadOnce(GL_ELEMENT_ARRAY_BUFFER, indexes);
    R_BindNullIBO();
    GL_CheckErrors();
    return ibo;
}

// Cuts off after two decimals instead of rounding: 1572864 bytes leave a remainder of 524288, and
// 524288 * 100 / 1048576 = 50 gives "1.50 MB".
std::string Megabytes(size_t size) {
    constexpr size_t MEGABYTE = 1 << 20;
    return Str::Format("%d.%02d MB", size / MEGABYTE, size % MEGABYTE * 100 / MEGABYTE);
}

/// Returns their total size.
template <typename Buffer>
size_t ListBuffers(const std::deque<Buffer>& list, Log::Logger& log) {
    size_t total = 0;
    for (const Buffer& buffer : list) {
        log.Notice("%s %s", Megabytes(buffer.size), buffer.name);
        total += buffer.size;
    }
    return total;
}

} // namespace

VBO_t* R_CreateStaticVBO(std::string_view name, std::span<const vertexAttributeSpec_t> specs, uint32_t vertexCount,
                         uint32_t frameCount) {
    const PackedVertices packed = R_PackVertices(specs, vertexCount, frameCount, glConfig2.halfFloatVertexAvailable);
    VBO_t* vbo = AddVBO(name, packed.data.size(), vertexCount, packed.layout);
    vbo->frameCount = frameCount;
    UploadOnce(GL_ARRAY_BUFFER, packed.data);
    R_BindNullVBO();
    GL_CheckErrors();
    return vbo;
}

IBO_t* R_CreateStaticIBO(std::string_view name, std::span<const uint32_t> indexes) {
    return CreateStaticIBO(name, std::as_bytes(indexes));
}

IBO_t* R_CreateStaticIBO2(std::string_view name, std::span<const srfTriangle_t> triangles) {
    return CreateStaticIBO(name, std::as_bytes(triangles));
}

VBO_t* R_CreateDynamicVBO(std::string_view name, uint32_t vertexCount, const VertexLayout& layout) {
    // The position stride stands for the size of a whole vertex, so the attributes must be
    // interleaved. The size is only recorded here: 1000 vertices of 32 bytes give 32000.
    return AddVBO(name, size_t{vertexCount} * layout.attribs[ATTR_INDEX_POSITION].stride, vertexCount, layout);
}

IBO_t* R_CreateDynamicIBO(std::string_view name, uint32_t indexCount) {
    IBO_t& ibo = AddBuffer(trBuffers.ibos, name, indexCount * sizeof(uint32_t));
    ibo.indexCount = indexCount;
    R_BindIBO(&ibo);
    return &ibo;
}

void R_BindVBO(VBO_t* vbo) {
    if (!vbo)
        Sys::Drop("R_BindNullVBO: NULL vbo");
    GLimp_LogComment("--- R_BindVBO( %s ) ---\n", vbo->name);
    if (glState.currentVBO == vbo)
        return;

    glState.currentVBO = vbo;
    // GL attribute pointers remember the buffer that was bound when they were set, so those of the
    // previous VBO must be set again for this one.
    glState.vertexAttribPointersSet = 0;
    glState.vertexAttribsInterpolation = -1;
    glState.vertexAttribsOldFrame = 0;
    glState.vertexAttribsNewFrame = 0;
    glBindBuffer(GL_ARRAY_BUFFER, vbo->buffer.Get());
    trBuffers.vboBinds++;
}

void R_BindIBO(IBO_t* ibo) {
    if (!ibo)
        Sys::Drop("R_BindIBO: NULL ibo");
    GLimp_LogComment("--- R_BindIBO( %s ) ---\n", ibo->name);
    if (glState.currentIBO == ibo)
        return;

    glState.currentIBO = ibo;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo->buffer.Get());
    trBuffers.iboBinds++;
}

void R_BindNullVBO() {
    GLimp_LogComment("--- R_BindNullVBO ---\n");
    // Clears the cache in any case, but calls GL only if a buffer was bound through it.
    if (std::exchange(glState.currentVBO, nullptr))
        glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void R_BindNullIBO() {
    GLimp_LogComment("--- R_BindNullIBO ---\n");
    if (std::exchange(glState.currentIBO, nullptr)) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glState.vertexAttribPointersSet = 0;
    }
}

void R_DeleteBuffers() {
    // Unbinding comes first, as glState would otherwise keep pointers to entries that the
    // assignment destroys. Any VBO_t or IBO_t pointer still held by a caller dangles afterwards,
    // and the bind counters return to zero.
    R_BindNullVBO();
    R_BindNullIBO();
    trBuffers = {};
}

void R_ListVBOs_f() {
    Log::Logger log = Log::defaultLogger.WithoutSuppression();
    log.Notice(" size          name");
    log.Notice("----------------------------------------------------------");
    // Adds up the sizes recorded at creation without asking GL. The light and color grading
    // buffers are not in these lists and so are not counted.
    const size_t vertexBytes = ListBuffers(trBuffers.vbos, log);
    const size_t indexBytes = ListBuffers(trBuffers.ibos, log);
    log.Notice(" %i total VBOs", trBuffers.vbos.size());
    log.Notice(" %s total vertices memory", Megabytes(vertexBytes));
    log.Notice(" %i total IBOs", trBuffers.ibos.size());
    log.Notice(" %s total triangle indices memory", Megabytes(indexBytes));
}

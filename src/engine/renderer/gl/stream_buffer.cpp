/*
 * Finds room in a GL buffer for one batch after another and reports where each one landed. Map
 * reserves room for the largest batch at next_, and Commit copies the elements there if needed,
 * flushes them, ends the mapping and advances next_ by the real count. When Map has no room to
 * give, Commit uploads with glBufferSubData instead.
 */
#include "engine/renderer/gl/stream_buffer.h"

#include <cstring>
#include <utility>

#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/sys/window/window.h"

StreamBuffer::Method StreamBuffer::BestMethod() {
    if (!glConfig2.mapBufferRangeAvailable)
        return Method::UPLOAD;
    return glConfig2.bufferStorageAvailable && glConfig2.syncAvailable ? Method::PERSISTENT : Method::MAP_RANGE;
}

StreamBuffer::StreamBuffer(GLenum target, size_t elementSize, uint32_t batchLimit, uint32_t segmentElements)
    : target_(target), elementSize_(elementSize), batchLimit_(batchLimit), segmentElements_(segmentElements) {
    if (method_ != Method::PERSISTENT) {
        glBufferData(target_, Size(segmentElements_), nullptr, GL_DYNAMIC_DRAW);
        return;
    }
    // Dynamic, so that batches can still be uploaded should the mapping fail.
    constexpr GLbitfield ACCESS = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT;
    const GLsizeiptr size = Size(SEGMENTS * segmentElements_);
    glBufferStorage(target_, size, nullptr, ACCESS | GL_DYNAMIC_STORAGE_BIT);
    mappedBase_ = static_cast<std::byte*>(glMapBufferRange(target_, 0, size, ACCESS | GL_MAP_FLUSH_EXPLICIT_BIT));
}

StreamBuffer::~StreamBuffer() {
    // Deleting the buffer unmaps it, and a context takes its fences with it.
    for (GLsync fence : segmentFences_) {
        if (fence && GLimp_Window())
            glDeleteSync(fence);
    }
}

void* StreamBuffer::Map() {
    if (batch_ || method_ == Method::UPLOAD)
        return batch_;

    if (method_ == Method::PERSISTENT) {
        // The batch's size is not known yet, so its limit must fit. With segments of 100 and a
        // limit of 30, segment 1 ends at 200: a batch may start at 170, but 171 switches.
        if (next_ + batchLimit_ > (currentSegment_ + 1) * segmentElements_)
            SwitchSegment();
        return batch_ = mappedBase_ ? mappedBase_ + Size(next_) : nullptr;
    }

    if (next_ + batchLimit_ > segmentElements_) {
        // Fresh storage leaves the old one to draws still under way. Within one storage no
        // committed range is mapped again, which is what lets the mapping below go unsynchronized.
        glBufferData(target_, Size(segmentElements_), nullptr, GL_DYNAMIC_DRAW);
        next_ = 0;
    }
    return batch_ = glMapBufferRange(
               target_, Size(next_), Size(batchLimit_),
               GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
}

void StreamBuffer::Unmap() {
    if (NeedsUnmap())
        glUnmapBuffer(target_);
    batch_ = nullptr;
}

uint32_t StreamBuffer::Commit(const void* elements, uint32_t count) {
    if (void* room = Map()) {
        if (room != elements)
            std::memcpy(room, elements, count * elementSize_);
        // The offset counts from the start of the mapping. A persistent mapping starts at the
        // buffer's beginning, a mapped range at the batch itself, hence 0.
        glFlushMappedBufferRange(target_, method_ == Method::PERSISTENT ? Size(next_) : 0, Size(count));
        Unmap();
    } else {
        glBufferSubData(target_, Size(next_), Size(count), elements);
    }
    return method_ == Method::UPLOAD ? 0 : std::exchange(next_, next_ + count);
}

void StreamBuffer::SwitchSegment() {
    constexpr GLuint64 TIMEOUT_NANOSECONDS = 10'000'000;

    segmentFences_[currentSegment_] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    currentSegment_ = (currentSegment_ + 1) % SEGMENTS;
    next_ = currentSegment_ * segmentElements_;

    // On the first lap there is no fence yet. Later, the wait keeps new batches from overwriting
    // elements that the GPU may still read. Each timeout of 10 ms logs a warning and waits again.
    if (GLsync fence = std::exchange(segmentFences_[currentSegment_], nullptr)) {
        while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, TIMEOUT_NANOSECONDS) == GL_TIMEOUT_EXPIRED)
            Log::Warn("long wait for GL buffer");
        glDeleteSync(fence);
    }
}

/*
 * Wraps one GL buffer name with its storage, mapping and fences. Sizes and offsets count 32-bit
 * words, scaled by 4 for GL. Immutable storage works as a ring: WaitCurrentArea gives the CPU an
 * area, and AdvanceArea fences it and moves on; both need AllocateStorage first, which sizes the
 * fence list.
 */
#include "engine/renderer/gpu_driven/gl_buffer.h"

#include "common/errors.h"
#include "engine/renderer/gl/object.h"

void GLBuffer::CreateName() {
    id_ = GL::CreateName(GL::ObjectKind::BUFFER);
}

void GLBuffer::DeleteName() {
    ForgetSyncs();
    GL::DeleteName(GL::ObjectKind::BUFFER, id_);
    id_ = 0;
    mapped_ = false;
    data_ = nullptr;
    area_ = areaSize_ = maxAreas_ = 0;
}

void GLBuffer::Bind(GLenum target) const {
    glBindBuffer(target, id_);
}

void GLBuffer::BindToPoint(GLenum target) const {
    glBindBufferBase(target, bindingPoint_, id_);
}

void GLBuffer::UnbindFromPoint(GLenum target) const {
    glBindBufferBase(target, bindingPoint_, 0);
}

void GLBuffer::AllocateData(GLenum target, uint32_t words, GLenum usage) {
    glBufferData(target, GLsizeiptr{4} * words, nullptr, usage);
}

void GLBuffer::AllocateStorage(GLenum target, uint64_t areaSize, uint64_t areaCount, const void* data) {
    areaSize_ = areaSize;
    maxAreas_ = areaCount;
    glBufferStorage(target, static_cast<GLsizeiptr>(4 * areaSize * areaCount), data, flags_);
    syncs_.resize(maxAreas_, nullptr);
}

uint32_t* GLBuffer::Map(GLenum target, uint64_t words) {
    return MapRange(target, 0, words);
}

uint32_t* GLBuffer::MapRange(GLenum target, uint64_t firstWord, uint64_t words) {
    // The requested range is ignored here, so mapping another one takes an Unmap first.
    if (mapped_)
        return data_;
    mapped_ = true;
    mappedTarget_ = target;
    data_ = static_cast<uint32_t*>(glMapBufferRange(target, static_cast<GLintptr>(4 * firstWord),
                                                    static_cast<GLsizeiptr>(4 * words), flags_ | mapFlags_));
    return data_;
}

void GLBuffer::Unmap() {
    if (!mapped_)
        return;
    mapped_ = false;
    glUnmapBuffer(mappedTarget_);
}

void GLBuffer::FlushMapped(GLenum target) const {
    glFlushMappedBufferRange(target, 0, static_cast<GLsizeiptr>(4 * areaSize_ * maxAreas_));
}

uint32_t* GLBuffer::WaitCurrentArea() {
    // A null sync means no fence is pending, so there is no wait. The reference lets the reset
    // below reach the list, so a deleted fence is not waited on again.
    if (GLsync& sync = syncs_[area_]) {
        if (glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, SYNC_TIMEOUT_NS) == GL_TIMEOUT_EXPIRED)
            Sys::Drop("Failed buffer %s area %u sync", name_, area_);
        glDeleteSync(sync);
        sync = nullptr;
    }
    // Counted from the mapping's start, so the mapping must begin at word 0: area 2 of 256 words
    // starts at word 512.
    return data_ + area_ * areaSize_;
}

void GLBuffer::AdvanceArea() {
    // A fence that was not waited for is still held here and would leak when overwritten.
    if (syncs_[area_])
        glDeleteSync(syncs_[area_]);
    syncs_[area_] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    area_ = (area_ + 1) % maxAreas_;
}

void GLBuffer::ForgetSyncs() {
    for (GLsync sync : syncs_) {
        if (sync)
            glDeleteSync(sync);
    }
    syncs_.clear();
}

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/renderer/gl/api.h"

/// The storage of a buffer through which one batch after another goes to the GPU, in the best way that the driver
/// has. The buffer must be bound to its target, unless a function below says that there is no need.
class StreamBuffer {
public:
    enum class Method {
        UPLOAD,     ///< Each batch is copied over the last.
        MAP_RANGE,  ///< Each batch maps the next free range; a full buffer is exchanged for a new one.
        PERSISTENT, ///< The buffer stays mapped, as a ring of segments that fences guard.
    };

    static Method BestMethod();

    /// Gives each segment of the ring, or the whole buffer without one, room for `segmentElements` elements, of
    /// which a batch takes at most `batchLimit`.
    StreamBuffer(GLenum target, size_t elementSize, uint32_t batchLimit, uint32_t segmentElements);
    ~StreamBuffer();

    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    /// Write-only room for the next batch, or null if there is none to be had. Asking again gives the same.
    void* Map();

    /// Whether Map and Unmap would reach the buffer through its target.
    bool MapNeedsBinding() const { return method_ == Method::MAP_RANGE && !batch_; }
    bool NeedsUnmap() const { return method_ == Method::MAP_RANGE && batch_; }

    /// Gives up the room of Map, if it was not committed.
    void Unmap();

    /// Hands over a batch, which lies in the room of Map or anywhere else. Returns the place of its first element.
    uint32_t Commit(const void* elements, uint32_t count);

private:
    static constexpr uint32_t SEGMENTS = 4;

    GLsizeiptr Size(uint32_t elements) const { return static_cast<GLsizeiptr>(elements * elementSize_); }
    void SwitchSegment();

    const Method method_ = BestMethod();
    const GLenum target_;
    const size_t elementSize_;
    const uint32_t batchLimit_;
    const uint32_t segmentElements_;
    uint32_t next_ = 0;
    void* batch_ = nullptr;

    std::byte* mappedBase_ = nullptr;
    uint32_t currentSegment_ = 0;
    std::array<GLsync, SEGMENTS> segmentFences_{}; ///< Passed once the GPU has done with the segment.
};

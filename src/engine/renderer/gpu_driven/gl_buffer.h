#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/renderer/gl/api.h"

/// A GL buffer of the material system, with its binding point and map flags. An immutable one is split into areas,
/// each fenced when the GPU is handed it, so that the CPU writes or reads one while the GPU uses another. Render
/// thread, with the context current.
class GLBuffer {
public:
    static constexpr uint64_t SYNC_TIMEOUT_NS = 10'000'000'000;

    GLBuffer(std::string name, uint32_t bindingPoint, GLbitfield flags, GLbitfield mapFlags)
        : name_(std::move(name)), bindingPoint_(bindingPoint), flags_(flags), mapFlags_(mapFlags) {}
    GLBuffer(const GLBuffer&) = delete;
    GLBuffer& operator=(const GLBuffer&) = delete;

    void CreateName();
    /// Deletes the name and its storage, with any fences; the record keeps its settings for the next name.
    void DeleteName();
    uint32_t Id() const { return id_; }
    const std::string& Name() const { return name_; }

    void Bind(GLenum target) const;
    void BindToPoint(GLenum target) const;
    void UnbindFromPoint(GLenum target) const;

    /// Mutable storage of so many 32-bit words, without data.
    void AllocateData(GLenum target, uint32_t words, GLenum usage);
    /// Immutable storage of `areaCount` areas of `areaSize` words each, from `data` when not null.
    void AllocateStorage(GLenum target, uint64_t areaSize, uint64_t areaCount, const void* data);

    /// Maps the first `words` words, or returns the mapping that exists.
    uint32_t* Map(GLenum target, uint64_t words);
    uint32_t* MapRange(GLenum target, uint64_t firstWord, uint64_t words);
    /// Maps every area.
    uint32_t* MapAll(GLenum target) { return Map(target, areaSize_ * maxAreas_); }
    void Unmap();
    bool Mapped() const { return mapped_; }
    /// Flushes every area of an explicitly flushed mapping.
    void FlushMapped(GLenum target) const;

    /// Waits for the GPU to be done with the current area, and returns its words in the mapping. Drops after
    /// SYNC_TIMEOUT_NS.
    uint32_t* WaitCurrentArea();
    /// Fences the current area and goes on to the next one.
    void AdvanceArea();
    uint64_t Area() const { return area_; }

private:
    void ForgetSyncs();

    std::string name_;
    uint32_t bindingPoint_;
    GLbitfield flags_;
    GLbitfield mapFlags_;
    GLenum mappedTarget_ = 0;
    GLuint id_ = 0;
    bool mapped_ = false;
    std::vector<GLsync> syncs_;
    uint64_t area_ = 0;
    uint64_t areaSize_ = 0;
    uint64_t maxAreas_ = 0;
    uint32_t* data_ = nullptr;
};

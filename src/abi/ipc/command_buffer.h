#pragma once

#include <string_view>

#include "abi/ipc/reader.h"

// A ring in shared memory, in which a module queues calls that need no answer.
//
// The region begins with the reader's offset at byte 0 and the writer's at byte 64; the ring follows at
// byte 128. A record is a 32-bit length and that many bytes of message, padded to a multiple of 4, and
// may wrap anywhere. The reader's offset stands 4 bytes before the next record, which tells a full
// ring from an empty one.
namespace IPC {

/// What the two ends of a ring share. It views a region that someone else keeps mapped.
class CommandRing {
public:
    static constexpr size_t HEADER_SIZE = 128;

    /// The bytes of the ring proper; 0 without a region.
    size_t Size() const { return ring_.size(); }

protected:
    static constexpr size_t WORD = sizeof(uint32_t);
    enum class Offset : size_t { READER = 0, WRITER = 64 };

    CommandRing() = default;
    /// Drops if the region cannot hold the header.
    explicit CommandRing(std::span<std::byte> region);

    uint32_t Load(Offset which) const;
    void Store(Offset which, size_t value);
    /// The one or two stretches of memory that hold `size` bytes, at most Size(), from `position` on.
    std::pair<std::span<std::byte>, std::span<std::byte>> Stretches(size_t position, size_t size) const;
    /// How far the writer's offset is ahead of the reader's.
    size_t Distance() const;
    static size_t RecordSize(size_t messageSize) { return WORD + (messageSize + WORD - 1) / WORD * WORD; }

    size_t readerOffset_ = 0;
    size_t writerOffset_ = WORD;

private:
    std::byte* header_ = nullptr;
    std::span<std::byte> ring_;
};

/// The engine's end. It trusts nothing in the region, which the module may change at any time.
class CommandBuffer : public CommandRing {
public:
    CommandBuffer() = default;
    explicit CommandBuffer(std::span<std::byte> region) : CommandRing(region) {}

    /// Fetches the writer's offset. Drops if it lies outside the ring, as any does without a region.
    void LoadWriterData();
    /// The bytes of records known to be waiting.
    size_t Pending() const;

    /// Copies the next message into `record` and gives its room back to the writer. False when none is
    /// left. Drops, naming `owner`, on a partly written record.
    bool Take(Util::Reader& record, std::string_view owner);
};

/// The module's end.
class CommandBufferWriter : public CommandRing {
public:
    CommandBufferWriter() = default;
    /// Writes the header of an empty ring.
    explicit CommandBufferWriter(std::span<std::byte> region);

    /// Appends and publishes one message, or returns false if there is no room for it now.
    bool TryWrite(ByteSpan message);

private:
    void CopyIn(size_t position, ByteSpan bytes);
};

} // namespace IPC

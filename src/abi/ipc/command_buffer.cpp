/*
 * Passes length-prefixed messages through a ring in shared memory, from one writer to one reader.
 * Each end works on private copies of both offsets, publishes its own with a release store and
 * fetches the other's with an acquire load. Bytes are copied before the offset that hands them
 * over is stored.
 */
#include "abi/ipc/command_buffer.h"

#include <algorithm>
#include <atomic>

#include "abi/ipc/serialize.h"
#include "common/errors.h"

namespace IPC {
namespace {

std::atomic_ref<uint32_t> SharedWord(std::byte* address) {
    return std::atomic_ref(*reinterpret_cast<uint32_t*>(address));
}

} // namespace

CommandRing::CommandRing(std::span<std::byte> region) {
    if (region.size() < HEADER_SIZE)
        Sys::Drop("Buffer is too small, size is %i", region.size());
    header_ = region.data();
    ring_ = region.subspan(HEADER_SIZE);
}

uint32_t CommandRing::Load(Offset which) const {
    return header_ ? SharedWord(header_ + static_cast<size_t>(which)).load(std::memory_order_acquire) : 0;
}

void CommandRing::Store(Offset which, size_t value) {
    SharedWord(header_ + static_cast<size_t>(which)).store(static_cast<uint32_t>(value), std::memory_order_release);
}

std::pair<std::span<std::byte>, std::span<std::byte>> CommandRing::Stretches(size_t position, size_t size) const {
    position %= Size();
    const size_t beforeWrap = std::min(size, Size() - position);
    return {ring_.subspan(position, beforeWrap), ring_.first(size - beforeWrap)};
}

size_t CommandRing::Distance() const {
    // The unsigned difference may wrap, and adding the size brings it back: in a ring of 64,
    // writer 4 and reader 56 give 12.
    return writerOffset_ - readerOffset_ + (writerOffset_ < readerOffset_ ? Size() : 0);
}

void CommandBuffer::LoadWriterData() {
    const uint32_t offset = Load(Offset::WRITER);
    if (offset >= Size())
        Sys::Drop("Invalid writerOffset %i for size %i", offset, Size());
    writerOffset_ = offset;
}

size_t CommandBuffer::Pending() const {
    // The word between the reader's offset and the next record holds no data. The max keeps equal
    // offsets from wrapping below 0.
    return std::max(Distance(), WORD) - WORD;
}

bool CommandBuffer::Take(Util::Reader& record, std::string_view owner) {
    if (Pending() < WORD)
        LoadWriterData();
    // Exactly one word apart is empty. A distance of 0 is not, and ends in the drop below.
    if (Distance() == WORD)
        return false;
    if (Pending() < WORD)
        Sys::Drop("Command buffer for %s had an incomplete length write", owner);

    const auto copyOut = [&](size_t position, size_t size) {
        const auto [first, second] = Stretches(position, size);
        record.Clear();
        record.AppendData(first);
        record.AppendData(second);
    };
    copyOut(readerOffset_ + WORD, WORD);
    const size_t length = record.Read<uint32_t>();
    // The length was copied out first, so a later change in the region cannot alter the size
    // checked here.
    if (RecordSize(length) > Pending())
        Sys::Drop("Command buffer for %s had an incomplete message write", owner);
    copyOut(readerOffset_ + 2 * WORD, length);

    readerOffset_ = (readerOffset_ + RecordSize(length)) % Size();
    // From here on the writer may overwrite the record.
    Store(Offset::READER, readerOffset_);
    return true;
}

CommandBufferWriter::CommandBufferWriter(std::span<std::byte> region) : CommandRing(region) {
    Store(Offset::READER, readerOffset_);
    Store(Offset::WRITER, writerOffset_);
}

bool CommandBufferWriter::TryWrite(ByteSpan message) {
    const size_t size = RecordSize(message.size());
    // Strictly less, or a full ring would bring the offsets together. An empty ring of 64 bytes
    // takes a record of at most 56; a larger one is refused however often it is tried.
    const auto fits = [&] { return Distance() + size < Size(); };
    if (!fits())
        readerOffset_ = Load(Offset::READER);
    if (!fits())
        return false;

    const auto length = static_cast<uint32_t>(message.size());
    CopyIn(writerOffset_, BytesOf(length));
    CopyIn(writerOffset_ + WORD, message);
    writerOffset_ = (writerOffset_ + size) % Size();
    Store(Offset::WRITER, writerOffset_);
    return true;
}

void CommandBufferWriter::CopyIn(size_t position, ByteSpan bytes) {
    const auto [first, second] = Stretches(position, bytes.size());
    std::copy_n(bytes.begin(), first.size(), first.begin());
    std::copy_n(bytes.begin() + first.size(), second.size(), second.begin());
}

} // namespace IPC

/*
 * Packs a message and the descriptions of its descriptors into one datagram, and parses the body
 * of one. The body is a header, a block of descriptor entries, a byte telling whether more
 * follows, and the payload. Decoding fills the caller's array and returns views into it and into
 * the body, so both must outlive the result.
 */
#include "abi/ipc/datagram.h"

#include <algorithm>
#include <cstring>

#include "common/errors.h"

namespace IPC {
namespace {

constexpr uint32_t MAGIC = 0xD3C0DE01;
constexpr std::byte END_OF_BLOCK{0xFF};
constexpr size_t BLOCK_ALIGNMENT = 16;
constexpr size_t FLAG_BYTES = 4;

struct Header {
    uint32_t magic;
    uint32_t blockSize;
    uint64_t zero;
};
static_assert(sizeof(Header) == 16);

/// A block entry is the tag, the unused flags, then this much of the descriptor's detail.
struct EntryForm {
    DescKind kind;
    size_t detailBytes;
    std::string_view detailName;
};

// Encoding and decoding both look kinds up here, and a kind without a row is dropped.
constexpr EntryForm ENTRY_FORMS[] = {
    {DescKind::HOST_FILE, 4, "Host file mode"},
    {DescKind::SHARED_MEMORY, 8, "Shared memory size"},
    {DescKind::SOCKET, 0, ""},
};

const EntryForm& FormOf(std::byte tag) {
    for (const EntryForm& form : ENTRY_FORMS) {
        if (static_cast<std::byte>(form.kind) == tag)
            return form;
    }
    Sys::Drop("IPC: Unrecognized descriptor tag in message: %02x", static_cast<int>(tag));
}

/// Returns the size of the block.
size_t EncodeBlock(std::span<const FileDesc> handles, std::byte* block) {
    // Without handles there is no block at all, not even an end marker.
    if (handles.empty())
        return 0;
    std::byte* out = block;
    for (const FileDesc& handle : handles) {
        const auto tag = static_cast<std::byte>(handle.kind);
        *out++ = tag;
        out = std::fill_n(out, FLAG_BYTES, std::byte{});
        // Takes the leading bytes of the detail, which are the low-order ones on a little-endian
        // machine.
        out = std::copy_n(reinterpret_cast<const std::byte*>(&handle.detail), FormOf(tag).detailBytes, out);
    }
    *out++ = END_OF_BLOCK;
    // One host file takes 1 + 4 + 4 bytes and the marker 1, so 10 is padded to 16.
    while ((out - block) % BLOCK_ALIGNMENT != 0)
        *out++ = std::byte{};
    return out - block;
}

/// Returns the number of entries.
size_t DecodeBlock(ByteSpan block, std::span<FileDesc> arrived) {
    size_t count = 0;
    // Stops at the marker or at the block's end, so padding is not parsed and an empty block gives
    // 0.
    while (!block.empty() && block[0] != END_OF_BLOCK) {
        const EntryForm& form = FormOf(block[0]);
        if (block.size() < 1 + FLAG_BYTES)
            Sys::Drop("IPC: Descriptor flags missing from message");
        block = block.subspan(1 + FLAG_BYTES);
        if (block.size() < form.detailBytes)
            Sys::Drop("IPC: %s missing from message", form.detailName);
        if (count == arrived.size())
            Sys::Drop("IPC: Descriptor missing from message");

        FileDesc& handle = arrived[count++];
        handle.kind = form.kind;
        // An entry may carry fewer bytes than the field has, so the rest must be cleared first.
        handle.detail = 0;
        std::memcpy(&handle.detail, block.data(), form.detailBytes);
        block = block.subspan(form.detailBytes);
    }
    return count;
}

} // namespace

ByteSpan EncodeDatagram(const Datagram& datagram, DatagramBuffer& buffer) {
    std::byte* const body = buffer.data() + sizeof(DatagramPrefix);
    const size_t blockSize = EncodeBlock(datagram.handles, body + sizeof(Header));
    std::byte* end = body + sizeof(Header) + blockSize;
    *end++ = std::byte{datagram.more};
    end = std::copy(datagram.payload.begin(), datagram.payload.end(), end);

    // The length leaves out the prefix itself: 10 bytes of payload without handles give 16 + 0 + 1
    // + 10 = 27.
    const DatagramPrefix prefix{static_cast<uint64_t>(end - body), datagram.handles.size()};
    const Header header{MAGIC, static_cast<uint32_t>(blockSize), 0};
    std::memcpy(buffer.data(), &prefix, sizeof(prefix));
    std::memcpy(body, &header, sizeof(header));
    return {buffer.data(), end};
}

Datagram DecodeDatagram(ByteSpan body, std::span<FileDesc> arrived) {
    Header header{};
    if (body.size() >= sizeof(header))
        std::memcpy(&header, body.data(), sizeof(header));
    // A body shorter than the header leaves the magic at 0, so the first test fails it before the
    // subtraction could wrap.
    if (header.magic != MAGIC || header.blockSize > body.size() - sizeof(header))
        Sys::Drop("IPC: Message with invalid header");

    const size_t count = DecodeBlock(body.subspan(sizeof(header), header.blockSize), arrived);
    const ByteSpan rest = body.subspan(sizeof(header) + header.blockSize);
    // The byte for `more` is required even when the payload is empty.
    if (rest.empty())
        Sys::Drop("IPC: Recieved truncated message");
    return {arrived.first(count), rest.subspan(1), rest[0] != std::byte{}};
}

} // namespace IPC

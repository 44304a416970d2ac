#pragma once

#include <array>

#include "abi/ipc/file_desc.h"
#include "common/bytes.h"

// A message crosses the socket as one or more datagrams:
//
//     prefix (16 bytes) | header (16) | descriptor block | "more" byte | payload
//
// The descriptors that the block describes are attached to the datagram as ancillary data.
namespace IPC {

inline constexpr size_t MAX_DATAGRAM_PAYLOAD = 4096;
inline constexpr size_t MAX_DATAGRAM_HANDLES = 8;
/// The most bytes after the prefix that a receiver accepts.
inline constexpr size_t MAX_DATAGRAM_BODY = 16 + 131320;

struct DatagramPrefix {
    uint64_t bodySize;
    uint64_t handleCount;
};
static_assert(sizeof(DatagramPrefix) == 16);

struct Datagram {
    std::span<const FileDesc> handles;
    ByteSpan payload;
    bool more = false; ///< Whether another datagram of the same message follows
};

/// Room for any datagram within the sender's limits.
using DatagramBuffer = std::array<std::byte, MAX_DATAGRAM_PAYLOAD + 256>;

/// Returns the part of `buffer` that holds the datagram, prefix included.
ByteSpan EncodeDatagram(const Datagram& datagram, DatagramBuffer& buffer);

/// Decodes what follows a prefix, or drops. `arrived` holds the descriptors that came with it; those
/// that the block describes get their kind and detail, and are the result's handles.
Datagram DecodeDatagram(ByteSpan body, std::span<FileDesc> arrived);

} // namespace IPC

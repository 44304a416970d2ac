#pragma once

#include <cstdint>

#include "common/unique_fd.h"

namespace IPC {

/// What a descriptor refers to. The values are the tags on the wire.
enum class DescKind : int32_t { HOST_FILE = 2, SHARED_MEMORY = 7, SOCKET = 13 };

/// A descriptor that travels beside a message's bytes. It owns nothing.
struct FileDesc {
    int fd = -1;
    DescKind kind = DescKind::HOST_FILE;
    /// A host file's open mode (0 is read-only), or a shared region's size in bytes.
    uint64_t detail = 0;
};

/// A read-only file as a message value. The sender lends its descriptor; the receiver owns a copy.
class FileHandle {
public:
    explicit FileHandle(int borrowed) : fd_(borrowed) {}
    explicit FileHandle(UniqueFd owned) : fd_(owned.Get()), owned_(std::move(owned)) {}

    int Get() const { return fd_; }

private:
    int fd_;
    UniqueFd owned_;
};

} // namespace IPC

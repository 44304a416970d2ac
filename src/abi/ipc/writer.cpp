/*
 * Builds a message as two separate lists, bytes and descriptors, each in the order of the calls.
 * WriteData adds no length or padding, so a caller puts a WriteSize before data of varying length.
 */
#include "abi/ipc/writer.h"

#include "common/errors.h"

namespace Util {
namespace {

/// Holds most messages, so that they cost one allocation.
constexpr size_t INITIAL_CAPACITY = 256;

} // namespace

Writer::Writer() {
    data_.reserve(INITIAL_CAPACITY);
}

void Writer::WriteData(const void* data, size_t size) {
    const auto* bytes = static_cast<const std::byte*>(data);
    data_.insert(data_.end(), bytes, bytes + size);
}

// A count of 3 goes out as the bytes 03 00 00 00.
void Writer::WriteSize(size_t size) {
    if (size > UINT32_MAX)
        Sys::Drop("IPC: Size out of range in message");
    const auto word = static_cast<uint32_t>(size);
    WriteData(&word, sizeof(word));
}

void Writer::AppendHandle(const IPC::FileDesc& handle) {
    handles_.push_back(handle);
}

} // namespace Util

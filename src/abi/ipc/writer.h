#pragma once

#include <vector>

#include "abi/ipc/file_desc.h"
#include "common/bytes.h"

namespace Util {

template <typename T>
struct SerializeTraits;

/// Builds one message. The descriptors stay their owners', who keep them open until it is sent.
class Writer {
public:
    Writer();

    /// Appends `value` in the encoding of T (see serialize.h).
    template <typename T, typename Value>
    void Write(const Value& value) {
        SerializeTraits<T>::Write(*this, value);
    }

    void WriteData(const void* data, size_t size);
    /// Appends a length or a count. Drops if it does not fit in 32 bits.
    void WriteSize(size_t size);
    void AppendHandle(const IPC::FileDesc& handle);

    ByteSpan Data() const { return data_; }
    std::span<const IPC::FileDesc> Handles() const { return handles_; }

private:
    Bytes data_;
    std::vector<IPC::FileDesc> handles_;
};

} // namespace Util

#pragma once

#include <vector>

#include "abi/ipc/file_desc.h"
#include "common/bytes.h"

namespace Util {

template <typename T>
struct SerializeTraits;

/// Takes one message apart, and closes the descriptors that were not taken out of it. Reading past
/// the end drops.
class Reader {
public:
    Reader() = default;
    explicit Reader(ByteSpan data);
    Reader(Reader&&) noexcept = default;
    Reader& operator=(Reader&&) = delete;
    ~Reader();

    /// Decodes the next value (see serialize.h).
    template <typename T>
    T Read() {
        return SerializeTraits<T>::Read(*this);
    }

    void ReadData(void* out, size_t size);
    /// The next `size` bytes, valid while the reader lives.
    ByteSpan ReadInPlace(size_t size);
    /// Reads a count. Drops if that many elements would not fit in 32 bits of memory.
    size_t ReadSize(size_t elementSize);
    /// The caller must close the descriptor.
    IPC::FileDesc TakeHandle();
    /// Drops if any byte or descriptor is left.
    void ExpectEnd() const;

    size_t BytesLeft() const { return data_.size() - position_; }
    size_t HandlesLeft() const { return handles_.size() - nextHandle_; }

    void AppendData(ByteSpan data);
    /// Takes ownership of the descriptor.
    void AppendHandle(const IPC::FileDesc& handle);
    /// Empties the reader but keeps its memory.
    void Clear();

private:
    Bytes data_;
    size_t position_ = 0;
    std::vector<IPC::FileDesc> handles_;
    size_t nextHandle_ = 0;
};

} // namespace Util

#pragma once

#include "abi/ipc/serialize.h"

namespace IPC {

/// A region that the engine and a module both map, or none.
class SharedMemory {
public:
    /// Regions are made in multiples of this many bytes.
    static constexpr uint32_t GRANULE = 65536;

    SharedMemory() = default;
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    ~SharedMemory();

    /// A zeroed region of at least `size` bytes. Drops on failure, and for a size that rounds up to 0.
    static SharedMemory Create(uint32_t size);
    /// Takes the descriptor and maps as much of it as it claims to hold. Drops on failure.
    static SharedMemory FromDesc(const FileDesc& desc);

    /// The other side may write to it at any time.
    std::span<std::byte> Data() const { return data_; }
    FileDesc Desc() const { return {fd_.Get(), DescKind::SHARED_MEMORY, data_.size()}; }

private:
    UniqueFd fd_;
    std::span<std::byte> data_;
};

} // namespace IPC

template <>
struct Util::SerializeTraits<IPC::SharedMemory> {
    static void Write(Writer& writer, const IPC::SharedMemory& memory) { writer.AppendHandle(memory.Desc()); }
    static IPC::SharedMemory Read(Reader& reader) { return IPC::SharedMemory::FromDesc(reader.TakeHandle()); }
};

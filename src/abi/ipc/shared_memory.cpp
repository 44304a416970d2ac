/*
 * Creates shared memory objects and maps them, whether they were made here or arrived as a
 * descriptor. Create sizes a nameless object and passes it to FromDesc, which does the mapping for
 * both cases. Each SharedMemory owns one descriptor and one mapping, and an empty data_ means that
 * there is nothing to unmap.
 */
#include "abi/ipc/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/errors.h"
#include "common/format.h"

namespace IPC {
namespace {

// Atomic, so that threads creating regions at once get different names; the process id in the name
// separates processes.
std::atomic<uint32_t> memory_object_count;

/// A new object that has no name any more, or none with errno set.
UniqueFd OpenAnonymousObject() {
    for (;;) {
        const std::string name = Str::Format("%s-%u.%u", "/google-nacl-shm-", getpid(), ++memory_object_count);
        UniqueFd fd(shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IWUSR));
        if (fd)
            shm_unlink(name.c_str());
        // With O_EXCL an existing name fails with EEXIST instead of opening someone else's object,
        // and the loop tries the next number.
        if (fd || errno != EEXIST)
            return fd;
    }
}

[[noreturn]] void DropUncreated(size_t size, int error) {
    Sys::Drop("IPC: Failed to create shared memory object of size %zu: %s", size, std::strerror(error));
}

[[noreturn]] void DropUnmapped(size_t size, int error) {
    Sys::Drop("IPC: Failed to map shared memory object of size %zu: %s", size, std::strerror(error));
}

} // namespace

// Emptying the source's span keeps its destructor from unmapping the region a second time.
SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : fd_(std::move(other.fd_)), data_(std::exchange(other.data_, {})) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    // The old mapping and descriptor end up in this local and are released with it. Moving an
    // object to itself leaves it intact.
    SharedMemory taken(std::move(other));
    std::swap(fd_, taken.fd_);
    std::swap(data_, taken.data_);
    return *this;
}

SharedMemory::~SharedMemory() {
    if (!data_.empty())
        munmap(data_.data(), data_.size());
}

SharedMemory SharedMemory::Create(uint32_t size) {
    // Rounds up to a whole granule: 1 gives 65536 and 65537 gives 131072. A size above 0xFFFF0000
    // wraps to 0, which the next check refuses along with 0 itself.
    const uint32_t rounded = (size + (GRANULE - 1)) & ~(GRANULE - 1);
    if (rounded == 0)
        DropUncreated(rounded, EINVAL);
    UniqueFd fd = OpenAnonymousObject();
    if (!fd || ftruncate(fd.Get(), rounded) != 0)
        DropUncreated(rounded, errno);
    // Release gives up ownership here, so that FromDesc is the only owner.
    return FromDesc({fd.Release(), DescKind::SHARED_MEMORY, rounded});
}

SharedMemory SharedMemory::FromDesc(const FileDesc& desc) {
    SharedMemory memory;
    // Taken before the checks, so that an exception from any of them still closes the descriptor.
    memory.fd_ = UniqueFd(desc.fd);
    const size_t size = desc.detail;

    // The C library's fstat goes through a system call that takes a path, which the sandbox refuses.
    struct stat status {};
    if (syscall(SYS_fstat, desc.fd, &status) != 0)
        DropUnmapped(size, errno);
    // A mapping may reach past the object's end, but touching it there raises SIGBUS.
    if (size > static_cast<size_t>(status.st_size))
        DropUnmapped(size, EINVAL);

    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, desc.fd, 0);
    if (base == MAP_FAILED)
        DropUnmapped(size, errno);
    memory.data_ = {static_cast<std::byte*>(base), size};
    return memory;
}

} // namespace IPC

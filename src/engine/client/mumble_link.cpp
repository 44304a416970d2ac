/*
 * Attaches to a shared memory object named after the user's id and detaches from it; data_ is
 * empty whenever nothing is mapped.
 */
#include "engine/client/mumble_link.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "common/unique_fd.h"

MumbleLink lm;

namespace {

constexpr size_t NAME_OFFSET = 44;
constexpr size_t NAME_CHARACTERS = 256;
constexpr std::wstring_view GAME_NAME = L"Graventhorpe";
static_assert(NAME_OFFSET + NAME_CHARACTERS * sizeof(wchar_t) <= MumbleLink::SIZE);

} // namespace

bool MumbleLink::Open() {
    Close();
    const std::string name = "/MumbleLink." + std::to_string(getuid());
    // Without O_CREAT the call fails when the object does not exist. The descriptor may close on
    // return, since a mapping outlives it.
    const UniqueFd fd(shm_open(name.c_str(), O_RDWR, 0600));
    if (!fd)
        return false;
    // Touching a mapping beyond the object's end would raise SIGBUS.
    struct stat status {};
    const bool fits = fstat(fd.Get(), &status) == 0 && static_cast<size_t>(status.st_size) >= SIZE;
    void* address = fits ? mmap(nullptr, SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0) : MAP_FAILED;
    if (address == MAP_FAILED)
        return false;

    data_ = {static_cast<std::byte*>(address), SIZE};
    // Clearing first also supplies the zero that ends the name, as the copy below leaves it out.
    std::memset(address, 0, SIZE);
    std::memcpy(data_.data() + NAME_OFFSET, GAME_NAME.data(), GAME_NAME.size() * sizeof(wchar_t));
    return true;
}

void MumbleLink::Close() {
    if (IsOpen())
        munmap(data_.data(), data_.size());
    data_ = {};
}

// A whole archive: it is loaded as a pak, and every member is read.

#include <sys/mman.h>

#include "common/unique_fd.h"
#include "engine/core/cvar_registry.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_path.h"
#include "engine/filesystem/path.h"
#include "fuzz/harness/fuzz.h"
#include "standin/content/pak.h"
#include "support/core/log_capture.h"

namespace {

/// The only member's size marked as a zip64 one in both headers and given in the directory entry's zip64 field, as the
/// zip tool writes it.
Bytes WithZip64Size(std::string zip) {
    constexpr size_t LOCAL_SIZE_FIELD = 22, ENTRY_SIZE_FIELD = 24, ENTRY_NAME_LENGTH = 28, ENTRY_EXTRA_LENGTH = 30,
                     ENTRY_SIZE = 46;
    constexpr size_t END_DIRECTORY_SIZE = 12;
    constexpr uint32_t SEE_ZIP64 = 0xFFFFFFFF;
    const size_t entry = zip.rfind("PK\1\2");
    ByteReader fields(AsBytes(std::string_view(zip).substr(entry)));
    const auto size = fields.Seek(ENTRY_SIZE_FIELD).Read<uint32_t>();
    const auto nameLength = fields.Seek(ENTRY_NAME_LENGTH).Read<uint16_t>();

    ByteWriter extra;
    extra.Write(uint16_t{1}, uint16_t{8}, uint64_t{size});
    const auto extraLength = static_cast<uint16_t>(extra.Size());
    std::memcpy(&zip[LOCAL_SIZE_FIELD], &SEE_ZIP64, sizeof(SEE_ZIP64));
    std::memcpy(&zip[entry + ENTRY_SIZE_FIELD], &SEE_ZIP64, sizeof(SEE_ZIP64));
    std::memcpy(&zip[entry + ENTRY_EXTRA_LENGTH], &extraLength, sizeof(extraLength));
    zip.insert(entry + ENTRY_SIZE + nameLength, AsText(extra.View()));

    const size_t end = zip.rfind("PK\5\6") + END_DIRECTORY_SIZE;
    uint32_t directorySize;
    std::memcpy(&directorySize, &zip[end], sizeof(directorySize));
    directorySize += extraLength;
    std::memcpy(&zip[end], &directorySize, sizeof(directorySize));
    return ToBytes(zip);
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    constexpr size_t BEST_DEFLATE_RATIO = 1032;
    Testing::DiscardLog();
    Cvar::SetValue("fs_maxSymlinkDepth", "3");

    UniqueFd file(memfd_create("pak", MFD_CLOEXEC));
    Check(write(file.Get(), input.data(), input.size()) == std::ssize(input));
    std::error_code err;
    FS::PakPath::InternalLoadPak({{"fuzz", "1"}, FS::PAK_ZIP, Str::Format("/proc/self/fd/%d", file.Get())}, {}, "",
                                 true, err);

    // What a failed load has added stays readable, so it is read too.
    for (const std::string& name : FS::PakPath::ListFilesRecursive("")) {
        Check(FS::Path::IsValid(name, false));
        std::string content = FS::PakPath::ReadFile(name, err);
        Check(content.size() <= (err ? 0 : input.size() * BEST_DEFLATE_RATIO));
    }
    FS::PakPath::ClearPaks();
}

std::vector<Bytes> Fuzz::Seeds() {
    Content::Pak pak;
    pak.Add("maps/deflated.txt", std::string(3000, 'a') + "bcd");
    std::vector<Bytes> seeds = {ToBytes(pak.Zip()), WithZip64Size(pak.Zip())};
    pak.Add("stored", "xyz");
    pak.AddLink("maps/link", "../stored");
    pak.AddLink("chain", "maps/link");
    seeds.push_back(ToBytes(pak.Zip()));
    pak.Add("DELETED", "base a.txt\nx\n");
    pak.Add("DEPS", "a b c\nbase 1\n");
    seeds.push_back(ToBytes(pak.Zip()));
    return seeds;
}

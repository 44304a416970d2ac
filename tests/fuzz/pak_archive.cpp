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
    std::vector<Bytes> seeds = {ToBytes(pak.Zip())};
    pak.Add("stored", "xyz");
    pak.AddLink("maps/link", "../stored");
    pak.AddLink("chain", "maps/link");
    seeds.push_back(ToBytes(pak.Zip()));
    pak.Add("DELETED", "base a.txt\nx\n");
    pak.Add("DEPS", "a b c\nbase 1\n");
    seeds.push_back(ToBytes(pak.Zip()));
    return seeds;
}

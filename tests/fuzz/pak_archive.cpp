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
#include "support/temp_dir.h"

namespace {

/// Archives of one small tree as the zip tool writes them: plainly, with zip64 fields, with links, and to a pipe, which
/// gives data descriptors.
std::vector<Bytes> ZipToolArchives() {
    constexpr std::string_view writers[] = {
        "zip -qX out.zip DEPS maps/deflated.txt stored",
        "zip -qX -fz out.zip maps/deflated.txt stored",
        "zip -qXry out.zip .",
        "zip -qX - DEPS maps/deflated.txt | cat >out.zip",
    };
    Testing::TempDir dir;
    dir.Write("tree/maps/deflated.txt", std::string(3000, 'a') + "bcd");
    dir.Write("tree/stored", "xyz");
    dir.Write("tree/DEPS", "a b c\nbase 1\n");
    auto run = [&](std::string_view command) {
        Testing::Shell(Str::Format("cd '%s/tree' && %s", dir.Path(), command));
    };
    run("ln -s ../stored maps/link && ln -s maps/link chain && touch -h -t 202001020304 * maps/*");
    std::vector<Bytes> archives;
    for (std::string_view writer : writers) {
        run(Str::Format("rm -f out.zip && %s && mv out.zip ..", writer));
        archives.push_back(ToBytes(dir.Read("out.zip")));
    }
    return archives;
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
    std::vector<Bytes> seeds = ZipToolArchives();
    Content::Pak pak;
    pak.Add("maps/deflated.txt", std::string(3000, 'a') + "bcd");
    seeds.push_back(ToBytes(pak.Zip()));
    pak.Add("stored", "xyz");
    pak.AddLink("maps/link", "../stored");
    pak.AddLink("chain", "maps/link");
    seeds.push_back(ToBytes(pak.Zip()));
    pak.Add("DELETED", "base a.txt\nx\n");
    pak.Add("DEPS", "a b c\nbase 1\n");
    seeds.push_back(ToBytes(pak.Zip()));
    return seeds;
}

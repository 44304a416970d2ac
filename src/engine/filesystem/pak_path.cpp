/*
 * Reads whole files out of the loaded paks and answers which names they provide. ReadHeldFile
 * looks a name up in fileMap, takes the pak from loadedPaks and hands over to the reader for
 * folders or for archives; both take the owner's share of memory before they read the content. A
 * failure travels as a std::system_error up to ReadHeldFile, which logs certain kinds and passes
 * it on to ReportOutcome. Listings and completion walk the same map, but compare the names as the
 * paks spell them.
 */
#include "engine/filesystem/pak_path.h"

#include <algorithm>

#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/raw_path.h"
#include "engine/filesystem/settings.h"
#include "engine/filesystem/zip_archive.h"

namespace FS::PakPath {
namespace {

/// Takes the owner's share for a file of `size` bytes, unless it holds more than any file may.
HeldMemory Hold(Owner owner, uint64_t size) {
    // This limit is for one file, the next for all that the owner holds. Each has an error code of
    // its own, by which WarnOfFailure names the right setting.
    if (size > MaxMemberBytes())
        throw std::system_error(std::make_error_code(std::errc::file_too_large));
    std::optional<HeldMemory> held = HeldMemory::Take(owner, size);
    if (!held)
        throw std::system_error(filesystem_error::holds_too_much);
    return std::move(*held);
}

HeldFile ReadFromFolder(const LoadedPakInfo& pak, std::string_view name, Owner owner) {
    // The folder is read anew each time, and a member may have become a link out of it, or a pipe, since the load.
    std::error_code err;
    File file = RawPath::OpenReadBeneath(pak.path, name, err);
    if (err == std::errc::invalid_argument)
        fsLogs.Warn("Not reading '%s' from pakdir '%s': it is not a regular file", name, pak.path);
    // Whatever kept the file from opening, the caller sees a missing file; only the one that is
    // not regular is logged, above.
    if (err)
        throw filesystem_exception(filesystem_error::no_such_file, name);
    const int64_t length = file.Length();
    // The share comes first, so that a file over a limit is refused before its buffer is
    // allocated.
    HeldFile content{.memory = Hold(owner, length)};
    content.data = WithMemoryReported([&] { return std::string(length, '\0'); });
    // A file that shrank after Length was taken gives fewer bytes. That is an error, as the buffer
    // would otherwise end in zeros that the file never had.
    if (file.Read(content.data.data(), content.data.size()) != content.data.size())
        throw filesystem_exception(filesystem_error::io_error, name);
    return content;
}

void WarnOfHoldingTooMuch(const LoadedPakInfo& pak, std::string_view name, Owner owner) {
    fsLogs.Warn(
        "Not reading '%s' from pak '%s': what the %s holds of files read from paks would pass fs_maxHeldSize, %d MiB",
        name, pak.path, OwnerName(owner), fs_maxHeldSize.Get());
}

/// Says why a file could not be read where its readers would only say that they could not, and the file looks missing.
void WarnOfFailure(const LoadedPakInfo& pak, std::string_view name, Owner owner, std::error_code error) {
    if (error == std::errc::file_too_large)
        fsLogs.Warn("Not reading '%s' from pak '%s': it holds more than fs_maxMemberSize, %d MiB", name, pak.path,
                    fs_maxMemberSize.Get());
    else if (error == filesystem_error::holds_too_much)
        WarnOfHoldingTooMuch(pak, name, owner);
    else if (error == std::errc::not_enough_memory || IsCrcError(error))
        fsLogs.Warn("Failed to read '%s' from pak '%s': %s", name, pak.path, error.message());
}

/// The name in the archive that a link's target stands for.
std::string ResolveLink(std::string_view link, std::string_view target) {
    constexpr std::string_view PARENT = "../";
    std::string folder = Path::DirName(link);
    // Each leading "../" takes one folder off: the link "maps/sub/a" with the target "../b" goes
    // from "maps/sub" to "maps" and gives "maps/b". A target that climbs past the root of the
    // archive is refused.
    for (; target.starts_with(PARENT); target.remove_prefix(PARENT.size())) {
        if (folder.empty())
            throw std::system_error(filesystem_error::no_such_directory);
        folder = Path::DirName(folder);
    }

    std::string resolved = Path::Build(folder, target);
    if (!Path::IsValid(resolved, false)) {
        fsLogs.Warn("Symlink resolved to invalid filename '%s' → '%s'", link, resolved);
        throw std::system_error(filesystem_error::invalid_filename);
    }
    return resolved;
}

/// A link sees only its own archive, so that no other pak can change what it means.
int64_t FindLinkTarget(ZipArchive& archive, std::string_view link, std::string_view target) {
    std::optional<int64_t> offset;
    archive.ForEachMember([&](const ZipArchive::Member& member) {
        // The first member of that name wins. The comparison is exact, so a link must match the
        // case of its target, unlike a lookup in fileMap.
        if (!offset && member.name == target)
            offset = member.offset;
    });
    if (!offset) {
        fsLogs.Warn("Symlink points to nonexistent file '%s' → '%s'", link, target);
        throw std::system_error(filesystem_error::no_such_file);
    }
    fsLogs.Debug("Symlink resolved: '%s' → '%s'", link, target);
    return *offset;
}

/// Only a link needs a name of its own, to resolve what it points at.
HeldFile ReadFromArchive(ZipArchive& archive, std::string_view name, int64_t offset, Owner owner) {
    const int maxDepth = fs_maxSymlinkDepth.Get();
    const uint64_t maxSize = MaxMemberBytes();
    HeldFile held{.memory = Hold(owner, archive.SizeAt(offset))};
    ZipArchive::Content content = archive.Read(offset, maxSize);
    std::string followed;
    for (int depth = 0; content.isLink; depth++) {
        // A limit of 1 lets a link point at a file but not at another link, and 0 refuses every
        // link. Links that form a circle end here too.
        if (depth >= maxDepth) {
            fsLogs.Warn("Failed to open symlinked zip archive file '%s': maximum depth of %d exceeded", name, depth);
            throw filesystem_exception(filesystem_error::no_such_file, name);
        }
        // The target is relative to the link just read, not to the name first asked for, which is
        // why `name` moves along with each step.
        std::string target = ResolveLink(name, content.data);
        offset = FindLinkTarget(archive, name, target);
        // `name` may be a view into `followed`, so the new target is built in a string of its own
        // and moved in only after the last use of the old name.
        followed = std::move(target);
        name = followed;
        // The link's own share goes back before the target's is taken. Otherwise both would count
        // at once, and a target that just fits would be refused.
        held.memory = {};
        held.memory = Hold(owner, archive.SizeAt(offset));
        content = archive.Read(offset, maxSize);
    }
    held.data = std::move(content.data);
    return held;
}

std::vector<std::string> List(std::string_view folder, bool recursive) {
    std::string prefix(folder);
    // The slash keeps "maps" from matching "mapshots/a". An empty folder gets none, and so matches
    // every name.
    if (!prefix.empty() && !prefix.ends_with('/'))
        prefix += '/';

    std::vector<std::string> names;
    for (const auto& [folded, location] : fileMap) {
        const std::string& name = location.name;
        // With the prefix "maps/", the name "maps/a/b.bsp" has another slash after the first five
        // characters, so it is listed only when recursive.
        if (name.starts_with(prefix) && (recursive || name.find('/', prefix.size()) == name.npos))
            names.push_back(name.substr(prefix.size()));
    }
    // The map has no order of its own, so without the sort the result could change from one load
    // to the next.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

HeldFile ReadHeldFile(std::string_view name, Owner owner, std::error_code& err) {
    auto file = fileMap.find(name);
    if (file == fileMap.end()) {
        Report(err, filesystem_error::no_such_file, name);
        return {};
    }

    // Declared outside the lambda, so that it is still empty when a read throws halfway.
    HeldFile content;
    ReportOutcome(err, [&] {
        const FileLocation& location = file->second;
        // The map holds an index rather than a pointer, which stays right when loadedPaks grows
        // and moves its records.
        const LoadedPakInfo& pak = loadedPaks[location.pak];
        try {
            content = pak.type == PAK_DIR ? ReadFromFolder(pak, location.name, owner)
                                          : ReadFromArchive(*pak.archive, location.name, location.offset, owner);
        } catch (const std::system_error& error) {
            WarnOfFailure(pak, location.name, owner, error.code());
            throw;
        }
    });
    return content;
}

HeldFile ReadHeldFile(std::string_view name, std::error_code& err) {
    return ReadHeldFile(name, Reader(), err);
}

std::string ReadFile(std::string_view name, std::error_code& err) {
    // Only the text is moved out. The share goes back as the temporary HeldFile ends with this
    // statement.
    return ReadHeldFile(name, err).data;
}

void WarnOfHoldingTooMuch(std::string_view name, Owner owner) {
    // A name that no pak provides has no pak to print, so nothing is logged for it.
    if (const LoadedPakInfo* pak = LocateFile(name))
        WarnOfHoldingTooMuch(*pak, name, owner);
}

// Nothing is read here: `bytes` is the size of the product, and `name` serves only the warning.
std::optional<HeldMemory> HoldMadeOf(std::string_view name, Owner owner, uint64_t bytes) {
    std::optional<HeldMemory> held = HeldMemory::Take(owner, bytes);
    if (!held)
        WarnOfHoldingTooMuch(name, owner);
    return held;
}

bool FileExists(std::string_view name) {
    return fileMap.contains(name);
}

const LoadedPakInfo* LocateFile(std::string_view name) {
    auto file = fileMap.find(name);
    return file != fileMap.end() ? &loadedPaks[file->second.pak] : nullptr;
}

std::vector<std::string> ListFiles(std::string_view folder) {
    return List(folder, false);
}

std::vector<std::string> ListFilesRecursive(std::string_view folder) {
    return List(folder, true);
}

Cmd::CompletionResult CompleteFilename(std::string_view prefix, std::string_view extension) {
    // The prefix may stop in the middle of a name, while the listing needs a folder: "maps/a"
    // lists "maps", and the last test below keeps what goes on with "a".
    std::string folder = prefix.ends_with('/') ? std::string(prefix) : Path::DirName(prefix);
    Cmd::CompletionResult result;
    for (std::string_view name : ListFilesRecursive(folder)) {
        // This must come before the cut below, which leaves only a folder and no extension to
        // test.
        if (!extension.empty() && Path::Extension(name) != extension)
            continue;
        // In the folder "maps", the file "a/b.bsp" is cut to "a/" and offered as "maps/a/".
        if (size_t slash = name.find('/'); slash != name.npos)
            name = name.substr(0, slash + 1);
        if (std::string candidate = Path::Build(folder, name); candidate.starts_with(prefix))
            result.emplace_back(std::move(candidate), "");
    }
    return result;
}

} // namespace FS::PakPath

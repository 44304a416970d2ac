/*
 * Loads paks, folders or zip archives, and maps the file names in them to the pak that provides
 * each. InternalLoadPak skips a pak that an earlier load covers; otherwise a PakLoader appends a
 * record to loadedPaks, adds the names, compares checksums, applies the deletions and loads the
 * dependencies, which come back through InternalLoadPak. The first pak to add a name keeps it.
 * fileMap refers to a pak by its index in loadedPaks, so a failed record is marked and stays in
 * place until ClearPaks empties everything.
 */
#include "engine/filesystem/pak_load.h"

#include <algorithm>
#include <forward_list>

#include <zlib.h>

#include "common/bytes.h"
#include "common/format.h"
#include "engine/filesystem/pak_dependencies.h"
#include "engine/filesystem/pak_search.h"
#include "engine/filesystem/path.h"
#include "engine/filesystem/raw_path.h"
#include "engine/filesystem/settings.h"
#include "engine/filesystem/zip_archive.h"

namespace FS::PakPath {

std::vector<LoadedPakInfo> loadedPaks;
FileMap fileMap;

// Writes the lower-case name into folded_, a buffer that find and try_emplace share. Even a const
// lookup changes it, so two lookups must not run at once.
void FileMap::Fold(std::string_view name) const {
    folded_.resize(name.size());
    std::ranges::transform(name, folded_.begin(), [](char c) { return Str::ToLower(c); });
}

FileMap::const_iterator FileMap::find(std::string_view name) const {
    Fold(name);
    return map_.find(folded_);
}

void FileMap::try_emplace(std::string_view name, uint32_t pak, int64_t offset) {
    Fold(name);
    // The key is folded, while the entry keeps the spelling that came first: after "Maps/A.bsp",
    // adding "maps/a.bsp" changes nothing, whichever pak it comes from.
    if (auto [added, isNew] = map_.try_emplace(folded_, FileLocation{pak, offset, {}}); isNew)
        added->second.name = name;
}

namespace {

/// Tells a link from a file of the same bytes in a pak's checksum.
constexpr uint32_t LINK_CRC_FLIP = 0x80000000;
/// Of the members that cannot be read, how many a pak's warning names.
constexpr size_t NAMED_UNREADABLE = 5;

/// What the records of loadedPaks refer to.
std::forward_list<UniqueFd> descriptors;
// A forward_list does not move its elements as it grows, so the pointers to archives in the
// records stay valid while more paks load.
std::forward_list<ZipArchive> archives;

bool PassesChecksum(const LoadedPakInfo& pak, std::optional<uint32_t> checksum) {
    return pak.IsLegacy() || !checksum || pak.realChecksum == checksum;
}

/// A load that is still under way counts, which is what ends a cycle of dependencies.
const LoadedPakInfo* FindLoaded(const PakInfo& pak, std::string_view pathPrefix) {
    for (const LoadedPakInfo& loaded : loadedPaks) {
        // A load for "maps/" covers a request for "maps/x" but not one for "", which loads the pak
        // again under a new record. Failed records don't match, so a pak can be tried again.
        if (!loaded.failed && loaded.path == pak.path && pathPrefix.starts_with(loaded.pathPrefix))
            return &loaded;
    }
    return nullptr;
}

/// The members of an archive that cannot be read, which would otherwise look missing, told in one warning for the pak.
class UnreadableMembers {
public:
    void Add(const ZipArchive::Member& member) {
        if (member.CanRead())
            return;
        std::string reason = member.encrypted ? "encrypted" : MethodName(member.method);
        auto counted = std::ranges::find(reasons_, reason, &std::pair<std::string, int>::first);
        if (counted == reasons_.end())
            reasons_.emplace_back(std::move(reason), 1);
        else
            counted->second++;
        if (named_ < NAMED_UNREADABLE) {
            names_ += Str::Format("%s%s", named_ ? ", " : "", member.name);
            named_++;
        }
        count_++;
    }

    void Warn(std::string_view pak) const {
        if (count_ == 0)
            return;
        std::string reasons;
        for (const auto& [reason, count] : reasons_)
            reasons += Str::Format("%s%s: %d", reasons.empty() ? "" : ", ", reason, count);
        // With seven unreadable members the first five are named and "and 2 more" follows, while
        // the reasons count all seven.
        const std::string more = count_ > named_ ? Str::Format(" and %d more", count_ - named_) : "";
        fsLogs.Warn("Pak '%s' has %d %s that cannot be read (%s): %s%s", pak, count_,
                    count_ == 1 ? "member" : "members", reasons, names_, more);
    }

private:
    /// In the order in which they first come.
    std::vector<std::pair<std::string, int>> reasons_;
    std::string names_;
    size_t named_ = 0;
    size_t count_ = 0;
};

/// The load of one pak. Its steps throw std::system_error.
class PakLoader {
public:
    // index_ is the place that the push_back in Load will fill: with three records present it is
    // 3. No other pak may be added between the construction and Load, and Load runs once.
    PakLoader(const PakInfo& pak, std::string_view pathPrefix)
        : pak_(pak), prefix_(pathPrefix), index_(static_cast<uint32_t>(loadedPaks.size())) {}

    void Load(std::optional<uint32_t> expectedChecksum, bool loadDeps) {
        LoadedPakInfo record{pak_};
        record.pathPrefix = prefix_;
        loadedPaks.push_back(std::move(record));
        try {
            if (pak_.type == PAK_DIR)
                AddFolder();
            else
                AddArchive();
            CheckChecksums(expectedChecksum);
            // Deletions take effect as AddFile adds a name, so they must be recorded before the
            // dependencies load. Names that this pak has already added stay.
            if (deletedOffset_)
                ApplyDeletions(pak_, ReadList(DELETED_FILE, *deletedOffset_));
            if (depsOffset_ && loadDeps)
                LoadDependencies(pak_, ReadList(DEPS_FILE, *depsOffset_), prefix_);
        } catch (...) {
            // The names added so far are still in fileMap and point to this record; WithdrawLoads
            // is what takes them out.
            Record().failed = true;
            throw;
        }
    }

private:
    /// Never kept, because loading a dependency moves the records.
    LoadedPakInfo& Record() const { return loadedPaks[index_]; }

    bool IsList(std::string_view name) const { return !pak_.IsLegacy() && (name == DELETED_FILE || name == DEPS_FILE); }

    // The two lists are wanted whatever the prefix, so a pak loaded for "maps/" alone still
    // applies its deletions and finds its dependencies.
    bool IsWanted(std::string_view name) const {
        return !name.ends_with('/') && (name.starts_with(prefix_) || IsList(name));
    }

    // Lists are kept out of fileMap. Only their offsets are noted, for ReadList to use once the
    // whole pak has been scanned.
    void AddFile(std::string_view name, int64_t offset) {
        if (IsList(name))
            (name == DELETED_FILE ? deletedOffset_ : depsOffset_) = offset;
        else if (FileIsDeleted(pak_, name))
            Log::Debug("Ignoring deleted file %s from %s", name, pak_.path);
        else
            fileMap.try_emplace(name, index_, offset);
    }

    void AddFolder() {
        fsLogs.Notice(pak_.IsLegacy() ? "Loading legacy pakdir '%s'..." : "Loading pakdir '%s'...", pak_.path);
        std::string error;
        const std::string root = GetRealPath(pak_.path, error).value_or(pak_.path);
        for (const std::string& name : RawPath::ListFilesWithin(pak_.path)) {
            if (!IsWanted(name))
                continue;
            // A link may lead anywhere on the host; what it leads to out of the folder is not the pak's.
            if (!LiesInside(Path::Build(pak_.path, name), root))
                fsLogs.Warn("Ignoring '%s' in pakdir '%s': it leads out of the pakdir", name, pak_.path);
            else
                AddFile(name, 0);
        }
    }

    void AddArchive() {
        fsLogs.Notice(pak_.IsLegacy() ? "Loading legacy pak '%s'..." : "Loading pak '%s'...", pak_.path);
        Record().fd = descriptors.emplace_front(RawPath::OpenDescriptor(pak_.path, MODE_READ)).Get();
        Record().archive = &archives.emplace_front(Record().fd);

        // The checksum, which peers must agree on, is the CRC of the members' stored CRCs.
        ByteWriter crcs;
        UnreadableMembers unreadable;
        Record().archive->ForEachMember([&](const ZipArchive::Member& member) {
            if (!IsWanted(member.name))
                return;
            if (!Path::IsValid(member.name, false))
                return fsLogs.Warn("Invalid filename '%s' in pak '%s'", member.name, pak_.path);
            // Written before the member is tested for being readable or deleted, so neither
            // changes the checksum; the order of the members in the archive does. A link's CRC has
            // its top bit flipped: 0x12345678 counts as 0x92345678.
            if (!pak_.IsLegacy())
                crcs.Write(member.isLink ? member.crc ^ LINK_CRC_FLIP : member.crc);
            unreadable.Add(member);
            AddFile(member.name, member.offset);
        });
        unreadable.Warn(pak_.path);
        // For a legacy pak nothing was written and this gives 0, which PassesChecksum does not
        // look at.
        Record().realChecksum = crc32_z(0, reinterpret_cast<const Bytef*>(crcs.View().data()), crcs.Size());
        Record().timestamp = RawPath::FileTimestamp(pak_.path);
    }

    // A mismatch with the checksum that the caller expects ends the load; one with the checksum in
    // the pak's own name only warns.
    void CheckChecksums(std::optional<uint32_t> expected) const {
        if (!PassesChecksum(Record(), expected))
            throw filesystem_exception(filesystem_error::wrong_pak_checksum, pak_.path);
        if (!PassesChecksum(Record(), pak_.checksum))
            fsLogs.Warn("Pak checksum doesn't match filename: %s", pak_.path);
    }

    // In a folder the offset means nothing, as AddFolder passes 0, and the list is opened by name;
    // in an archive the offset finds the member.
    std::string ReadList(std::string_view name, int64_t offset) const {
        if (pak_.type == PAK_DIR)
            return RawPath::OpenRead(Path::Build(pak_.path, name)).ReadAll();
        return Record().archive->Read(offset, MaxMemberBytes()).data;
    }

    // Copies, since the caller's may lie in loadedPaks.
    const PakInfo pak_;
    const std::string prefix_;
    const uint32_t index_;
    std::optional<int64_t> deletedOffset_;
    std::optional<int64_t> depsOffset_;
};

} // namespace

void InternalLoadPak(const PakInfo& pak, std::optional<uint32_t> expectedChecksum, std::string_view pathPrefix,
                     bool loadDeps, std::error_code& err) {
    // A pak that is already loaded is not read again, and loadDeps has no effect then, but its
    // checksum must still match the one expected now.
    const LoadedPakInfo* loaded = FindLoaded(pak, pathPrefix);
    if (!loaded)
        ReportOutcome(err, [&] { PakLoader(pak, pathPrefix).Load(expectedChecksum, loadDeps); });
    else if (!PassesChecksum(*loaded, expectedChecksum))
        Report(err, filesystem_error::wrong_pak_checksum, pak.path);
}

// With four records and first at 2, records 2 and 3 are marked and their names removed. Later paks
// never displace an earlier pak's name, so the names of records 0 and 1 are untouched.
void WithdrawLoads(size_t first) {
    for (size_t index = first; index < loadedPaks.size(); index++)
        loadedPaks[index].failed = true;
    fileMap.erase_if([&](const FileLocation& location) { return location.pak >= first; });
}

uint32_t ArchiveChecksum(const std::string& path) {
    const UniqueFd fd = RawPath::OpenDescriptor(path, MODE_READ);
    ZipArchive archive(fd.Get());
    // As AddArchive computes it with no prefix.
    ByteWriter crcs;
    // The filter, the flip for links and the order must stay in step with AddArchive, or the same
    // archive would give one checksum here and another when loaded.
    archive.ForEachMember([&](const ZipArchive::Member& member) {
        if (!member.name.ends_with('/') && Path::IsValid(member.name, false))
            crcs.Write(member.isLink ? member.crc ^ LINK_CRC_FLIP : member.crc);
    });
    return crc32_z(0, reinterpret_cast<const Bytef*>(crcs.View().data()), crcs.Size());
}

void ClearPaks() {
    fsLogs.Verbose("^5Unloading all paks");
    ClearDeletions();
    fileMap.clear();
    // Records point to archives, and archives read through descriptors that they don't own, so
    // each is cleared before what it relies on.
    loadedPaks.clear();
    archives.clear();
    descriptors.clear();
    RefreshPaks();
}

} // namespace FS::PakPath

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "engine/filesystem/error.h"
#include "engine/filesystem/pak_name.h"

// The loaded paks and the one index of their files. The first pak to provide a name keeps it, so the
// order of loading is the order of precedence. Main thread only.
namespace FS {

class ZipArchive;

struct LoadedPakInfo : PakInfo {
    std::optional<uint32_t> realChecksum; ///< As computed: none for a folder, 0 for a legacy archive
    int64_t timestamp = 0;                ///< Of an archive, in seconds since the Unix epoch
    int fd = -1;                          ///< An archive's descriptor, open until ClearPaks. Not owned
    ZipArchive* archive = nullptr;        ///< The reader over `fd`. Not owned
    std::string pathPrefix;               ///< The load took only the names that begin with this
    bool failed = false;                  ///< It does not count as loaded, though its names stay
};

namespace PakPath {

struct FileLocation {
    uint32_t pak;     ///< An index into loadedPaks
    int64_t offset;   ///< Of the member's entry in the central directory; 0 in a folder
    std::string name; ///< As the pak gives it
};

/// The files of the loaded paks by name, ignoring ASCII case. Each name is folded to lower case once, as it is
/// added, so that a lookup folds only the name that it looks for. Iterating gives the folded names.
class FileMap {
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view folded) const noexcept { return std::hash<std::string_view>()(folded); }
    };
    using Map = std::unordered_map<std::string, FileLocation, Hash, std::equal_to<>>;

public:
    using const_iterator = Map::const_iterator;

    const_iterator find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != end(); }
    /// Keeps the location that a name already has.
    void try_emplace(std::string_view name, uint32_t pak, int64_t offset);
    void clear() { map_.clear(); }
    /// Drops every file whose location passes `drop`.
    template <typename Predicate>
    void erase_if(Predicate drop) {
        std::erase_if(map_, [&](const Map::value_type& entry) { return drop(entry.second); });
    }
    size_t size() const { return map_.size(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }

private:
    /// Into `folded_`.
    void Fold(std::string_view name) const;

    Map map_;
    /// The last name looked for, folded; kept so that a lookup allocates nothing.
    mutable std::string folded_;
};

/// In the order in which their loads began. Only the three functions below change these.
extern std::vector<LoadedPakInfo> loadedPaks;
extern FileMap fileMap;

/// Adds a pak's files that begin with `pathPrefix`, applies its "DELETED" list and, with `loadDeps`,
/// loads what its "DEPS" names. Only checks the checksum if the pak is already loaded that far. What
/// a failed load had added stays until ClearPaks.
void InternalLoadPak(const PakInfo& pak, std::optional<uint32_t> expectedChecksum, std::string_view pathPrefix,
                     bool loadDeps, std::error_code& err = throw_err);

/// Takes the names of every pak from the record `first` on out of the file map, and counts those paks as
/// failed, so that another may stand in for a pak whose load failed. Deletions that they applied stay.
void WithdrawLoads(size_t first);

/// The checksum that a whole load of the archive at this host path computes. Throws std::system_error
/// when it cannot be read as an archive.
uint32_t ArchiveChecksum(const std::string& path);

/// Unloads every pak and looks for new ones.
void ClearPaks();

} // namespace PakPath
} // namespace FS

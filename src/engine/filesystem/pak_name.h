#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace FS {

inline constexpr std::string_view PAK_ZIP_EXT = ".tvx";
inline constexpr std::string_view PAK_DIR_EXT = ".tvxdir/";
inline constexpr std::string_view LEGACY_PAK_ZIP_EXT = ".pk3";
inline constexpr std::string_view LEGACY_PAK_DIR_EXT = ".pk3dir/";

/// What a pak's file name says: <name>_<version>[_<checksum>].tvx, or the legacy <name>.pk3.
struct PakName {
    std::string name;    ///< With its folders below the search path
    std::string version; ///< Empty for a legacy pak
    std::optional<uint32_t> checksum;

    bool IsLegacy() const { return version.empty(); }
};

/// The values cross to the gamelogic modules.
enum pakType_t : int32_t { PAK_ZIP, PAK_DIR };

/// A pak that was found on the search paths.
struct PakInfo : PakName {
    pakType_t type = PAK_ZIP;
    std::string path; ///< On the host. A folder's ends in '/'
};

/// Splits the name of an archive, or of a folder with its final '/'.
std::optional<PakName> ParsePakName(std::string_view fileName);

/// The file name of an archive. An empty version gives a legacy name, which has no checksum.
std::string MakePakName(std::string_view name, std::string_view version, std::optional<uint32_t> checksum = {});

/// Negative if version `a` is older than `b`, positive if newer. The order is that of Debian's
/// upstream versions: digits compare as numbers, and '~' comes before even the end of the text.
int VersionCmp(std::string_view a, std::string_view b);

} // namespace FS

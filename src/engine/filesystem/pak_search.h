#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/filesystem/pak_name.h"

// The paks that could be loaded. Main thread only. The Find functions give null or a pointer that
// lasts until the next RefreshPaks, which PakPath::ClearPaks also calls.
namespace FS {

/// The folders to search, set at start-up. Of two equal paks, the one from the later folder is used.
extern std::vector<std::string> pakPaths;

/// Where the client stores the paks that servers make it fetch, relative to the home path. They have
/// names of their own, so that no start, menu, local map or other server takes one for the user's.
inline constexpr std::string_view DOWNLOADED_PAKS_FOLDER = "pkg/downloads";

/// That folder on the host, set at start-up; empty for none. Left out of the search of pakPaths.
extern std::string downloadedPakPath;

/// The user's paks, from pakPaths. Sorted by name, and within a name from the least to the most preferred.
extern std::vector<PakInfo> availablePaks;

/// The paks of downloadedPakPath, in the same order. Only a server's exact reference reaches them: the
/// FindPak with a checksum, and FindLegacyPak.
extern std::vector<PakInfo> downloadedPaks;

/// Rebuilds availablePaks and downloadedPaks.
void RefreshPaks();

/// Every version of a user's pak, from the most preferred on, the folders of fs_pakprefixes first.
std::vector<const PakInfo*> FindPaks(std::string_view name);

/// The newest pak of a name. Looks in the folders of fs_pakprefixes first.
const PakInfo* FindPak(std::string_view name);

/// The pak with exactly this version text. Looks in the folders of fs_pakprefixes first.
const PakInfo* FindPak(std::string_view name, std::string_view version);

/// The archive whose file name has this checksum, or else one whose file name has none; the user's before
/// a downloaded one.
const PakInfo* FindPak(std::string_view name, std::string_view version, uint32_t checksum);

/// The archive of exactly this name that has no version; the user's before a downloaded one.
const PakInfo* FindLegacyPak(std::string_view name);

/// Every archive that may be the server's pak, in the order to try them: the user's whose file name has the
/// checksum, the downloaded one, then those whose file name has none, the user's first. Without a checksum, those
/// of FindLegacyPak in the same order. A file name can lie, so each must still pass the checksum.
std::vector<const PakInfo*> FindPakCandidates(std::string_view name, std::string_view version,
                                              std::optional<uint32_t> checksum);

} // namespace FS

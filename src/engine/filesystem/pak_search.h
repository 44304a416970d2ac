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

/// Sorted by name, and within a name from the least to the most preferred.
extern std::vector<PakInfo> availablePaks;

/// Rebuilds availablePaks from pakPaths.
void RefreshPaks();

/// The newest pak of a name. Looks in the folders of fs_pakprefixes first.
const PakInfo* FindPak(std::string_view name);

/// The pak with exactly this version text. Looks in the folders of fs_pakprefixes first.
const PakInfo* FindPak(std::string_view name, std::string_view version);

/// The archive whose file name has this checksum, or else one whose file name has none.
const PakInfo* FindPak(std::string_view name, std::string_view version, uint32_t checksum);

/// The archive of exactly this name that has no version.
const PakInfo* FindLegacyPak(std::string_view name);

} // namespace FS

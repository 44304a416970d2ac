#pragma once

#include <string_view>

#include "engine/filesystem/pak_name.h"

// The two text files by which a pak speaks of other paks. In a legacy pak they mean nothing.
namespace FS::PakPath {

/// Each line is "<pak> <file>": that file is left out of that pak, if the pak is loaded later.
inline constexpr std::string_view DELETED_FILE = "DELETED";
/// Each line is "<pak> [<version>]": a pak to load right after this one.
inline constexpr std::string_view DEPS_FILE = "DEPS";

/// Records the deletions in the text of a pak's DELETED_FILE.
void ApplyDeletions(const PakInfo& pak, std::string_view text);
/// Names are compared exactly, for every version of the pak.
bool FileIsDeleted(const PakInfo& pak, std::string_view name);
void ClearDeletions();

/// Loads, depth first, what the text of a pak's DEPS_FILE names. Throws at the first failure.
void LoadDependencies(const PakInfo& pak, std::string_view text, std::string_view pathPrefix);

} // namespace FS::PakPath

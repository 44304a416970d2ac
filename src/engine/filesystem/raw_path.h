#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "engine/filesystem/file.h"

namespace FS {

/// The canonical absolute form of a host path. On failure `error` receives the system's text.
std::optional<std::string> GetRealPath(std::string_view path, std::string& error);

/// Whether a host path, with its links followed, names something below the canonical folder `root`.
bool LiesInside(std::string_view path, std::string_view root);

} // namespace FS

// Operations on host paths, which reach the operating system untested. A name that comes from a
// player, a script, a server or a module belongs in FS::HomePath instead. Any thread.
namespace FS::RawPath {

/// Opens with close-on-exec. Every mode but MODE_READ creates missing parent folders; MODE_READ
/// refuses a folder with EISDIR.
File OpenMode(std::string_view path, openMode_t mode, std::error_code& err = throw_err);
File OpenRead(std::string_view path, std::error_code& err = throw_err);

/// A regular file at `name` within `folder`, reached by no link that leads out of the folder, even one made
/// while the name is being resolved. Never blocks on what is there; anything but a regular file fails with EINVAL.
File OpenReadBeneath(std::string_view folder, std::string_view name, std::error_code& err = throw_err);
/// OpenMode without the buffer.
UniqueFd OpenDescriptor(std::string_view path, openMode_t mode, std::error_code& err = throw_err);

/// Creates, for the user alone, every missing folder up to the last '/'.
void CreatePathTo(std::string_view path, std::error_code& err = throw_err);

/// Renames, or else copies and deletes. `dest` is either replaced whole or left as it was.
void MoveFile(std::string_view dest, std::string_view src, std::error_code& err = throw_err);
/// Renames only, so that it writes nothing, or fails.
void RenameFile(std::string_view dest, std::string_view src, std::error_code& err = throw_err);

void DeleteFile(std::string_view path, std::error_code& err = throw_err);

/// The later of the modification and status-change times, in seconds since the Unix epoch.
int64_t FileTimestamp(std::string_view path, std::error_code& err = throw_err);

/// The entries of a folder in the system's order, with a '/' after folders. Follows links, and skips
/// dangling ones, what is neither a file nor a folder, and names that fail Path::IsValid. After an error,
/// gives the names found before it.
std::vector<std::string> ListFiles(std::string_view path, std::error_code& err = throw_err);

/// As ListFiles, with each folder followed by its content. Names are relative to `path`.
std::vector<std::string> ListFilesRecursive(std::string_view path, std::error_code& err = throw_err);

/// As ListFilesRecursive, but lists a linked folder without entering it, so that the walk neither loops nor leaves.
std::vector<std::string> ListFilesWithin(std::string_view path, std::error_code& err = throw_err);

} // namespace FS::RawPath

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/completion.h"
#include "engine/filesystem/file.h"

namespace FS {

/// The one folder that the engine writes to. Canonical, and set once at start-up.
extern std::string homePath;
/// The folder of the executable and what is installed with it. Canonical, and set once at start-up.
extern std::string libPath;

} // namespace FS

// The operations of FS::RawPath for paths relative to the home folder. One that fails Path::IsValid
// is refused with invalid_filename, so nothing outside that folder can be named.
namespace FS::HomePath {

File OpenMode(std::string_view path, openMode_t mode, std::error_code& err = throw_err);

/// Opens a file and reads it whole.
std::string ReadFile(std::string_view path, std::error_code& err = throw_err);

/// True for a folder too; false for an invalid path.
bool FileExists(std::string_view path);

void MoveFile(std::string_view dest, std::string_view src, std::error_code& err = throw_err);
/// Makes the folders on the way to `dest` and renames, never copying what it moves, so that the disk holds no more.
void RenameFile(std::string_view dest, std::string_view src, std::error_code& err = throw_err);
void DeleteFile(std::string_view path, std::error_code& err = throw_err);
int64_t FileTimestamp(std::string_view path, std::error_code& err = throw_err);

std::vector<std::string> ListFiles(std::string_view path, std::error_code& err = throw_err);
std::vector<std::string> ListFilesRecursive(std::string_view path, std::error_code& err = throw_err);

/// The names below the folder `root` that begin with `prefix` and have `extension` (with its '.'; any,
/// if it is empty), and with `allowSubdirs` the folders too. None if the folder cannot be opened.
Cmd::CompletionResult CompleteFilename(std::string_view prefix, std::string_view root, std::string_view extension,
                                       bool allowSubdirs, bool stripExtension);

} // namespace FS::HomePath

#pragma once

#include "engine/core/trust.h"
#include "engine/filesystem/home_path.h"

namespace VM {

/// Where a module's path lies in the home path: in Trust::MODULES_FOLDER. FS::HomePath refuses any result that would
/// leave the folder, and takes that of the empty path only as a folder.
inline std::string GamePath(std::string_view path) {
    return std::string(Trust::MODULES_FOLDER).append("/").append(path);
}

/// The empty path asks for the folder itself.
inline bool GameFileExists(std::string_view path) {
    return FS::HomePath::FileExists(path.empty() ? std::string(Trust::MODULES_FOLDER) : GamePath(path));
}

} // namespace VM

#pragma once

#include "engine/filesystem/home_path.h"

namespace VM {

/// Where a module's path lies in the home path. FS::HomePath refuses any result that would leave the
/// folder, and takes that of the empty path only as a folder.
inline std::string GamePath(std::string_view path) {
    return std::string("game/").append(path);
}

/// The empty path asks for the folder itself.
inline bool GameFileExists(std::string_view path) {
    return FS::HomePath::FileExists(path.empty() ? "game" : GamePath(path));
}

} // namespace VM

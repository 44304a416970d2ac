#pragma once

#include <string>
#include <string_view>

// What the application would have to find out differently on another operating system.
namespace Sys {

/// The game, its version, the platform, the architecture and the build date.
std::string VersionString();

/// Where the user's files go unless the command line says otherwise. Empty if the environment names no such place.
std::string DefaultHomePath();

/// The folder of the running executable, or the empty text if it cannot be found.
std::string ExecutableFolder();

std::string TemporaryFolder();

/// The empty text for a variable that is not set.
std::string_view GetEnv(const char* name);

} // namespace Sys

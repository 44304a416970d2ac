#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Sys {

struct cmdlineArgs_t {
    /// The paths are as they were typed.
    std::string homePath;
    std::string libPath;
    std::vector<std::string> pakPaths;
    bool resetConfig = false;
    /// The values of "-set".
    std::map<std::string, std::string, std::less<>> cvars;
    /// One line for each "+" command, with no newline after the last.
    std::string commands;
};

/// Adds what `argv`, which begins with the program's name, says to `args`. Mistakes are logged and skipped. Help and
/// version requests end the process.
void ParseCommandLine(std::span<const std::string_view> argv, cmdlineArgs_t& args);

/// The arguments after the program's name, each behind a blank, with passwords masked.
std::string CommandLineForLog(std::span<const std::string_view> argv);

} // namespace Sys

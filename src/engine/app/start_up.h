#pragma once

#include <span>
#include <string_view>

namespace Sys {

/// Brings the engine to the point where frames can run, with the "+" commands of `argv` buffered. Does not return if
/// help was asked for or another instance has the home path.
void StartUp(std::span<const std::string_view> argv);

} // namespace Sys

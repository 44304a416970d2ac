#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Module {

/// A whole file of the loaded paks, or nothing if none has it.
std::optional<std::string> ReadPakFile(std::string_view path);

} // namespace Module

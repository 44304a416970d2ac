#pragma once

#include <string>
#include <string_view>

#include "common/format.h"

// The four plain functions are defined by whoever hosts the code: the engine, the module SDK or a tool.
namespace Sys {

/// What a drop throws. It is deliberately no std::exception, so that only those who mean to catch a drop do.
struct DropErr {
    /// False when the game is only being left in an orderly way.
    bool error;
    std::string message;
};

/// Abandons the current game by throwing DropErr.
[[noreturn]] void Drop(std::string_view message);

/// Shuts down and ends the process.
[[noreturn]] void Error(std::string_view message);

/// Logging, for code that lies below the loggers.
void Notice(std::string_view message);
void Warn(std::string_view message);

template <typename First, typename... Rest>
[[noreturn]] void Drop(std::string_view format, const First& first, const Rest&... rest) {
    Drop(Str::Format(format, first, rest...));
}

template <typename First, typename... Rest>
[[noreturn]] void Error(std::string_view format, const First& first, const Rest&... rest) {
    Error(Str::Format(format, first, rest...));
}

} // namespace Sys

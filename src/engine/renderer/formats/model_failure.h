#pragma once

#include <string>

#include "common/format.h"

/// Why a model or animation file was refused, in words for the log. A drop asks that the game end, for a file that
/// is well formed but larger than anything the renderer draws; any other refusal is a warning.
struct ModelFailure {
    template <typename... Args>
    static ModelFailure Warn(std::string_view format, const Args&... args) {
        return {false, Str::Format(format, args...)};
    }

    template <typename... Args>
    static ModelFailure Drop(std::string_view format, const Args&... args) {
        return {true, Str::Format(format, args...)};
    }

    bool drop = false;
    std::string message;
};

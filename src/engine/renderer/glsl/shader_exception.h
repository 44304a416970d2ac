#pragma once

#include <stdexcept>

#include "common/format.h"

/// A GLSL source could not be loaded, compiled or linked, or a permutation that cannot exist was asked for.
class ShaderException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename... Args>
[[noreturn]] void ThrowShaderError(std::string_view format, const Args&... args) {
    throw ShaderException(Str::Format(format, args...));
}

#pragma once

#include <stdexcept>

/// A GLSL source could not be loaded, compiled or linked, or a permutation that cannot exist was asked for.
class ShaderException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

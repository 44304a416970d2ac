#pragma once

#include <optional>
#include <string_view>

/// Sets the comma-separated tokens that the "when" keyword can name. They number the alternates from 1, for the
/// materials built from now on, and outlast a restart of the renderer.
void R_SetAltShaderTokens(std::string_view tokens);

/// The number of the alternate that a token selects.
std::optional<size_t> FindAltShaderToken(std::string_view token);

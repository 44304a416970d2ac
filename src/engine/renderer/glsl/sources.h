#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/cvar.h"

enum class ShaderKind { BUILT_IN, EXTERNAL };

/// Where GetShaderText looks: among the built-in sources, or in the folder `shaderpath`.
extern ShaderKind shaderKind;

extern Cvar::Cvar<std::string> shaderpath;

/// The text of a file of shaders/, which the build embeds.
std::optional<std::string_view> GetInternalShader(std::string_view fileName);

/// The text of a source file, with LF line ends. Throws ShaderException.
std::string GetShaderText(std::string_view fileName);

/// Replaces each line "#insert name" by the text of name.glsl, numbered from 10000, 20000 and so on. Inserted text is
/// not searched again. `lineOffset` lines will stand in front of the result. Throws ShaderException.
std::string ProcessInserts(std::string_view text, int lineOffset);

#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/renderer/gl/object.h"
#include "engine/renderer/glsl/headers.h"

/// Compiles a whole source, headers included. On failure, lists it with its errors and throws ShaderException.
GL::Shader CompileShader(std::string_view programName, std::string_view source, ShaderStage stage);

/// Links shader objects, with the vertex attributes at their locations. On failure, logs why and throws
/// ShaderException.
GL::Program LinkProgram(std::span<const uint32_t> shaders);

bool IsLinked(const GL::Program& program);

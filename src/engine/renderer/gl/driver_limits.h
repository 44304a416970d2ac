#pragma once

#include <optional>
#include <string_view>

#include "engine/renderer/gl/api.h"

/// 0 when the driver writes nothing.
int GL_GetInteger(GLenum name);

/// How many bones one skinning pass can take with that many vertex uniform components.
int GLimp_SkinningBones(int maxVertexUniforms);

/// major * 100 + minor of a text such as "4.60 Vendor".
std::optional<int> GLimp_ParseGlslVersion(std::string_view text);

// Each of these reads a group of limits into glConfig and glConfig2.
void GLimp_ReadVertexLimits();
void GLimp_ReadFragmentProgramLimits();
void GLimp_ReadGlslVersion();
void GLimp_ReadTextureLimits();
void GLimp_ReadRgba16Blend();
void GLimp_ReadSubgroupFeatures();

#pragma once

#include <string>
#include <string_view>

#include "common/math.h"

/// The exponents of the depth warp of the exponential variance mode, for the positive and the negative moment.
inline constexpr Vec2 EVSM_EXPONENTS{42, 42};

/// GLSL that defines a macro unless it is defined already.
std::string DefineInt(std::string_view name, int value);

/// The header that hands the current settings and features to the sources.
std::string GenEngineConstants();

#pragma once

#include <string>
#include <string_view>

/// GLSL that defines a macro unless it is defined already.
std::string DefineInt(std::string_view name, int value);

/// The header that hands the current settings and features to the sources.
std::string GenEngineConstants();

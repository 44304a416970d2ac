#pragma once

#include <optional>
#include <string_view>

/// Keeps a definition that is given at run time, whose first word is its name. Without a text it forgets the one of
/// that name, and without either all of them. They outlast a restart of the renderer; no material is built from them.
bool RE_LoadDynamicShader(std::optional<std::string_view> name, std::optional<std::string_view> text);

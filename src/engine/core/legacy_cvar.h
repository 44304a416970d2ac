#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/cvar_flags.h"

/// The C-style view of a cvar. The registry owns it and keeps it current; its address never changes.
/// Readers may write `modified` and nothing else.
struct cvar_t {
    std::string name;
    std::string text;
    std::string defaultText;
    std::optional<std::string> latchedText; ///< With LEGACY_LATCH, what the next Cvar_Get makes current
    int flags = 0;                          ///< As of the last registration
    bool modified = false;                  ///< Set by each change, cleared by whoever acts on it
    float floatValue = 0;                   ///< The number that `text` begins with, or 0
    int intValue = 0;                       ///< The integer that `text` begins with, or 0
};

/// Registers a C-style cvar, or adds the flags to an existing one, and applies a latched change. Null
/// only for an invalid name.
cvar_t* Cvar_Get(std::string_view name, std::string_view value, int flags);

/// Null for an unknown name.
cvar_t* Cvar_FindVar(std::string_view name);

/// The engine's own set: it overrides READ_ONLY and SET_AT_START, but not CHEAT or a latch.
void Cvar_Set(std::string_view name, std::string_view value);

/// Cvar_Set to the default. Ignores an unknown name.
void Cvar_Reset(std::string_view name);

/// The info string of the cvars that have any of `bits`. Pairs that do not fit are left out.
std::string Cvar_InfoString(int bits, bool big);
/// Cvar_InfoString as listings show it, with each secret's value masked: what the console shows reaches a module.
std::string Cvar_ShownInfoString(int bits);

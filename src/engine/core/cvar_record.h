#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"
#include "engine/core/legacy_cvar.h"

namespace Cmd {
class CmdBase;
}

// The inside of the cvar registry. Other layers use cvar_registry.h.
namespace Cvar {

class CvarProxy;

struct cvarRecord_t {
    std::string value;
    std::string defaultValue;
    std::optional<std::string> latchedValue; ///< With LATCHED, what the next Latch makes current
    int flags = 0;
    std::string description;
    CvarProxy* proxy = nullptr;
    cvar_t ccvar;
    /// The record was made, or its value last stored, by a command or call of a module (Cmd::Environment::Module)
    bool moduleValue = false;

    /// As it was first written.
    const std::string& Name() const { return ccvar.name; }
};

/// Ordered, so that listings, info strings and the configuration file come out the same in every run.
using CvarMap = std::map<std::string, cvarRecord_t, Str::ILess>;

CvarMap& GetCvarMap();

/// Null for an unknown name.
cvarRecord_t* FindRecord(std::string_view name);

/// The one command that stands behind the name of every cvar.
const Cmd::CmdBase& GetCvarCommand();

/// Describes the command of the cvar's name, unless another command had that name first.
void DescribeCommand(const cvarRecord_t& record, std::string_view description);

/// Refreshes the mirror after a registration, which also applies a C-style latched change.
void GetCCvar(cvarRecord_t& record);

/// Refreshes the mirror after a change of value.
void SetCCvar(cvarRecord_t& record);

} // namespace Cvar

#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/format.h"
#include "common/text.h"
#include "engine/core/legacy_cvar.h"
#include "engine/core/trust.h"

namespace Cmd {
class CmdBase;
}

// The inside of the cvar registry. Other layers use cvar_registry.h.
namespace Cvar {

class CvarProxy;

/// Whose budget a stranger's cvars count in: a start of a module (Cmd::Environment::Start), or, as start 0, what one
/// kind of stranger has beside its starts: the values that the configuration file gives back as that kind's own.
struct BudgetOwner {
    Trust::Maker who = Trust::Maker::ENGINE;
    uint64_t start = 0;

    auto operator<=>(const BudgetOwner&) const = default;
};

/// What a budget holds in cvars. What its owner created stays counted while the budget lasts, also once a record goes.
struct CvarBudget {
    size_t created = 0;
    size_t bytes = 0;
    bool warned = false;
};

using BudgetMap = std::map<BudgetOwner, CvarBudget>;

/// The budget of each owner that has one.
BudgetMap& Budgets();

struct cvarRecord_t {
    std::string value;
    std::string defaultValue;
    std::optional<std::string> latchedValue; ///< With LATCHED, what the next Latch makes current
    int flags = 0;
    std::string description;
    CvarProxy* proxy = nullptr;
    cvar_t ccvar;
    /// Who made the record, or took its name over by registering it (Trust::MaySetCvar)
    Trust::Maker maker = Trust::Maker::ENGINE;
    /// Who set the current value, or the pending one when there is one
    Trust::Maker setter = Trust::Maker::ENGINE;
    /// The bytes of the value that a stranger set, counted in its budget and in Trust::Keep
    size_t keptBytes = 0;
    BudgetOwner keptBy;

    /// As it was first written.
    const std::string& Name() const { return ccvar.name; }
};

/// What the console and the listings show for a secret's value, since what they show reaches a module.
inline constexpr std::string_view SHOWN_SECRET = "(secret)";

/// How a description shows a value of the record: quoted, and not at all for a secret.
inline std::string ShownValue(const cvarRecord_t& record, std::string_view value) {
    return record.flags & SECRET ? std::string(SHOWN_SECRET) : Str::Format("\"%s^*\"", value);
}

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

#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/cvar_flags.h"
#include "engine/core/completion.h"
#include "engine/core/trust.h"

/// The flags of the cvars that have changed. Each reader clears the bits that it has acted on.
extern int cvar_modifiedFlags;

// Cvars by name, which ignores case. Main thread only. Refusals are logged, never thrown.
namespace Cvar {

class CvarProxy;

/// Creates a cvar, or takes over a name that was set earlier and keeps its value. `proxy` is null for a
/// C-style cvar. Fails if the name is invalid or has a proxy already. `who` registers it: a stranger (Trust) registers
/// only a name that no code has, new or left user-created, and within its start's budget; the engine's C-style
/// registration takes a name from a stranger's proxy.
bool Register(CvarProxy* proxy, std::string_view name, std::string_view description, int flags,
              std::string_view defaultValue, Trust::Maker who = Trust::Maker::ENGINE);

/// Detaches a cvar's proxy. The cvar stays, as a user-created one of the same maker.
void Unregister(std::string_view name);

/// The empty text for an unknown name, or for a value that `who` may not read (Trust::MayReadCvar).
std::string GetValue(std::string_view name, Trust::Maker who = Trust::Maker::ENGINE);

/// Nothing for an unknown name.
std::optional<int> GetFlags(std::string_view name);

/// Who made the cvar, or took its name over by registering it; nothing for an unknown name.
std::optional<Trust::Maker> GetMaker(std::string_view name);

/// Who set the cvar's value (its pending one, if it has one): what runs the value as commands (vstr) runs it for that
/// one. The engine for an unknown name.
Trust::Maker ValueSetter(std::string_view name);

/// The typed front that gives the cvar its meaning; null for a C-style or user-created one, or an unknown name.
const CvarProxy* GetProxy(std::string_view name);

/// Whether `who` may change the cvar, its flags or its owner (Trust::MaySetCvar). Warns when a module may not, through
/// the running command's environment, which limits a module's log. Every change below asks it.
bool MayChange(std::string_view name, Trust::Maker who);

/// What one start of a module (Cmd::Environment::Start) may make the registry keep: the cvars that it creates, and the
/// bytes of their names, values and descriptions and of the values that it sets in other cvars. Far above what a game
/// registers; every start together is bounded by Trust::MAX_KEPT_BYTES.
inline constexpr size_t MAX_START_CVARS = 8192;
inline constexpr size_t MAX_START_CVAR_BYTES = size_t{4} << 20;

/// The longest name of a command, and the longest description of a command or a cvar, that a module may give.
inline constexpr size_t MAX_MODULE_COMMAND_NAME_OR_DESCRIPTION_BYTES = 4096;

/// Sets a cvar for `who`: the engine's own code unless a command or a call says for whom. An unknown name becomes a
/// user-created cvar that `who` made.
void SetValue(std::string_view name, std::string_view value, Trust::Maker who = Trust::Maker::ENGINE);

/// Sets a read-only or set-at-start cvar, for the code that owns it.
void SetValueForce(std::string_view name, std::string_view value);

/// The path of every set. `rom` overrides READ_ONLY and SET_AT_START but not CHEAT; `warnRom` reports
/// an override that was not needed. Refuses what `who` may not change, and what passes a stranger's budget.
void InternalSetValue(std::string_view name, std::string_view value, bool rom, bool warnRom,
                      Trust::Maker who = Trust::Maker::ENGINE);

/// False for an unknown name. A temporary cvar does not take the archive flags.
bool AddFlags(std::string_view name, int flags, Trust::Maker who = Trust::Maker::ENGINE);
void ClearFlags(std::string_view name, int flags, Trust::Maker who = Trust::Maker::ENGINE);

/// The cvars whose names begin with `prefix`, folded by namespace.
Cmd::CompletionResult Complete(std::string_view prefix);

/// One "seta" line for each archived cvar, holding its pending value if it has one. A value that a stranger set is
/// written only where it may set it, and as that one's ("seta -from <who> ..."), so that it does not come back as the
/// user's.
std::string ArchiveText();

/// Whether cheat-protected cvars may change: the value of "sv_cheats".
bool CheatsAllowed();

/// Frees every cvar, for a pedantic shutdown. No cvar_t may be used afterwards.
void Shutdown();

} // namespace Cvar

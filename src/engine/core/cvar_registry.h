#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/cvar_flags.h"
#include "engine/core/completion.h"

/// The flags of the cvars that have changed. Each reader clears the bits that it has acted on.
extern int cvar_modifiedFlags;

// Cvars by name, which ignores case. Main thread only. Refusals are logged, never thrown.
namespace Cvar {

class CvarProxy;

/// Creates a cvar, or takes over a name that was set earlier and keeps its value. `proxy` is null for a
/// C-style cvar. Fails if the name is invalid or has a proxy already.
bool Register(CvarProxy* proxy, std::string_view name, std::string_view description, int flags,
              std::string_view defaultValue);

/// Detaches a cvar's proxy. The cvar stays, as a user-created one.
void Unregister(std::string_view name);

/// The empty text for an unknown name.
std::string GetValue(std::string_view name);

/// Nothing for an unknown name.
std::optional<int> GetFlags(std::string_view name);

/// The typed front that gives the cvar its meaning; null for a C-style or user-created one, or an unknown name.
const CvarProxy* GetProxy(std::string_view name);

/// Whether the current command environment may change the cvar, its flags or its owner: no module may change an
/// ENGINE_ONLY one. Warns, naming the module, when not. Every change below asks it.
bool MayChange(std::string_view name);

/// The longest name, value or description that a module may give a cvar.
inline constexpr size_t MAX_MODULE_CVAR_BYTES = 4096;

/// What each module has created of one kind of record that modules may create a bounded number of (cvars, aliases).
class ModuleCreations {
public:
    /// Each module may create `most`.
    explicit ModuleCreations(size_t most) : most_(most) {}

    /// Whether the module that the current command environment speaks for, if any, may give `name` the text `text`,
    /// creating the record when `creates`: none gets a name or text of more than MAX_MODULE_CVAR_BYTES. Counts a
    /// creation. The first time that it refuses a module, gives `warn` the module's name, since a module that meets a
    /// bound meets it again and again.
    bool Admit(std::string_view name, std::string_view text, bool creates,
               void (*warn)(std::string_view module, std::string_view name));

private:
    struct Made {
        size_t created = 0;
        bool warned = false;
    };
    size_t most_;
    std::map<std::string, Made, std::less<>> made_;
};

/// Whether the module that the current command environment speaks for, if any, may give `name` the text `value`, and
/// create the cvar if the name is new: what a module leaves in the registry is bounded. Counts a creation, and warns
/// the first time that it refuses a module. Every set asks it.
bool WithinModuleBounds(std::string_view name, std::string_view value);

/// Sets a cvar as the user would. An unknown name becomes a user-created cvar.
void SetValue(std::string_view name, std::string_view value);

/// Sets a read-only or set-at-start cvar, for the code that owns it.
void SetValueForce(std::string_view name, std::string_view value);

/// The path of every set. `rom` overrides READ_ONLY and SET_AT_START but not CHEAT; `warnRom` reports
/// an override that was not needed.
void InternalSetValue(std::string_view name, std::string_view value, bool rom, bool warnRom);

/// False for an unknown name. A temporary cvar does not take the archive flags.
bool AddFlags(std::string_view name, int flags);
void ClearFlags(std::string_view name, int flags);

/// The cvars whose names begin with `prefix`, folded by namespace.
Cmd::CompletionResult Complete(std::string_view prefix);

/// One "seta" line for each archived cvar, holding its pending value if it has one.
std::string ArchiveText();

/// Whether cheat-protected cvars may change: the value of "sv_cheats".
bool CheatsAllowed();

/// Frees every cvar, for a pedantic shutdown. No cvar_t may be used afterwards.
void Shutdown();

} // namespace Cvar

#include "engine/core/cvar_registry.h"

#include <algorithm>
#include <map>
#include <utility>

#include "common/errors.h"
#include "common/format.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar.h"
#include "engine/core/cvar_record.h"
#include "engine/core/immortal.h"
#include "engine/core/log.h"

int cvar_modifiedFlags = 0;

namespace Cvar {
namespace {

bool cheatsAllowed = true;

// What a module may make the engine keep, by its calls or by the commands that it queues. A record is never removed,
// so the names that a module creates count for the whole run. Far above what a game registers.
constexpr size_t MAX_MODULE_CVARS = 8192;

/// The module that the running command or call speaks for, if any.
std::string_view CurrentModule() {
    return Cmd::storedEnvironment->Module();
}

} // namespace

bool ModuleCreations::Admit(std::string_view name, std::string_view text, bool creates,
                            void (*warn)(std::string_view module, std::string_view name)) {
    const std::string_view module = CurrentModule();
    if (module.empty())
        return true;
    Made& made = made_[std::string(module)];
    if (name.size() <= MAX_MODULE_CVAR_BYTES && text.size() <= MAX_MODULE_CVAR_BYTES &&
        (!creates || made.created < most_)) {
        made.created += creates;
        return true;
    }
    if (!std::exchange(made.warned, true))
        warn(module, name.substr(0, 64));
    return false;
}

bool WithinModuleBounds(std::string_view name, std::string_view value) {
    static ModuleCreations& cvars = *new ModuleCreations(MAX_MODULE_CVARS);
    return cvars.Admit(name, value, !FindRecord(name), [](std::string_view module, std::string_view refused) {
        Log::Warn(
            "%s VM may create %d cvars, and give none a name or a value of more than %d bytes: refusing to set "
            "'%s', and every such cvar or value from now on",
            module, MAX_MODULE_CVARS, MAX_MODULE_CVAR_BYTES, refused);
    });
}

namespace {

/// Null, with a notice, for an invalid name.
cvarRecord_t* CreateRecord(std::string_view name, std::string_view value, int flags) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), Cmd::IsNameByte)) {
        Cmd::Notice("Invalid cvar name '%s'", name);
        return nullptr;
    }

    cvarRecord_t& record = GetCvarMap()[std::string(name)];
    record.value = record.defaultValue = value;
    record.flags = flags;
    record.ccvar.name = name;
    record.ccvar.modified = true;
    cvar_modifiedFlags |= flags;
    Cmd::AddCommand(name, GetCvarCommand(), "");
    return &record;
}

void ChangeCvarDescription(cvarRecord_t& record, std::string_view description) {
    record.description = Str::Format("\"%s^*\" - %s", record.value, description);
    DescribeCommand(record, "cvar - " + record.description);
}

/// Offers a text to the record's proxy, and takes the description of an acceptance.
ChangeResult Offer(cvarRecord_t& record, std::string_view text) {
    ChangeResult result = record.proxy->OnValueChanged(text);
    if (result.success)
        ChangeCvarDescription(record, result.description);
    return result;
}

void OfferDefault(cvarRecord_t& record) {
    if (const ChangeResult result = Offer(record, record.defaultValue); !result.success) {
        Cmd::Notice("Default value '%s' is not correct for cvar '%s': %s", record.defaultValue, record.Name(),
                    result.description);
    }
}

/// The configuration file holds the pending value, so it is out of date when that comes or goes.
void SetLatchedValue(cvarRecord_t& record, std::optional<std::string> value) {
    if (record.latchedValue != value)
        cvar_modifiedFlags |= record.flags & ARCHIVE_FLAGS;
    record.latchedValue = std::move(value);
}

void StoreValue(cvarRecord_t& record, std::string value) {
    if (record.value != value)
        cvar_modifiedFlags |= record.flags;
    record.value = std::move(value);
    record.moduleValue = !CurrentModule().empty();
    SetLatchedValue(record, std::nullopt);
    SetCCvar(record);
}

void TakeOver(cvarRecord_t& record, CvarProxy* proxy, int flags, std::string_view defaultValue) {
    record.flags = (record.flags & ~USER_CREATED) | flags;
    record.proxy = proxy;
    record.defaultValue = defaultValue;
    record.description.clear();

    // What a module gave a name before the engine took it is not the user's choice.
    if ((flags & READ_ONLY) || ((flags & CHEAT) && !cheatsAllowed) || ((flags & ENGINE_ONLY) && record.moduleValue)) {
        record.value = defaultValue;
        record.moduleValue = false;
        SetLatchedValue(record, std::nullopt);
    }

    // A refused text stays in the record, so that what the user saved is not lost.
    if (proxy && !Offer(record, record.value).success)
        OfferDefault(record);
}

bool MaySet(std::string_view name, int flags, bool rom, bool warnRom) {
    if (flags & USER_CREATED)
        return true;

    if (!rom && (flags & READ_ONLY)) {
        Cmd::Notice("%s is read only.", name);
        return false;
    }
    if (!rom && (flags & SET_AT_START)) {
        Cmd::Notice("%s can only be set at program initalization.", name);
        return false;
    }
    if (rom && warnRom && !(flags & (READ_ONLY | SET_AT_START)))
        Log::Notice("SetValueForce called on non-ROM cvar '%s'", name);
    if (!cheatsAllowed && (flags & CHEAT)) {
        Cmd::Notice("%s is cheat-protected.", name);
        return false;
    }
    return true;
}

void SetThroughProxy(cvarRecord_t& record, std::string_view name, std::string value) {
    const ChangeResult result = record.proxy->OnValueChanged(value);
    if (!result.success) {
        Cmd::Notice("Value '%s^*' is not valid for cvar %s: %s", value, name, result.description);
        return;
    }

    if (!(record.flags & LATCHED) || value == record.value) {
        StoreValue(record, std::move(value));
        ChangeCvarDescription(record, result.description);
        return;
    }

    // The proxy took the new value to test it, and must go back to the current one. That is the default
    // if the record still holds a text that the proxy refused when it registered.
    if (!record.proxy->OnValueChanged(record.value).success &&
        !record.proxy->OnValueChanged(record.defaultValue).success)
        Sys::Error("error testing new value for latched cvar %s", name);
    ChangeCvarDescription(record, Str::Format("%s - latched value \"%s^*\"", result.description, value));
    Cmd::Notice("The change to %s will take effect after restart.", name);
    SetLatchedValue(record, std::move(value));
}

void SetCheatMode(bool allowed) {
    cheatsAllowed = allowed;
    if (allowed)
        return;

    for (auto& [name, record] : GetCvarMap()) {
        if (!(record.flags & CHEAT) || (record.value == record.defaultValue && !record.latchedValue))
            continue;
        StoreValue(record, record.defaultValue);
        if (record.proxy)
            OfferDefault(record);
    }
}

Callback<Cvar<bool>> sv_cheats("sv_cheats", "can cheats be used in the current game", READ_ONLY | SYSTEM_INFO, true,
                               SetCheatMode);

} // namespace

CvarMap& GetCvarMap() {
    return Immortal<CvarMap>();
}

cvarRecord_t* FindRecord(std::string_view name) {
    const auto found = GetCvarMap().find(name);
    return found == GetCvarMap().end() ? nullptr : &found->second;
}

void DescribeCommand(const cvarRecord_t& record, std::string_view description) {
    if (Cmd::FindCommand(record.Name()) == &GetCvarCommand())
        Cmd::ChangeDescription(record.Name(), description);
}

bool MayChange(std::string_view name) {
    const cvarRecord_t* record = FindRecord(name);
    const std::string_view module = CurrentModule();
    if (!record || !(record->flags & ENGINE_ONLY) || module.empty())
        return true;
    std::string warning =
        Str::Format("%s VM may not change %s: only the engine and the user set it", module, record->Name());
    if (Cmd::storedEnvironment->Admits(warning))
        Log::Warn("%s", warning);
    return false;
}

bool Register(CvarProxy* proxy, std::string_view name, std::string_view description, int flags,
              std::string_view defaultValue) {
    cvarRecord_t* record = FindRecord(name);
    // A C-style registration is the engine's own, wherever it runs.
    if (record && proxy && !MayChange(name))
        return false;
    if (!record) {
        record = CreateRecord(name, defaultValue, flags);
        if (!record)
            return false;
        record->proxy = proxy;
        ChangeCvarDescription(*record, description);
    } else if (!record->proxy) {
        TakeOver(*record, proxy, flags, defaultValue);
    } else if (!proxy) {
        // C-style code that asks for a typed cvar shares it with its owner.
        record->flags |= flags;
    } else {
        Log::Warn("Cvar %s cannot be registered twice", name);
        return false;
    }

    GetCCvar(*record);
    return true;
}

void Unregister(std::string_view name) {
    if (cvarRecord_t* record = FindRecord(name)) {
        record->proxy = nullptr;
        record->flags |= USER_CREATED;
    }
}

std::string GetValue(std::string_view name) {
    const cvarRecord_t* record = FindRecord(name);
    return record ? record->value : std::string();
}

std::optional<int> GetFlags(std::string_view name) {
    const cvarRecord_t* record = FindRecord(name);
    return record ? std::optional(record->flags) : std::nullopt;
}

const CvarProxy* GetProxy(std::string_view name) {
    const cvarRecord_t* record = FindRecord(name);
    return record ? record->proxy : nullptr;
}

void SetValue(std::string_view name, std::string_view value) {
    InternalSetValue(name, value, false, true);
}

void SetValueForce(std::string_view name, std::string_view value) {
    InternalSetValue(name, value, true, true);
}

void InternalSetValue(std::string_view name, std::string_view value, bool rom, bool warnRom) {
    if (!MayChange(name) || !WithinModuleBounds(name, value))
        return;
    cvarRecord_t* record = FindRecord(name);
    if (!record) {
        if (cvarRecord_t* created = CreateRecord(name, value, USER_CREATED)) {
            created->moduleValue = !CurrentModule().empty();
            GetCCvar(*created);
        }
        return;
    }

    if (!MaySet(name, record->flags, rom, warnRom))
        return;
    if (record->flags & ARCHIVE)
        record->flags |= ARCHIVED;

    if (record->proxy)
        SetThroughProxy(*record, name, std::string(value));
    else
        StoreValue(*record, std::string(value));
}

void Latch(CvarProxy& proxy) {
    cvarRecord_t* record = FindRecord(proxy.Name());
    if (!record || !record->proxy)
        Sys::Error("cvar %s not registered", proxy.Name());

    record->flags |= LATCHED;
    if (!record->latchedValue)
        return;

    StoreValue(*record, *record->latchedValue);
    if (!Offer(*record, record->value).success)
        Log::Warn("BUG: failed setting cvar %s to latched value", proxy.Name());
}

bool AddFlags(std::string_view name, int flags) {
    cvarRecord_t* record = FindRecord(name);
    if (!record || !MayChange(name))
        return false;

    if ((flags & ARCHIVE_FLAGS) && (record->flags & TEMPORARY)) {
        Cmd::Notice("Cvar '%s' is temporary and will not be archived", name);
        flags &= ~ARCHIVE_FLAGS;
    }
    record->flags |= flags;
    cvar_modifiedFlags |= flags;
    return true;
}

void ClearFlags(std::string_view name, int flags) {
    if (cvarRecord_t* record = FindRecord(name); record && MayChange(name)) {
        record->flags &= ~flags;
        cvar_modifiedFlags |= flags;
    }
}

Cmd::CompletionResult Complete(std::string_view prefix) {
    Cmd::CompletionResult list;
    for (const auto& [name, record] : GetCvarMap()) {
        if (Str::IsIPrefix(prefix, name))
            list.emplace_back(name, record.description);
    }
    Cmd::NamespaceFold(list);
    return list;
}

std::string ArchiveText() {
    std::string text;
    for (const auto& [name, record] : GetCvarMap()) {
        if ((record.flags & ARCHIVED) && !(record.flags & TEMPORARY))
            text += Str::Format("seta %s %s\n", name, Cmd::Escape(record.latchedValue.value_or(record.value)));
    }
    return text;
}

bool CheatsAllowed() {
    return cheatsAllowed;
}

void Shutdown() {
    Cmd::RemoveFlaggedCommands(Cmd::FLAG_CVAR);
    GetCvarMap().clear();
}

} // namespace Cvar

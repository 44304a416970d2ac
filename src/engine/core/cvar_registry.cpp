#include "engine/core/cvar_registry.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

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

} // namespace

BudgetMap& Budgets() {
    return Immortal<BudgetMap>();
}

namespace {

/// Whether what `who` makes the record (null for a new one) keep counts in a budget and in Trust::Keep: what a stranger
/// creates, and what it sets. What a server's system info sets in the engine's cvars (only those that it publishes)
/// counts as the engine's: the info string bounds those values, and a server still sets them once its budget is met.
bool Budgeted(Trust::Maker who, const cvarRecord_t* record) {
    return Trust::IsStranger(who) && !(who == Trust::Maker::SYSTEM_INFO && record && !Trust::IsStranger(record->maker));
}

/// Who counts what `who` makes the registry keep now: the running start of the module, or, when the engine or the
/// user sets a value as a stranger's, as the configuration file does, all that that kind saved. What a server's system
/// info makes counts in the start of its own environment, the visit to that server, whoever applies its strings.
BudgetOwner OwnerNow(Trust::Maker who) {
    const Cmd::Environment* env =
        who == Trust::Maker::SYSTEM_INFO ? Cmd::SpeakersEnvironment(who) : Cmd::storedEnvironment;
    return {who, env->Start()};
}

/// What a stranger makes the record keep with the value `value`: the value, and all else when a stranger made it.
size_t StrangersBytes(const cvarRecord_t& record, std::string_view value) {
    if (!Trust::IsStranger(record.maker))
        return value.size();
    return value.size() + record.Name().size() + record.defaultValue.size() + record.description.size();
}

/// Moves what the record counts to `bytes` in the budget of `owner`, which has room for them. An owner without a
/// budget, or whose budget has ended with its start, counts them in Trust::Keep alone.
void Charge(cvarRecord_t& record, BudgetOwner owner, size_t bytes) {
    if (record.keptBytes == bytes && record.keptBy == owner)
        return;
    Trust::GiveBack(record.keptBytes);
    if (const auto found = Budgets().find(record.keptBy); found != Budgets().end())
        found->second.bytes -= std::min(record.keptBytes, found->second.bytes);
    Trust::Keep(bytes);
    if (Trust::IsStranger(owner.who))
        Budgets()[owner].bytes += bytes;
    record.keptBytes = bytes;
    record.keptBy = owner;
}

/// Whether the record is what a start that has ended left and nobody holds: made and set by strangers alone, and
/// registered by no module nor the engine. A value that the user set or saved is the user's, and stays.
bool Abandoned(const cvarRecord_t& record) {
    return record.keptBy.who == Trust::Maker::ENGINE && record.keptBy.start != 0 && Trust::IsStranger(record.maker) &&
           Trust::IsStranger(record.setter) && !record.proxy;
}

/// Whether a record may have become Abandoned since Reclaim last found none left: only the end of a start, or of the
/// proxy of a module's cvar, makes one.
bool mayReclaim = false;

/// Removes what ended starts left and nobody holds, but never `keep`, until `bytes` more fit under the bound of
/// Trust::Keep: the unsaved before the saved, each oldest start first, so that what a stranger saved goes last. Whether
/// they fit.
bool Reclaim(size_t bytes, const cvarRecord_t* keep) {
    const auto fits = [bytes] { return bytes <= Trust::MAX_KEPT_BYTES - Trust::Kept(); };
    if (!mayReclaim)
        return fits();
    std::vector<std::pair<std::pair<bool, uint64_t>, CvarMap::iterator>> left;
    CvarMap& cvars = GetCvarMap();
    for (auto it = cvars.begin(); it != cvars.end(); ++it) {
        const cvarRecord_t& record = it->second;
        if (&record != keep && Abandoned(record))
            left.emplace_back(std::pair(bool(record.flags & ARCHIVED), record.keptBy.start), it);
    }
    std::stable_sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t removed = 0;
    for (; removed < left.size() && !fits(); removed++) {
        const auto& [name, record] = *left[removed].second;
        if (Cmd::FindCommand(name) == &GetCvarCommand())
            Cmd::RemoveCommand(name);
        Trust::GiveBack(record.keptBytes);
        // The configuration file no longer holds what it saved.
        cvar_modifiedFlags |= record.flags & ARCHIVE_FLAGS;
        cvars.erase(left[removed].second);
    }
    mayReclaim = removed < left.size() || (keep && Abandoned(*keep));
    return fits();
}

/// Whether `who` may make the registry keep `bytes` in the record (null for a new one of the name `name`), and create
/// it if it is new, within its budget now (OwnerNow). Counts a creation, and warns the first time that it refuses the
/// budget.
bool Fits(Trust::Maker who, const cvarRecord_t* record, std::string_view name, size_t bytes) {
    if (!Budgeted(who, record))
        return true;
    const BudgetOwner owner = OwnerNow(who);
    CvarBudget& budget = Budgets()[owner];
    const size_t held = record ? record->keptBytes : 0;
    const size_t heldHere = record && record->keptBy == owner ? held : 0;
    if ((record || budget.created < MAX_START_CVARS) && bytes <= MAX_START_CVAR_BYTES - (budget.bytes - heldHere) &&
        (bytes <= Trust::MAX_KEPT_BYTES - (Trust::Kept() - held) || Reclaim(bytes - std::min(bytes, held), record))) {
        budget.created += !record;
        return true;
    }
    if (std::exchange(budget.warned, true))
        return false;
    if (who == Trust::Maker::SYSTEM_INFO) {
        Log::Warn(
            "A server's system info may create %d cvars and keep %d bytes in cvars in each visit: refusing to set "
            "'%s', and every such cvar or value past these bounds until the next visit",
            MAX_START_CVARS, MAX_START_CVAR_BYTES, name.substr(0, 64));
    } else {
        const bool saved = owner.start == 0;
        Log::Warn(
            "%s VM may create %d cvars and keep %d bytes in cvars %s: refusing to set '%s', and every such cvar "
            "or value %s",
            Trust::Name(who), MAX_START_CVARS, MAX_START_CVAR_BYTES,
            saved ? "in the values saved as its own" : "in each start", name.substr(0, 64),
            saved ? "saved" : "until it starts again");
    }
    return false;
}

/// A change that `who` has made to the record: one that is Budgeted counts in its budget, anyone else's gives back what
/// the value of a stranger counted.
void ChargeChange(cvarRecord_t& record, Trust::Maker who) {
    const std::string& value = record.latchedValue.value_or(record.value);
    if (Budgeted(who, &record))
        Charge(record, OwnerNow(who), StrangersBytes(record, value));
    else if (record.keptBytes)
        Charge(record, record.keptBy, Trust::IsStranger(record.maker) ? StrangersBytes(record, "") : 0);
}

// A start's budget ends with it. What its cvars keep stays in Trust::Keep, which bounds what all strangers keep, and
// moves to the budget of whoever sets them next; until then the record keeps the number of the start, without a
// budget, so that Reclaim removes what the oldest starts left first. What a kind has beside its starts (start 0: its
// saved values) is no start's, and stays.
void ForgetBudget(const Cmd::Environment* env, uint64_t start) {
    const BudgetOwner owner{env->Speaker(), start};
    if (start == 0 || Budgets().erase(owner) == 0)
        return;
    for (auto& [name, record] : GetCvarMap()) {
        if (record.keptBy == owner) {
            record.keptBy = {Trust::Maker::ENGINE, start};
            mayReclaim = true;
        }
    }
}

[[maybe_unused]] const bool forgetsBudgets = Cmd::AddRecordForgetter(ForgetBudget);

/// Null, with a notice, for an invalid name.
cvarRecord_t* CreateRecord(std::string_view name, std::string_view value, int flags, Trust::Maker who) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), Cmd::IsNameByte)) {
        Cmd::Notice("Invalid cvar name '%s'", name);
        return nullptr;
    }

    cvarRecord_t& record = GetCvarMap()[std::string(name)];
    record.value = record.defaultValue = value;
    record.flags = flags;
    record.maker = record.setter = who;
    record.ccvar.name = name;
    record.ccvar.modified = true;
    cvar_modifiedFlags |= flags;
    Cmd::AddCommand(name, GetCvarCommand(), "");
    return &record;
}

void ChangeCvarDescription(cvarRecord_t& record, std::string_view description) {
    record.description = Str::Format("%s - %s", ShownValue(record, record.value), description);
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

/// Who `who` setting the record to `value` leaves as its setter: a stranger's default stays its own, whoever brings
/// the record back to it (the engine when cheats go off, the user's "reset"), so that it never runs as theirs.
Trust::Maker SetterOf(const cvarRecord_t& record, std::string_view value, Trust::Maker who) {
    return Trust::IsStranger(record.maker) && value == record.defaultValue ? record.maker : who;
}

void StoreValue(cvarRecord_t& record, std::string value, Trust::Maker who) {
    if (record.value != value)
        cvar_modifiedFlags |= record.flags;
    record.setter = SetterOf(record, value, who);
    record.value = std::move(value);
    SetLatchedValue(record, std::nullopt);
    SetCCvar(record);
}

void TakeOver(cvarRecord_t& record, CvarProxy* proxy, int flags, std::string_view defaultValue, Trust::Maker who) {
    record.flags = (record.flags & ~USER_CREATED) | flags;
    record.maker = who;
    record.proxy = proxy;
    record.defaultValue = defaultValue;
    record.description.clear();

    // What a stranger gave the name is not the engine's choice, unless it may set what the engine now names. A
    // stranger that takes the name over keeps the value as the other's: it runs and is saved as that one's.
    if ((flags & READ_ONLY) || ((flags & CHEAT) && !cheatsAllowed) ||
        (!Trust::IsStranger(who) && !Trust::MaySetCvar(record.setter, who, record.flags))) {
        record.value = defaultValue;
        record.setter = who;
        SetLatchedValue(record, std::nullopt);
    }
    ChargeChange(record, who);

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

void SetThroughProxy(cvarRecord_t& record, std::string_view name, std::string value, Trust::Maker who) {
    const ChangeResult result = record.proxy->OnValueChanged(value);
    if (!result.success) {
        Cmd::Notice("Value '%s^*' is not valid for cvar %s: %s", value, name, result.description);
        return;
    }

    if (!(record.flags & LATCHED) || value == record.value) {
        StoreValue(record, std::move(value), who);
        ChangeCvarDescription(record, result.description);
        return;
    }

    // The proxy took the new value to test it, and must go back to the current one. That is the default
    // if the record still holds a text that the proxy refused when it registered.
    if (!record.proxy->OnValueChanged(record.value).success &&
        !record.proxy->OnValueChanged(record.defaultValue).success)
        Sys::Error("error testing new value for latched cvar %s", name);
    ChangeCvarDescription(record, Str::Format("%s - latched value %s", result.description, ShownValue(record, value)));
    Cmd::Notice("The change to %s will take effect after restart.", name);
    record.setter = SetterOf(record, value, who);
    SetLatchedValue(record, std::move(value));
}

void SetCheatMode(bool allowed) {
    cheatsAllowed = allowed;
    if (allowed)
        return;

    for (auto& [name, record] : GetCvarMap()) {
        if (!(record.flags & CHEAT) || (record.value == record.defaultValue && !record.latchedValue))
            continue;
        StoreValue(record, record.defaultValue, Trust::Maker::ENGINE);
        ChargeChange(record, Trust::Maker::ENGINE);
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

namespace {

void Refuse(std::string_view name, Trust::Maker who) {
    constexpr std::string_view FORMAT = "%s VM may not change %s: only the engine and the user set it";
    Cmd::LogWarning(FORMAT, Str::Format(FORMAT, Trust::Name(who), name));
}

} // namespace

bool MayChange(std::string_view name, Trust::Maker who) {
    const cvarRecord_t* record = FindRecord(name);
    if (!record || Trust::MaySetCvar(who, record->maker, record->flags))
        return true;
    // A server's system info leaves out what it may not set, as it always has.
    if (who != Trust::Maker::SYSTEM_INFO)
        Refuse(record->Name(), who);
    return false;
}

bool Register(CvarProxy* proxy, std::string_view name, std::string_view description, int flags,
              std::string_view defaultValue, Trust::Maker who) {
    cvarRecord_t* record = FindRecord(name);
    if (record && record->proxy && (proxy || !Trust::IsStranger(record->maker) || Trust::IsStranger(who))) {
        if (proxy) {
            Log::Warn("Cvar %s cannot be registered twice", name);
            return false;
        }
        // C-style code that asks for a typed cvar shares it with its owner.
        record->flags |= flags;
    } else if (Trust::IsStranger(who) && record && !(record->flags & USER_CREATED)) {
        // A name that code has is the engine's.
        Refuse(record->Name(), who);
        return false;
    } else if (!Fits(who, record, name, name.size() + description.size() + 2 * defaultValue.size())) {
        return false;
    } else if (!record) {
        record = CreateRecord(name, defaultValue, flags, who);
        if (!record)
            return false;
        record->proxy = proxy;
        ChangeCvarDescription(*record, description);
        ChargeChange(*record, who);
    } else {
        // A user-created record, or the engine's registration of a name that a stranger's proxy had.
        TakeOver(*record, proxy, flags, defaultValue, who);
    }

    GetCCvar(*record);
    return true;
}

void Unregister(std::string_view name) {
    if (cvarRecord_t* record = FindRecord(name)) {
        record->proxy = nullptr;
        record->flags |= USER_CREATED;
        mayReclaim = true;
    }
}

std::string GetValue(std::string_view name, Trust::Maker who) {
    const cvarRecord_t* record = FindRecord(name);
    return record && Trust::MayReadCvar(who, record->flags) ? record->value : std::string();
}

std::optional<int> GetFlags(std::string_view name) {
    const cvarRecord_t* record = FindRecord(name);
    return record ? std::optional(record->flags) : std::nullopt;
}

std::optional<Trust::Maker> GetMaker(std::string_view name) {
    const cvarRecord_t* record = FindRecord(name);
    return record ? std::optional(record->maker) : std::nullopt;
}

Trust::Maker ValueSetter(std::string_view name) {
    const cvarRecord_t* record = FindRecord(name);
    return record ? record->setter : Trust::Maker::ENGINE;
}

const CvarProxy* GetProxy(std::string_view name) {
    const cvarRecord_t* record = FindRecord(name);
    return record ? record->proxy : nullptr;
}

void SetValue(std::string_view name, std::string_view value, Trust::Maker who) {
    InternalSetValue(name, value, false, true, who);
}

void SetValueForce(std::string_view name, std::string_view value) {
    InternalSetValue(name, value, true, true);
}

void InternalSetValue(std::string_view name, std::string_view value, bool rom, bool warnRom, Trust::Maker who) {
    if (!MayChange(name, who))
        return;
    cvarRecord_t* record = FindRecord(name);
    if (!Fits(who, record, name, record ? StrangersBytes(*record, value) : name.size() + 2 * value.size()))
        return;
    if (!record) {
        if (cvarRecord_t* created = CreateRecord(name, value, USER_CREATED, who)) {
            ChargeChange(*created, who);
            GetCCvar(*created);
        }
        return;
    }

    if (!MaySet(name, record->flags, rom, warnRom))
        return;
    if (record->flags & ARCHIVE)
        record->flags |= ARCHIVED;

    if (record->proxy)
        SetThroughProxy(*record, name, std::string(value), who);
    else
        StoreValue(*record, std::string(value), who);
    ChargeChange(*record, who);
}

void Latch(CvarProxy& proxy) {
    cvarRecord_t* record = FindRecord(proxy.Name());
    if (!record || !record->proxy)
        Sys::Error("cvar %s not registered", proxy.Name());

    record->flags |= LATCHED;
    if (!record->latchedValue)
        return;

    StoreValue(*record, *record->latchedValue, record->setter);
    if (!Offer(*record, record->value).success)
        Log::Warn("BUG: failed setting cvar %s to latched value", proxy.Name());
}

bool AddFlags(std::string_view name, int flags, Trust::Maker who) {
    cvarRecord_t* record = FindRecord(name);
    if (!record || !MayChange(name, who))
        return false;
    if (!Trust::MayAddCvarFlags(who, record->maker, flags)) {
        Refuse(record->Name(), who);
        return false;
    }

    if ((flags & ARCHIVE_FLAGS) && (record->flags & TEMPORARY)) {
        Cmd::Notice("Cvar '%s' is temporary and will not be archived", name);
        flags &= ~ARCHIVE_FLAGS;
    }
    record->flags |= flags;
    cvar_modifiedFlags |= flags;
    return true;
}

void ClearFlags(std::string_view name, int flags, Trust::Maker who) {
    if (cvarRecord_t* record = FindRecord(name); record && MayChange(name, who)) {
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
        // A stranger's value in what the engine or the user made is never written: the stranger may not set it.
        if (!(record.flags & ARCHIVED) || (record.flags & TEMPORARY) ||
            (!Trust::IsStranger(record.maker) && !Trust::MaySetCvar(record.setter, record.maker, record.flags)))
            continue;
        const std::string from =
            Trust::IsStranger(record.setter) ? Str::Format("-from %s ", Cmd::Escape(Trust::Name(record.setter))) : "";
        text += Str::Format("seta %s%s %s\n", from, name, Cmd::Escape(record.latchedValue.value_or(record.value)));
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

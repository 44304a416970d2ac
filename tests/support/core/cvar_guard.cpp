#include "support/core/cvar_guard.h"

#include "engine/core/command.h"
#include "engine/core/cvar.h"
#include "engine/core/cvar_record.h"
#include "engine/core/cvar_registry.h"

namespace Testing {

CvarGuard::CvarGuard(bool forgetCStyle)
    : budgets_(Cvar::Budgets()), modifiedFlags_(cvar_modifiedFlags), forgetCStyle_(forgetCStyle) {
    for (const auto& [name, record] : Cvar::GetCvarMap())
        saved_.emplace(
            name, Saved{record.value, record.latchedValue, record.flags, record.ccvar.text, record.ccvar.latchedText,
                        record.maker, record.setter, record.keptBytes, record.keptBy});
}

CvarGuard::~CvarGuard() {
    Cvar::CvarMap& cvars = Cvar::GetCvarMap();
    for (auto next = cvars.begin(); next != cvars.end();) {
        const auto current = next++;
        auto& [name, record] = *current;
        const auto found = saved_.find(name);
        // One that a user or a module made meanwhile goes, as a later registration would find it otherwise; nothing
        // else can hold it.
        if (found == saved_.end() && !record.proxy && (forgetCStyle_ || (record.flags & Cvar::USER_CREATED))) {
            if (Cmd::FindCommand(name) == &Cvar::GetCvarCommand())
                Cmd::RemoveCommand(name);
            Trust::GiveBack(record.keptBytes);
            cvars.erase(current);
            continue;
        }
        // One that code made meanwhile stays, at its default and as unsaved as a cvar never set.
        const Saved was = found != saved_.end()
                              ? found->second
                              : Saved{record.defaultValue, std::nullopt, record.flags & ~Cvar::ARCHIVED,
                                      record.defaultValue, std::nullopt, record.maker,
                                      record.maker};
        record.flags = record.ccvar.flags = was.flags;
        record.maker = was.maker;
        record.setter = was.setter;
        Trust::GiveBack(record.keptBytes);
        Trust::Keep(was.keptBytes);
        record.keptBytes = was.keptBytes;
        record.keptBy = was.keptBy;
        record.latchedValue = was.latchedValue;
        if (record.value == was.value && record.ccvar.text == was.mirrorText &&
            record.ccvar.latchedText == was.mirrorLatchedText)
            continue;
        // The record first: a callback of the typed front may read it.
        record.value = was.value;
        if (record.proxy)
            record.proxy->OnValueChanged(was.value);
        // The mirror's current text at once, which a set would only latch, then what it had pending.
        record.value = was.mirrorText;
        record.flags &= ~Cvar::LEGACY_LATCH;
        Cvar::SetCCvar(record);
        record.flags = was.flags;
        record.value = was.value;
        if (was.mirrorLatchedText)
            Cvar::SetCCvar(record);
    }
    Cvar::Budgets() = budgets_;
    cvar_modifiedFlags = modifiedFlags_;
}

} // namespace Testing

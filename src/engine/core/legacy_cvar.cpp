/*
 * Keeps the C-style mirror inside a registry record in step with the record's value, and offers
 * the by-name calls on top of it. GetCCvar takes over the value even if it was latched, while
 * SetCCvar may hold a change back; both end by rebuilding the description from the mirror. The
 * Cvar_ functions go through the registry and hand out pointers into its records.
 */
#include "engine/core/legacy_cvar.h"

#include "common/info_string.h"
#include "engine/core/cvar_record.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"

namespace Cvar {
namespace {

// Describes the mirror, not the record, so it must run after the mirror is updated. A record with
// a proxy keeps the description it has.
void SetCStyleDescription(cvarRecord_t& record) {
    if (record.proxy)
        return;

    const cvar_t& mirror = record.ccvar;
    record.description = ShownValue(record, mirror.text);
    if (mirror.latchedText)
        record.description += " - latched value " + ShownValue(record, *mirror.latchedText);
    DescribeCommand(record, record.description);
}

/// Makes the record's value the mirror's current text.
void CatchUp(cvarRecord_t& record) {
    cvar_t& mirror = record.ccvar;
    mirror.latchedText.reset();
    // An equal text leaves `modified` and cvar_modifiedFlags alone, but by now any latched value
    // is gone.
    if (mirror.text == record.value)
        return;

    mirror.text = record.value;
    mirror.floatValue = Str::Atof(mirror.text);
    mirror.intValue = Str::Atoi(mirror.text);
    mirror.modified = true;
    cvar_modifiedFlags |= record.flags;
}

} // namespace

void GetCCvar(cvarRecord_t& record) {
    record.ccvar.defaultText = record.defaultValue;
    record.ccvar.flags = record.flags;
    CatchUp(record);
    SetCStyleDescription(record);
}

void SetCCvar(cvarRecord_t& record) {
    cvar_t& mirror = record.ccvar;
    // With LEGACY_LATCH and text 1, setting 2 leaves the text at 1 and latches 2. Setting 1 again
    // matches the text, so CatchUp drops the latch and raises no flag.
    if ((record.flags & LEGACY_LATCH) && mirror.text != record.value) {
        Log::Notice("The change to %s will take effect after restart.", mirror.name);
        mirror.latchedText = record.value;
        mirror.modified = true;
    } else {
        CatchUp(record);
    }
    SetCStyleDescription(record);
}

} // namespace Cvar

cvar_t* Cvar_Get(std::string_view name, std::string_view value, int flags) {
    Cvar::Register(nullptr, name, "--", flags, value);
    return Cvar_FindVar(name);
}

cvar_t* Cvar_FindVar(std::string_view name) {
    Cvar::cvarRecord_t* record = Cvar::FindRecord(name);
    return record ? &record->ccvar : nullptr;
}

void Cvar_Set(std::string_view name, std::string_view value) {
    Cvar::InternalSetValue(name, value, true, false);
}

void Cvar_Reset(std::string_view name) {
    if (const cvar_t* cvar = Cvar_FindVar(name))
        Cvar_Set(name, cvar->defaultText);
}

namespace {

std::string InfoString(int bits, bool big, bool shown) {
    std::string info;
    for (const auto& [name, record] : Cvar::GetCvarMap()) {
        if (!(record.flags & bits))
            continue;
        // An empty secret is left unmasked, which tells it from one that is set.
        const bool masked = shown && record.flags & Cvar::SECRET && !record.value.empty();
        Info_SetValueForKey(info, name, masked ? Cvar::SHOWN_SECRET : record.value, big);
    }
    return info;
}

} // namespace

std::string Cvar_InfoString(int bits, bool big) {
    return InfoString(bits, big, false);
}

std::string Cvar_ShownInfoString(int bits) {
    return InfoString(bits, false, true);
}

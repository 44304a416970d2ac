/*
 * Keeps two lists that static setting objects fill from their constructors, and applies them when
 * the renderer starts. RegisterAll ties each C-style setting to its cvar record and checks its
 * bounds, while R_LatchSettings releases the pending values of the typed settings.
 */
#include "engine/renderer/gl/setting_types.h"

#include <utility>
#include <vector>

#include "common/text.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"

namespace {

// Built on first use, because static settings in other source files may be constructed before the
// statics of this one.
std::vector<LegacySetting*>& LegacySettings() {
    static std::vector<LegacySetting*> settings;
    return settings;
}

std::vector<std::pair<Cvar::CvarProxy*, LatchPoint>>& LatchedSettings() {
    static std::vector<std::pair<Cvar::CvarProxy*, LatchPoint>> settings;
    return settings;
}

// The latch would hold the new value back, so it is lifted around the set. A cvar that had none
// gets none, since latch is then 0.
void SetPastLatch(const cvar_t& cvar, std::string_view text) {
    const int latch = cvar.flags & Cvar::LEGACY_LATCH;
    Cvar::ClearFlags(cvar.name, latch);
    Cvar_Set(cvar.name, text);
    Cvar::AddFlags(cvar.name, latch);
}

} // namespace

void AssertCvarRange(cvar_t* cvar, float minValue, float maxValue, bool shouldBeIntegral) {
    // A floatValue of 2.5 with an intValue of 2 fails this test, and the text becomes "2".
    if (shouldBeIntegral && static_cast<float>(cvar->intValue) != cvar->floatValue) {
        Log::Warn("cvar '%s' must be integral (%f)", cvar->name, cvar->floatValue);
        SetPastLatch(*cvar, Str::Format("%d", cvar->intValue));
    }

    // Negated so that NaN is out of range too.
    if (!(cvar->floatValue >= minValue)) {
        Log::Warn("cvar '%s' out of range (%g < %g)", cvar->name, cvar->floatValue, minValue);
        SetPastLatch(*cvar, Str::Format("%f", minValue));
    } else if (cvar->floatValue > maxValue) {
        Log::Warn("cvar '%s' out of range (%g > %g)", cvar->name, cvar->floatValue, maxValue);
        SetPastLatch(*cvar, Str::Format("%f", maxValue));
    }
}

LegacySetting::LegacySetting(const char* name, const char* defaultText, int flags, std::optional<Bounds> bounds,
                             bool integral)
    : bounds_(bounds), integral_(integral) {
    // Until RegisterAll runs, record_ points at this copy, so its numbers are parsed here from the
    // default text.
    declared_.name = name;
    declared_.text = defaultText;
    declared_.flags = flags;
    declared_.floatValue = Str::Atof(defaultText);
    declared_.intValue = Str::Atoi(defaultText);
    LegacySettings().push_back(this);
}

void LegacySetting::RegisterAll() {
    for (LegacySetting* setting : LegacySettings()) {
        const cvar_t& declared = setting->declared_;
        setting->record_ = Cvar_Get(declared.name, declared.text, declared.flags);
        // A setting without bounds skips the whole check, the integral one included.
        if (const std::optional<Bounds>& bounds = setting->bounds_)
            AssertCvarRange(setting->record_, bounds->min, bounds->max, setting->integral_);
    }
}

bool LegacySetting::TakeModified() {
    // Reading the flag also clears it, so a second caller would miss the change.
    return std::exchange(record_->modified, false);
}

void LegacySetting::SetNow(std::string_view text) {
    SetPastLatch(*record_, text);
}

void R_AddLatchedSetting(Cvar::CvarProxy& setting, LatchPoint point) {
    LatchedSettings().emplace_back(&setting, point);
}

void R_LatchSettings(LatchPoint point) {
    for (const auto& [setting, settingPoint] : LatchedSettings()) {
        if (settingPoint == point)
            Cvar::Latch(*setting);
    }
}

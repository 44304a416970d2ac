#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/cvar.h"
#include "engine/core/legacy_cvar.h"

/// Corrects a cvar that is out of range or, if it should be integral, is not. It warns, and overrides a latch.
void AssertCvarRange(cvar_t* cvar, float minValue, float maxValue, bool shouldBeIntegral);

/// A C-style cvar that every renderer start registers, which is also when a latched change takes effect.
/// It accepts any text, and reads as its default until the first start. Static objects only.
class LegacySetting {
public:
    struct Bounds {
        float min;
        float max;
    };

    LegacySetting(const LegacySetting&) = delete;
    LegacySetting& operator=(const LegacySetting&) = delete;

    /// Registers them all and corrects those that are out of bounds.
    static void RegisterAll();

    /// Whether the value has changed, or been registered for the first time, since the last call.
    bool TakeModified();

    /// Changes the value at once, even if the setting is latched.
    void SetNow(std::string_view text);

protected:
    LegacySetting(const char* name, const char* defaultText, int flags, std::optional<Bounds> bounds, bool integral);

    const cvar_t& Record() const { return *record_; }

private:
    cvar_t declared_;
    cvar_t* record_ = &declared_;
    std::optional<Bounds> bounds_;
    bool integral_;
};

/// A whole number, or a switch that is on when it is not 0.
class IntSetting : public LegacySetting {
public:
    IntSetting(const char* name, const char* defaultText, int flags = 0, std::optional<Bounds> bounds = {})
        : LegacySetting(name, defaultText, flags, bounds, true) {}

    int Get() const { return Record().intValue; }
};

class FloatSetting : public LegacySetting {
public:
    FloatSetting(const char* name, const char* defaultText, int flags = 0, std::optional<Bounds> bounds = {})
        : LegacySetting(name, defaultText, flags, bounds, false) {}

    float Get() const { return Record().floatValue; }
};

class TextSetting : public LegacySetting {
public:
    TextSetting(const char* name, const char* defaultText, int flags = 0)
        : LegacySetting(name, defaultText, flags, {}, false) {}

    const std::string& Get() const { return Record().text; }
};

enum class LatchPoint {
    RENDERER_START, ///< Every start, a change of map included.
    GL_START,       ///< A start that opens a window.
};

void R_AddLatchedSetting(Cvar::CvarProxy& setting, LatchPoint point);

/// Applies the pending values of the settings of that point.
void R_LatchSettings(LatchPoint point);

/// A typed cvar whose changes wait for the next start. Static objects only.
template <typename Base, LatchPoint POINT = LatchPoint::RENDERER_START>
class Latched : public Base {
public:
    template <typename... Rest>
    Latched(std::string_view name, std::string_view description, int flags, Rest... rest)
        : Base(name, description, flags, rest...) {
        R_AddLatchedSetting(*this, POINT);
    }
};

using BoolCvar = Cvar::Cvar<bool>;
using IntCvar = Cvar::Cvar<int>;
using RangeCvar = Cvar::Range<IntCvar>;

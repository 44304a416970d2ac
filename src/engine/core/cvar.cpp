/*
 * Connects typed cvars to the registry, which holds their values as text. A proxy registers its
 * default as text, and SetText sends new text to the registry by name; the typed value changes
 * when that text is offered to OnValueChanged. The ValueType conversions decide which text is
 * accepted and how a value is written back.
 */
#include "engine/core/cvar.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/format.h"
#include "common/text.h"
#include "engine/core/cvar_record.h"
#include "engine/core/cvar_registry.h"

namespace Cvar {

CvarProxy::CvarProxy(std::string_view name, int flags, std::string defaultValue)
    : name_(name), flags_(flags), defaultValue_(std::move(defaultValue)) {}

CvarProxy::~CvarProxy() {
    // The name may belong to another proxy or to none, and then its record must stay as it is.
    if (const cvarRecord_t* record = FindRecord(name_); record && record->proxy == this)
        Unregister(name_);
}

bool CvarProxy::Register(std::string_view description, Trust::Maker who) {
    return ::Cvar::Register(this, name_, description, flags_, defaultValue_, who);
}

void CvarProxy::SetText(std::string_view text) {
    SetValue(name_, text);
}

std::string CvarProxy::TypeMessage(std::string_view text, std::string_view typeWord) {
    return Str::Format("value \"%s^*\" is not of type '%s' as expected", text, typeWord);
}

std::optional<bool> ValueType<bool>::Parse(std::string_view text) {
    constexpr std::pair<std::string_view, std::string_view> SPELLINGS[] = {
        {"1", "0"}, {"on", "off"}, {"yes", "no"}, {"true", "false"}, {"enable", "disable"}};
    for (const auto& [yes, no] : SPELLINGS) {
        if (text == yes || text == no)
            return text == yes;
    }
    return std::nullopt;
}

std::string ValueType<bool>::Format(bool value) {
    return value ? "on" : "off";
}

std::optional<int> ValueType<int>::Parse(std::string_view text) {
    return Str::ParseInt(text);
}

std::string ValueType<int>::Format(int value) {
    return std::to_string(value);
}

std::optional<unsigned long> ValueType<unsigned long>::Parse(std::string_view text) {
    unsigned long value = 0;
    // A minus sign or a leading space is refused, as is a number too large for the type.
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{})
        return std::nullopt;
    return value;
}

std::string ValueType<unsigned long>::Format(unsigned long value) {
    return std::to_string(value);
}

std::optional<float> ReadLeadingFloat(const std::string& text) {
    char* end = nullptr;
    // strtof sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    const float value = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || errno == ERANGE)
        return std::nullopt;
    return value;
}

std::optional<float> ValueType<float>::Parse(std::string_view text) {
    const std::optional<float> value = ReadLeadingFloat(std::string(text));
    // strtof also reads "inf" and "nan"; a float cvar takes neither.
    return value && std::isfinite(*value) ? value : std::nullopt;
}

std::string ValueType<float>::Format(float value) {
    // Seven digits write 0.1f as 0.1, where nine would give 0.100000001.
    return Str::Format("%.7g", value);
}

// These match the extern templates in the header: one declared there but not instantiated here can
// fail to link.
template class Cvar<bool>;
template class Cvar<int>;
template class Cvar<float>;
template class Cvar<std::string>;
template class Range<Cvar<int>>;
template class Cvar<unsigned long>;
template class Range<Cvar<unsigned long>>;
template class Range<Cvar<float>>;

} // namespace Cvar

#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The parts of a locale name such as "en_US.UTF-8".
struct LocaleName {
    /// In lower case, and never empty.
    std::string language;
    /// In upper case.
    std::string territory;
    /// The code set or modifier.
    std::string rest;

    bool operator==(const LocaleName&) const = default;
};

/// Reads a locale name, or the first of a list with colons. Nothing if it does not begin with a language.
std::optional<LocaleName> accumulate_locstring(std::string_view text);

namespace Sys {

/// Makes the C library's character functions use UTF-8, or warns.
void ChooseCharacterLocale();

/// Sets the cvar "language" from the environment, unless the user has set it.
void ChooseLanguage();

} // namespace Sys

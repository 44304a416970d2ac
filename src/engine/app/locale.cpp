/*
 * Sets the C library's character locale and the default language of the UI. The two are
 * independent: the first tries locale names until one is accepted, while the second parses
 * environment variables with accumulate_locstring and changes only a cvar.
 */
#include "engine/app/locale.h"

#include <algorithm>
#include <clocale>

#include "common/cvar_flags.h"
#include "common/text.h"
#include "engine/app/platform.h"
#include "engine/core/cvar.h"
#include "engine/core/log.h"

namespace {

Cvar::Cvar<std::string> language("language", "language for UI text", Cvar::NONE, "");

/// Takes the leading letters and digits, and the separator after them, off `text`.
std::string_view TakeWord(std::string_view& text) {
    const std::string_view word(text.begin(), std::find_if_not(text.begin(), text.end(), Str::IsAlnum));
    text.remove_prefix(std::min(word.size() + 1, text.size()));
    return word;
}

bool SetUtf8Locale() {
    for (const char* name : {"C.UTF-8", "UTF-8", "en_US.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, name))
            return true;
    }

    const char* users = std::setlocale(LC_CTYPE, "");
    if (!users)
        return false;
    // The copy is needed because the next `setlocale` may overwrite the text. "de_DE.ISO-8859-1"
    // becomes "de_DE.UTF-8"; a name without a dot is tried unchanged.
    std::string name = users;
    if (const size_t dot = name.rfind('.'); dot != name.npos)
        name.replace(dot, name.npos, ".UTF-8");
    return std::setlocale(LC_CTYPE, name.c_str());
}

std::string EnvironmentLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
        if (const std::optional<LocaleName> name = accumulate_locstring(Sys::GetEnv(variable)))
            return name->language;
    }
    return "en";
}

} // namespace

std::optional<LocaleName> accumulate_locstring(std::string_view text) {
    text = text.substr(0, text.find(':'));
    LocaleName name;
    // From "en_US.UTF-8" this takes "en" and leaves "US.UTF-8"; the next line takes "US" and
    // leaves "UTF-8".
    name.language = Str::ToLower(TakeWord(text));
    name.territory = Str::ToUpper(TakeWord(text));
    name.rest = text;
    return name.language.empty() ? std::nullopt : std::optional(name);
}

void Sys::ChooseCharacterLocale() {
    if (SetUtf8Locale())
        return;
    // SetUtf8Locale may have switched to the user's own locale before it failed, so this goes back
    // to a known one.
    std::setlocale(LC_CTYPE, "C");
    Log::Warn("Could not set locale to UTF-8, unicode characters may not display correctly");
}

void Sys::ChooseLanguage() {
    if (language.Get().empty())
        language.Set(EnvironmentLanguage());
}

/*
 * Shortens and checks material names; the cut names are views into the caller's text, which must
 * outlive them.
 */
#include "engine/renderer/material/names.h"

#include "common/limits.h"
#include "engine/core/log.h"

std::string_view CutName(std::string_view name) {
    return Str::UpToNul(name.substr(0, MAX_GPATH - 1));
}

std::string_view PrepareName(std::string_view name) {
    name = CutName(name);
    size_t last = name.find_last_of("./");
    // The dot must come after the last slash and not be the first character: "a/b.tga" becomes
    // "a/b", while "a.b/c" and ".tga" stay whole.
    bool hasExtension = last != name.npos && last > 0 && name[last] == '.';
    return hasExtension ? name.substr(0, last) : name;
}

bool CheckNameLength(std::string_view caller, std::string_view name, std::string_view suffix) {
    // Strictly less, which leaves room for a terminating NUL.
    if (name.size() + suffix.size() < MAX_GPATH)
        return true;
    Log::Warn("%s Shader name %s%s length longer than MAX_GPATH %d", caller, name, suffix, MAX_GPATH);
    return false;
}

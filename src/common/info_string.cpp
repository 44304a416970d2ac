/*
 * Reads and edits info strings and converts them to and from maps. TakePair cuts one pair off the
 * front of a view, and the lookups, the filter and the printing repeat it until the view is empty.
 * Pairs are views into the caller's text, so an edit turns a pair's address into an offset and
 * must search again after an erase. The conversion to a map splits the text without TakePair.
 */
#include "common/info_string.h"

#include <optional>

#include "common/errors.h"
#include "common/text.h"

namespace {

constexpr size_t NPOS = std::string_view::npos;

struct Pair {
    std::string_view key;
    /// Absent when the text ends right after the key.
    std::optional<std::string_view> value;
    /// Key and value with their backslashes.
    std::string_view whole;
};

// Takes at least one character from a text that is not empty, so the callers' loops end. For
// `\a\1\b\2`, keyStart is 1 and keyEnd is 2, so `\a\1` is taken and `\b\2` is left. The leading
// backslash may be missing.
Pair TakePair(std::string_view& rest) {
    size_t keyStart = rest.starts_with('\\');
    size_t keyEnd = rest.find('\\', keyStart);
    Pair pair;
    pair.whole = rest.substr(0, keyEnd == NPOS ? NPOS : rest.find('\\', keyEnd + 1));
    pair.key = rest.substr(0, keyEnd).substr(keyStart);
    if (keyEnd != NPOS)
        pair.value = pair.whole.substr(keyEnd + 1);
    rest.remove_prefix(pair.whole.size());
    return pair;
}

std::optional<Pair> FindPair(std::string_view info, std::string_view key) {
    while (!info.empty()) {
        // A last key without a value does not count as found, so callers read the value of a
        // result without testing it.
        if (Pair pair = TakePair(info); pair.value && Str::IsIEqual(pair.key, key))
            return pair;
    }
    return std::nullopt;
}

size_t Limit(bool big) {
    return big ? BIG_INFO_STRING : MAX_INFO_STRING;
}

/// Whether the pair holds `c`, which is then reported under `name`.
bool Refuses(std::string_view key, std::string_view value, char c, std::string_view name) {
    if (key.find(c) == NPOS && value.find(c) == NPOS)
        return false;
    Sys::Notice(Str::Format("Can't use keys or values with a %s", name));
    return true;
}

} // namespace

std::string Info_ValueForKey(std::string_view info, std::string_view key) {
    if (info.size() >= BIG_INFO_STRING)
        Sys::Drop("Info_ValueForKey: oversize infostring [%s] [%s]", info, key);
    std::optional<Pair> pair = FindPair(info, key);
    return std::string(pair ? *pair->value : "");
}

void Info_RemoveKey(std::string& info, std::string_view key, bool big) {
    if (info.size() >= Limit(big))
        Sys::Drop("Info_RemoveKey: oversize infostring [%s] [%s]", info, key);
    if (std::optional<Pair> pair = FindPair(info, key))
        info.erase(pair->whole.data() - info.data(), pair->whole.size());
}

void Info_SetValueForKey(std::string& info, std::string_view key, std::string_view value, bool big) {
    if (info.size() >= Limit(big))
        Sys::Drop("Info_SetValueForKey: oversize infostring [%s] [%s] [%s]", info, key, value);
    if (Refuses(key, value, '\\', "\\") || Refuses(key, value, ';', "semicolon") || Refuses(key, value, '"', "\""))
        return;

    // An empty value makes an empty pair, so the append below adds nothing and the key is just
    // removed.
    std::string pair = value.empty() ? "" : Str::Format("\\%s\\%s", key, value);
    // Every pair of the key goes, as the text may come from elsewhere with the key twice in other cases.
    while (std::optional<Pair> old = FindPair(info, key))
        info.erase(old->whole.data() - info.data(), old->whole.size());
    // Measured once the old pairs are gone, so their room is reused. With 1000 characters left and
    // a limit of 1024, a pair of 23 fits and one of 24 does not.
    if (info.size() + pair.size() < Limit(big))
        info += pair;
    else
        Sys::Notice("Info string length exceeded");
}

std::string Info_WholePairs(std::string_view info) {
    std::string whole;
    while (!info.empty()) {
        // Of `\a\\b\2\c` this keeps `\b\2`, since a has an empty value and c has none.
        if (Pair pair = TakePair(info); !pair.key.empty() && pair.value && !pair.value->empty())
            whole.append("\\").append(pair.key).append("\\").append(*pair.value);
    }
    return whole;
}

void Info_Print(std::string_view info, void (*print)(std::string_view line)) {
    // A lone backslash at the end would otherwise print as an empty key with a missing value.
    while (!info.empty() && info != "\\") {
        Pair pair = TakePair(info);
        print(Str::Format("%-20s%s", pair.key, pair.value.value_or("MISSING VALUE")));
    }
}

InfoMap InfoStringToMap(std::string_view info) {
    InfoMap map;
    info.remove_prefix(!info.empty());
    while (!info.empty()) {
        std::string_view key = Str::TakeUntil(info, '\\');
        std::string_view value = Str::TakeUntil(info, '\\');
        if (!key.empty())
            map[std::string(key)] = value;
    }
    return map;
}

void InfoMapSet(InfoMap& map, std::string_view key, std::string_view value) {
    // The map's own order tells upper from lower case, so a lookup would miss other spellings of
    // the key.
    std::erase_if(map, [&](const auto& pair) { return Str::IsIEqual(pair.first, key); });
    if (!value.empty())
        map.emplace(key, value);
}

std::string InfoMapToString(const InfoMap& map) {
    std::string info;
    for (const auto& [key, value] : map) {
        if (!Refuses(key, value, '\\', "\\") && !value.empty())
            info += '\\' + key + '\\' + value;
    }
    return info;
}

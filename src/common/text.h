#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/format.h"

// Everything here knows only ASCII, whatever the locale.
namespace Str {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool IsAlpha(char c) {
    return IsUpper(c) || IsLower(c);
}
constexpr bool IsAlnum(char c) {
    return IsAlpha(c) || IsDigit(c);
}
constexpr bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr char ToLower(char c) {
    return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ToUpper(char c) {
    return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

/// The value of a hexadecimal digit, or -1.
constexpr int HexValue(char c) {
    c = ToLower(c);
    return IsDigit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);

bool IsIEqual(std::string_view a, std::string_view b);
bool IsIPrefix(std::string_view prefix, std::string_view text);
bool IsISuffix(std::string_view suffix, std::string_view text);

/// For containers keyed by names that ignore case. All three allow lookups by a view.
struct IHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept;
};
struct IEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return IsIEqual(a, b); }
};
struct ILess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

/// The text before its first zero byte, as C would see it.
constexpr std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

/// The text in a fixed field that need not end in a zero.
constexpr std::string_view FromField(std::span<const char> field) {
    return UpToNul({field.data(), field.size()});
}

std::string_view Trim(std::string_view text);

/// Takes up to `count` characters off the front of `rest`.
constexpr std::string_view Take(std::string_view& rest, size_t count) {
    const std::string_view taken = rest.substr(0, count);
    rest.remove_prefix(taken.size());
    return taken;
}

/// The first place from `at` on whose character fails the test.
constexpr size_t EndOfRun(std::string_view text, size_t at, auto test) {
    return std::find_if_not(text.begin() + at, text.end(), test) - text.begin();
}

/// Takes a "//" comment up to its line break, or a "/*" comment through its end, off the front of `rest`. False
/// where no comment starts there.
constexpr bool TakeComment(std::string_view& rest) {
    if (rest.starts_with("//")) {
        Take(rest, rest.find('\n'));
    } else if (rest.starts_with("/*")) {
        Take(rest, rest.find("*/", 2));
        Take(rest, 2);
    } else {
        return false;
    }
    return true;
}

/// Takes what stands before the next separator, and the separator, off the front of `rest`.
std::string_view TakeUntil(std::string_view& rest, char separator);

/// The pieces between separators, without the empty ones.
std::vector<std::string_view> Split(std::string_view text, char separator);

/// The number at the start of the text, or 0, as atoi and atof read it. An integer saturates.
int Atoi(std::string_view text);
float Atof(std::string_view text);

/// The integer, if the text is an optional sign and decimal digits, nothing else, and within range.
std::optional<int> ParseInt(std::string_view text);

} // namespace Str

/// Copies as much as fits and ends it with a zero; never pads. Drops when there is no room even for that.
void G_strncpyz(std::span<char> dest, std::string_view src);

/// G_strncpyz with a notice when the text is cut.
void Com_sprintf(std::span<char> dest, std::string_view text);

template <typename First, typename... Rest>
void Com_sprintf(std::span<char> dest, std::string_view format, const First& first, const Rest&... rest) {
    Com_sprintf(dest, Str::Format(format, first, rest...));
}

/// Returns the text, or drops when it is too long for any message of the engine.
std::string va(std::string text);

template <typename First, typename... Rest>
std::string va(std::string_view format, const First& first, const Rest&... rest) {
    return va(Str::Format(format, first, rest...));
}

/// Where `needle` first occurs, ignoring case, or npos.
size_t G_stristr(std::string_view haystack, std::string_view needle);

/// Whether the name begins with text that the filter matches. The filter knows `*`, `?` and sets such as `[a-c]`; a
/// star settles for the first place where the literal text after it occurs.
bool Com_Filter(std::string_view filter, std::string_view name, bool caseSensitive);

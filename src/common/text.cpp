/*
 * Implements ASCII text helpers on string views, bounded copies into character buffers and a
 * wildcard match. Comparison, hashing and ordering all fold letters with the same ToLower, so
 * names that are equal without case also hash alike and sort as equal; a change to one has to be
 * made to all. Trim, TakeUntil and Split return views into the caller's text, which must outlive
 * them. Text that cannot be handled at all ends in Sys::Drop.
 */
#include "common/text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "common/errors.h"

namespace Str {
namespace {

bool SameLetter(char a, char b) {
    return ToLower(a) == ToLower(b);
}

} // namespace

std::string ToLower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = ToLower(c);
    return result;
}

std::string ToUpper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = ToUpper(c);
    return result;
}

bool IsIEqual(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameLetter);
}

bool IsIPrefix(std::string_view prefix, std::string_view text) {
    // substr stops at the end of a shorter text, and the unequal lengths then fail the comparison.
    return IsIEqual(prefix, text.substr(0, prefix.size()));
}

bool IsISuffix(std::string_view suffix, std::string_view text) {
    // The size has to be tested first, or the subtraction would wrap around.
    return text.size() >= suffix.size() && IsIEqual(suffix, text.substr(text.size() - suffix.size()));
}

size_t IHash::operator()(std::string_view text) const noexcept {
    // FNV-1a, which needs no lower-case copy.
    uint64_t hash = 0xcbf29ce484222325;
    for (char c : text)
        hash = (hash ^ static_cast<uint8_t>(ToLower(c))) * 0x100000001b3;
    return hash;
}

bool ILess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared as unsigned, bytes from 0x80 up sort after ASCII whether or not char is signed.
        return static_cast<uint8_t>(ToLower(x)) < static_cast<uint8_t>(ToLower(y));
    });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view TakeUntil(std::string_view& rest, char separator) {
    std::string_view piece = rest.substr(0, rest.find(separator));
    // The extra 1 is the separator; the last piece has none, so the count is capped. "a,b" gives
    // "a" and leaves "b", then gives "b" and leaves nothing.
    rest.remove_prefix(std::min(piece.size() + 1, rest.size()));
    return piece;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        if (std::string_view piece = TakeUntil(text, separator); !piece.empty())
            pieces.push_back(piece);
    }
    return pieces;
}

int Atoi(std::string_view text) {
    // strtoll needs a terminating zero, which a view may lack, hence the copy. It saturates to
    // long long itself, and the clamp then narrows to int.
    long long value = std::strtoll(std::string(text).c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

float Atof(std::string_view text) {
    return std::strtof(std::string(text).c_str(), nullptr);
}

std::optional<int> ParseInt(std::string_view text) {
    // from_chars takes a minus but no plus. Requiring a digit after the plus keeps "+-5" from
    // passing.
    if (text.size() > 1 && text[0] == '+' && IsDigit(text[1]))
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping early means trailing characters, so "12a" is refused; empty text is an error
    // already.
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace Str

void G_strncpyz(std::span<char> dest, std::string_view src) {
    if (dest.empty())
        Sys::Drop("G_strncpyz: destsize < 1");
    // copy returns how many characters it wrote, which is where the zero goes: "hello" in four
    // bytes becomes "hel" and a zero.
    dest[src.copy(dest.data(), dest.size() - 1)] = '\0';
}

void Com_sprintf(std::span<char> dest, std::string_view text) {
    // Equal sizes are too long as well, because the zero needs a byte: four characters require
    // five.
    if (text.size() >= dest.size()) {
        Sys::Notice(
            Str::Format("Com_sprintf: Output length %d too short, %d bytes required.", dest.size(), text.size() + 1));
    }
    G_strncpyz(dest, text);
}

std::string va(std::string text) {
    constexpr size_t LIMIT = 32000;
    if (text.size() >= LIMIT)
        Sys::Drop("Attempted to overrun string in call to va()");
    return text;
}

size_t G_stristr(std::string_view haystack, std::string_view needle) {
    auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), Str::SameLetter);
    // An empty needle is found at 0, even in an empty haystack, where the search also returns the
    // end.
    return found == haystack.end() && !needle.empty() ? std::string_view::npos : found - haystack.begin();
}

namespace {

/// Whether a set ends at the front of `filter`. A bracket that another follows is a member.
bool EndsSet(std::string_view filter) {
    return filter.starts_with(']') && !filter.starts_with("]]");
}

/// Takes the members of a set and its closing bracket off the filter, and says whether `c` is among them.
bool TakeSet(std::string_view& filter, char c) {
    bool matched = false;
    while (!filter.empty() && !EndsSet(filter)) {
        // A dash makes a range only if a member follows it, so "[a-]" holds "a" and "-".
        bool range = filter.size() >= 3 && filter[1] == '-' && !EndsSet(filter.substr(2));
        matched |= c >= filter[0] && c <= filter[range ? 2 : 0];
        filter.remove_prefix(range ? 3 : 1);
    }
    // A set that is never closed runs to the end of the filter, leaving no bracket to remove.
    filter.remove_prefix(!filter.empty());
    return matched;
}

} // namespace

bool Com_Filter(std::string_view filter, std::string_view name, bool caseSensitive) {
    // Upper-casing the filter also converts the ends of its ranges. The temporary strings live
    // until the call returns.
    if (!caseSensitive)
        return Com_Filter(Str::ToUpper(filter), Str::ToUpper(name), true);

    while (!filter.empty()) {
        char wanted = filter.front();
        filter.remove_prefix(1);
        if (wanted == '*') {
            // The text up to the next wildcard is sought at its first occurrence, with no later
            // retry. For "a*c" and "abcd", "c" is found in "bcd" and "d" is left over. A star at
            // the end has an empty run, which is found at once.
            std::string_view run = filter.substr(0, filter.find_first_of("*?"));
            size_t at = name.find(run);
            if (at == std::string_view::npos)
                return false;
            filter.remove_prefix(run.size());
            name.remove_prefix(at + run.size());
            continue;
        }
        // The name is checked for being empty before its front is read. TakeSet also moves the
        // filter past the set.
        if (name.empty() || !(wanted == '[' ? TakeSet(filter, name.front()) : wanted == '?' || wanted == name.front()))
            return false;
        name.remove_prefix(1);
    }
    // What remains of the name is not looked at, so "map" accepts "maple".
    return true;
}

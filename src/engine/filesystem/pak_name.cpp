/*
 * Splits pak file names into their parts, writes them back in the same form, and orders version
 * texts. ParsePakName cuts the extension off first, because this decides whether the rest is one
 * whole legacy name or is split at its underscores. VersionCmp walks two texts in step, comparing
 * single characters by WordRank and runs of digits by TakeNumber. Nothing here touches the disk or
 * keeps state.
 */
#include "engine/filesystem/pak_name.h"

#include <charconv>

#include "common/text.h"

namespace FS {
namespace {

constexpr size_t CHECKSUM_DIGITS = 8;

bool RemoveSuffix(std::string_view& text, std::string_view suffix) {
    if (!text.ends_with(suffix))
        return false;
    text.remove_suffix(suffix.size());
    return true;
}

// Wants exactly eight hex digits, the width that MakePakName writes, so the value cannot overflow
// 32 bits: "0a1b2c3d" passes, "a1b2c3d" gives nothing.
std::optional<uint32_t> ParseChecksum(std::string_view text) {
    uint32_t checksum = 0;
    const char* end = text.data() + text.size();
    if (text.size() != CHECKSUM_DIGITS || std::from_chars(text.data(), end, checksum, 16).ptr != end)
        return std::nullopt;
    return checksum;
}

/// The rank of the first character of a version. The end of the text and a digit both end a word.
int WordRank(std::string_view text) {
    if (text.empty() || Str::IsDigit(text[0]))
        return 0;
    if (text[0] == '~')
        return -1;
    // Letters keep their code and other characters land above them: '.' is 46 + 256 = 302, after
    // 'z' at 122.
    return Str::IsAlpha(text[0]) ? text[0] : static_cast<signed char>(text[0]) + 256;
}

/// Takes a run of digits off the front, and returns it without its leading zeros.
std::string_view TakeNumber(std::string_view& text) {
    while (text.starts_with('0'))
        text.remove_prefix(1);
    std::string_view number = text.substr(0, text.find_first_not_of("0123456789"));
    text.remove_prefix(number.size());
    return number;
}

} // namespace

std::optional<PakName> ParsePakName(std::string_view fileName) {
    std::string_view stem = fileName;
    if (RemoveSuffix(stem, LEGACY_PAK_ZIP_EXT) || RemoveSuffix(stem, LEGACY_PAK_DIR_EXT))
        return PakName{.name = std::string(stem)};
    if (!RemoveSuffix(stem, PAK_ZIP_EXT) && !RemoveSuffix(stem, PAK_DIR_EXT))
        return std::nullopt;

    size_t slash = stem.rfind('/');
    // Starting at the last slash keeps an underscore in a folder out of the split:
    // "my_maps/a_1.0.tvx" gives the name "my_maps/a" and the version "1.0".
    size_t nameEnd = stem.find('_', slash == stem.npos ? 0 : slash);
    if (nameEnd == stem.npos)
        return std::nullopt;
    std::string_view rest = stem.substr(nameEnd + 1);
    size_t versionEnd = rest.find('_');

    PakName pak{.name = std::string(stem.substr(0, nameEnd)), .version = std::string(rest.substr(0, versionEnd))};
    if (versionEnd != rest.npos) {
        pak.checksum = ParseChecksum(rest.substr(versionEnd + 1));
        if (!pak.checksum)
            return std::nullopt;
    }
    return pak;
}

std::string MakePakName(std::string_view name, std::string_view version, std::optional<uint32_t> checksum) {
    if (version.empty())
        return Str::Format("%s%s", name, LEGACY_PAK_ZIP_EXT);
    if (checksum)
        return Str::Format("%s_%s_%08x%s", name, version, *checksum, PAK_ZIP_EXT);
    return Str::Format("%s_%s%s", name, version, PAK_ZIP_EXT);
}

int VersionCmp(std::string_view a, std::string_view b) {
    while (!a.empty() || !b.empty()) {
        if (int difference = WordRank(a) - WordRank(b))
            return difference;
        // Equal ranks other than 0 mean that both texts have a character here, so both can be cut.
        if (WordRank(a) != 0) {
            a.remove_prefix(1);
            b.remove_prefix(1);
            continue;
        }
        // Compared as text, numbers can be of any length.
        std::string_view numberA = TakeNumber(a);
        std::string_view numberB = TakeNumber(b);
        // Without leading zeros the longer number is the larger, so "10" beats "9". A missing
        // number is empty, as a zero is by now, so "1." equals "1.0".
        if (numberA.size() != numberB.size())
            return numberA.size() < numberB.size() ? -1 : 1;
        if (int order = numberA.compare(numberB))
            return order;
    }
    return 0;
}

} // namespace FS

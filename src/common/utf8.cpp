/*
 * Converts between UTF-8 and UTF-32, and checks and escapes UTF-8 text. Decoding to UTF-32 runs on
 * TakeCodePoint, which puts a replacement character for a broken sequence and carries on.
 * Validation and escaping share WellFormedWidth, which reports bad input as 0 and leaves the
 * reaction to its caller. Each of these loops takes at least one byte per round, so it ends on
 * malformed text too.
 */
#include "common/utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "common/text.h"

namespace Str {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr char32_t LAST_CODE_POINT = 0x10FFFF;

int EncodedWidth(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

/// Takes one character off the text. A byte that breaks a sequence stays, as it may start the next one.
char32_t TakeCodePoint(std::string_view& text) {
    auto lead = static_cast<uint8_t>(text.front());
    text.remove_prefix(1);
    // The leading one bits give the length of the sequence: 0xE2 is 1110 0010, so 3. A count of 1
    // marks a continuation byte with no lead before it.
    int width = std::countl_one(lead);
    if (width == 0)
        return lead;
    if (width == 1 || width > 4)
        return REPLACEMENT;

    // Keeps the payload bits of the lead. For E2 82 AC the mask is 0x0F, and the value grows from
    // 0x2 to 0x82 to 0x20AC.
    char32_t value = lead & (0x7F >> width);
    for (int i = 1; i < width; i++) {
        if (text.empty() || (text.front() & 0xC0) != 0x80)
            return REPLACEMENT;
        value = value << 6 | (text.front() & 0x3F);
        text.remove_prefix(1);
    }
    // A width that differs from the shortest one means an overlong form: C0 80 decodes to 0, which
    // needs one byte, not two.
    return value > LAST_CODE_POINT || EncodedWidth(value) != width ? REPLACEMENT : value;
}

/// The bytes of the well-formed character at the start of a text that is not empty, or 0.
size_t WellFormedWidth(std::string_view text) {
    const auto lead = static_cast<uint8_t>(text.front());
    const size_t width = UTF8Width(text.front());
    // UTF8Width also gives 1 for bytes that cannot start a character, so ASCII has to be told from
    // those here.
    if (width == 1)
        return lead < 0x80;
    if (text.size() < width)
        return 0;
    // The second byte's range excludes the overlong forms, the surrogates and what lies beyond Unicode.
    const auto second = static_cast<uint8_t>(text[1]);
    const uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high)
        return 0;
    for (size_t i = 2; i < width; i++) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
    }
    return width;
}

void AppendEscaped(std::string& out, std::string_view bytes) {
    constexpr std::string_view HEX = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        out += "\\x";
        out += HEX[byte >> 4];
        out += HEX[byte & 0xF];
    }
}

} // namespace

bool IsControl(std::string_view character) {
    const auto lead = static_cast<uint8_t>(character.front());
    if (character.size() == 1)
        return lead < 0x20 || lead == 0x7F;
    // C1 controls, U+0080 to U+009F, are encoded as C2 80 to C2 9F. The character must be
    // complete, as its second byte is read unchecked.
    return lead == 0xC2 && static_cast<uint8_t>(character[1]) < 0xA0;
}

bool IsValidUTF8(std::string_view text) {
    while (!text.empty()) {
        const size_t width = WellFormedWidth(text);
        if (width == 0)
            return false;
        text.remove_prefix(width);
    }
    return true;
}

std::string EscapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t width = WellFormedWidth(text);
        // A malformed byte is taken alone, so that the byte after it can still start a character.
        const std::string_view character = text.substr(0, std::max<size_t>(width, 1));
        if (character == "\t" || character == "\n" || (width && !IsControl(character)))
            out += character;
        else
            AppendEscaped(out, character);
        text.remove_prefix(character.size());
    }
    return out;
}

std::u32string UTF8To32(std::string_view text) {
    std::u32string result;
    while (!text.empty())
        result += TakeCodePoint(text);
    return result;
}

std::string UTF32To8(std::u32string_view text) {
    std::string result;
    for (char32_t c : text) {
        if (c > LAST_CODE_POINT || (c >= 0xD800 && c <= 0xDFFF)) {
            result += UNICODE_REPLACEMENT_CHAR_UTF8;
            continue;
        }
        int width = EncodedWidth(c);
        int shift = 6 * (width - 1);
        // The shifted constant leaves the length marker in the low byte, and the cast drops the
        // rest. For U+20AC the width is 3: 0x1FE0 gives E0, and the top bits, 2, make it E2.
        result += static_cast<char>((width == 1 ? 0 : 0xFF00 >> width) | c >> shift);
        // With one byte the shift starts at 0 and falls to -6 at once, so no continuation byte
        // follows.
        while ((shift -= 6) >= 0)
            result += static_cast<char>(0x80 | (c >> shift & 0x3F));
    }
    return result;
}

} // namespace Str

int G_UTF8_CodePoint(std::string_view text) {
    text = Str::UpToNul(text.substr(0, 4));
    if (text.empty())
        return 0;

    // The end of the text counts as one last, empty continuation byte.
    size_t width = std::min(Str::UTF8Width(text[0]), text.size() + 1);
    // The mask follows the clipped width: a lone E2 has width 2, so 0x1F leaves 2, and the empty
    // byte makes that 0x80.
    int value = text[0] & (width == 1 ? 0x7F : 0x7F >> width);
    for (size_t i = 1; i < width; i++)
        value = value << 6 | (i < text.size() ? text[i] & 0x3F : 0);
    return value;
}

#pragma once

#include <string>
#include <string_view>

namespace Str {

inline constexpr std::string_view UNICODE_REPLACEMENT_CHAR_UTF8 = "\xEF\xBF\xBD";

/// The bytes that a character with this first byte spans; 1 for a byte that starts none.
constexpr size_t UTF8Width(char lead) {
    auto byte = static_cast<unsigned char>(lead);
    return byte < 0xC2 || byte > 0xF4 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

/// Whatever is malformed becomes U+FFFD.
std::u32string UTF8To32(std::string_view text);

/// Surrogates and values beyond Unicode become U+FFFD.
std::string UTF32To8(std::u32string_view text);

/// Whether the text is well-formed UTF-8: no stray or missing continuation byte, overlong form, surrogate or value
/// beyond Unicode.
bool IsValidUTF8(std::string_view text);

/// Whether one well-formed character is a control character, C0, DEL or C1, which a terminal may take as the start
/// of a command.
bool IsControl(std::string_view character);

/// The text as it may reach a terminal or a log file: every control character but tab and newline, and every byte
/// that is not part of well-formed UTF-8, is shown as "\xNN", one for each of its bytes. Colour codes stay.
std::string EscapeControlCharacters(std::string_view text);

} // namespace Str

/// The code point at the start of the text, 0 if it is empty. Nothing is validated: malformed bytes give some value.
int G_UTF8_CodePoint(std::string_view text);

/*
 * Reads text as a run of characters, escaped carets and colour codes, and converts colours between
 * floats, bytes and codes. TokenIterator keeps the unread rest and the current token, and each
 * step cuts the token's bytes off the rest before NextToken looks at what follows. A caret that
 * begins no valid code is read as an ordinary character. The tokens are views into the caller's
 * text, which must outlive them.
 */
#include "common/color.h"

#include <algorithm>
#include <optional>

#include "common/format.h"
#include "common/text.h"
#include "common/utf8.h"

namespace Color {

constexpr std::array<Color, 32> g_color_table = {{
    {0.2f, 0.2f, 0.2f},
    {1, 0, 0},
    {0, 1, 0},
    {1, 1, 0}, // 0 1 2 3
    {0, 0, 1},
    {0, 1, 1},
    {1, 0, 1},
    {1, 1, 1}, // 4 5 6 7
    {1, 0.5f, 0},
    {0.5f, 0.5f, 0.5f},
    {0.75f, 0.75f, 0.75f},
    {0.75f, 0.75f, 0.75f}, // 8 9 : ;
    {0, 0.5f, 0},
    {0.5f, 0.5f, 0},
    {0, 0, 0.5f},
    {0.5f, 0, 0}, // < = > ?
    {0.5f, 0.25f, 0},
    {1, 0.6f, 0.1f},
    {0, 0.5f, 0.5f},
    {0.5f, 0, 0.5f}, // @ A B C
    {0, 0.5f, 1},
    {0.5f, 0, 1},
    {0.2f, 0.6f, 0.8f},
    {0.8f, 1, 0.8f}, // D E F G
    {0, 0.4f, 0.2f},
    {1, 0, 0.2f},
    {0.7f, 0.1f, 0.1f},
    {0.6f, 0.2f, 0}, // H I J K
    {0.8f, 0.6f, 0.2f},
    {0.6f, 0.6f, 0.2f},
    {1, 1, 0.75f},
    {1, 1, 0.5f}, // L M N O
}};

namespace {

/// The token of a code whose two leading bytes are followed by `digits` hexadecimal digits for each component.
std::optional<Token> HexToken(std::string_view input, size_t digits) {
    size_t size = 2 + 3 * digits;
    // Must come before the loop, which indexes up to byte size - 1. One digit per component needs
    // 5 bytes, two need 8.
    if (input.size() < size)
        return std::nullopt;

    int value[3] = {};
    for (size_t i = 0; i < 3 * digits; i++) {
        int digit = Str::HexValue(input[2 + i]);
        if (digit < 0)
            return std::nullopt;
        // i / digits picks the component: with two digits, i from 0 to 5 gives 0, 0, 1, 1, 2, 2.
        // The pair "80" becomes 8 * 16 + 0 = 128.
        value[i / digits] = value[i / digits] * 16 + digit;
    }
    float max = digits == 1 ? 15 : 255;
    return Token{Token::Kind::COLOR, input.substr(0, size), {value[0] / max, value[1] / max, value[2] / max}};
}

/// The token of the code at the start of `input`, which is a caret and at least one byte more.
std::optional<Token> CodeToken(std::string_view input, const Color& defaultColor) {
    // Upper case makes ^a the same code as ^A, which is index 65 - 48 = 17.
    switch (char code = Str::ToUpper(input[1])) {
    case '*': return Token{Token::Kind::COLOR, input.substr(0, 2), defaultColor};
    case '^': return Token{Token::Kind::ESCAPE, input.substr(0, 2)};
    case 'X': return HexToken(input, 1);
    case '#': return HexToken(input, 2);
    default:
        // A byte below '0' gives a negative difference, which wraps to a huge size_t, so this one
        // comparison rejects both ends.
        if (size_t index = code - '0'; index < g_color_table.size())
            return Token{Token::Kind::COLOR, input.substr(0, 2), g_color_table[index]};
        return std::nullopt;
    }
}

} // namespace

Color32Bit ToBytes(const Color& color) {
    // NaN fails the comparison and takes the 0 branch. It must not reach the cast, which is
    // undefined for it.
    auto convert = [](float value) { return static_cast<uint8_t>(value > 0 ? std::min(value, 1.0f) * 255 : 0); };
    return {convert(color.red), convert(color.green), convert(color.blue), convert(color.alpha)};
}

Color ToFloats(Color32Bit color) {
    return {color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, color.alpha / 255.0f};
}

// NextToken reads defaultColor_, so that member has to be declared, and thus initialised, before
// token_.
TokenIterator::TokenIterator(std::string_view text, const Color& defaultColor)
    : rest_(text), defaultColor_(defaultColor), token_(NextToken(text)) {}

Token TokenIterator::NextToken(std::string_view input) const {
    // The END token covers no bytes, so stepping past the end stays at the end.
    if (input.empty() || input[0] == '\0')
        return {};
    if (input[0] == '^' && input.size() > 1) {
        if (std::optional<Token> token = CodeToken(input, defaultColor_))
            return *token;
    }
    return {Token::Kind::CHARACTER, Str::UpToNul(input.substr(0, Str::UTF8Width(input[0])))};
}

TokenIterator& TokenIterator::operator++() {
    rest_.remove_prefix(token_.text.size());
    token_ = NextToken(rest_);
    return *this;
}

std::string StripColors(std::string_view text) {
    std::string result;
    // What is visible of a token is never longer than its bytes, so this is enough room.
    result.reserve(text.size());
    for (const Token& token : TokenIterator(text))
        result += token.Visible();
    return result;
}

std::string ToString(Color32Bit color) {
    // A byte with two equal hexadecimal digits is a multiple of 17: 0xCC is 204 = 17 * 12, written
    // as c. One component that is not forces the long form on all three.
    if (color.red % 17 == 0 && color.green % 17 == 0 && color.blue % 17 == 0)
        return Str::Format("^x%x%x%x", color.red / 17, color.green / 17, color.blue / 17);
    return Str::Format("^#%02x%02x%02x", color.red, color.green, color.blue);
}

} // namespace Color

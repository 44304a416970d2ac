#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Color {

/// A component runs from 0 to MAX.
template <typename T>
struct ColorComponentTraits;
template <>
struct ColorComponentTraits<float> {
    static constexpr float MAX = 1;
};
template <>
struct ColorComponentTraits<uint8_t> {
    static constexpr uint8_t MAX = 255;
};

template <typename T>
struct BasicColor {
    T red{}, green{}, blue{};
    T alpha = ColorComponentTraits<T>::MAX;

    friend bool operator==(const BasicColor&, const BasicColor&) = default;
};

using Color = BasicColor<float>;
using Color32Bit = BasicColor<uint8_t>;

inline constexpr Color White{1, 1, 1}, Black{0, 0, 0}, MdGrey{0.5, 0.5, 0.5};
inline constexpr Color Red{1, 0, 0}, Green{0, 1, 0}, Blue{0, 0, 1};
inline constexpr Color Cyan{0, 1, 1}, Magenta{1, 0, 1}, Yellow{1, 1, 0};

/// The colours of the codes ^0 to ^O.
extern const std::array<Color, 32> g_color_table;

/// Clamps each component and truncates it, so 0.5 becomes 127. NaN becomes 0.
Color32Bit ToBytes(const Color& color);
Color ToFloats(Color32Bit color);

/// One character, escaped caret or colour code of a text.
struct Token {
    enum class Kind { END, CHARACTER, ESCAPE, COLOR };

    Kind kind = Kind::END;
    /// The bytes that the token covers.
    std::string_view text;
    Color color{0, 0, 0, 0};

    /// What a reader sees of it: one character, or nothing.
    std::string_view Visible() const { return kind == Kind::COLOR ? "" : kind == Kind::ESCAPE ? "^" : text; }
};

/// The tokens of a text up to its first zero byte: `for (const Token& token : TokenIterator(text))`.
class TokenIterator {
public:
    /// `defaultColor` is what ^* stands for.
    explicit TokenIterator(std::string_view text, const Color& defaultColor = White);

    /// The token at the start of `input`.
    Token NextToken(std::string_view input) const;

    const Token& operator*() const { return token_; }
    TokenIterator& operator++();

    struct End {};
    TokenIterator begin() const { return *this; }
    End end() const { return {}; }
    bool operator==(End) const { return token_.kind == Token::Kind::END; }

private:
    std::string_view rest_;
    Color defaultColor_;
    Token token_;
};

/// The text without its colour codes.
std::string StripColors(std::string_view text);

/// The code that selects a colour. Alpha is not written.
std::string ToString(Color32Bit color);

} // namespace Color

#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace Str {

/// One argument of Format with its type. Text is viewed, not copied.
struct FormatArg {
    enum class Kind : uint8_t { BOOL, CHAR, SIGNED, UNSIGNED, REAL, TEXT, POINTER };

    FormatArg(std::string_view value) : kind(Kind::TEXT), text(value) {}
    FormatArg(const std::string& value) : kind(Kind::TEXT), text(value) {}
    FormatArg(const char* value) : kind(Kind::TEXT), text(value ? value : "(null)") {}
    FormatArg(const void* value) : kind(Kind::POINTER), pointer(value) {}
    FormatArg(double value) : kind(Kind::REAL), real(value) {}

    template <std::integral T>
    FormatArg(T value) : kind(KindOf<T>()), size(sizeof(T)), integer(static_cast<uint64_t>(value)) {}

    template <typename T>
        requires std::is_enum_v<T>
    FormatArg(T value) : FormatArg(static_cast<std::underlying_type_t<T>>(value)) {}

    Kind kind;
    /// Of an integer, in bytes.
    uint8_t size = 0;
    union {
        uint64_t integer;
        double real;
        std::string_view text;
        const void* pointer;
    };

private:
    template <typename T>
    static constexpr Kind KindOf() {
        if (std::is_same_v<T, bool>)
            return Kind::BOOL;
        if (std::is_same_v<T, char>)
            return Kind::CHAR;
        return std::is_signed_v<T> ? Kind::SIGNED : Kind::UNSIGNED;
    }
};

/// Format without the template. With no arguments the format is returned as it stands.
std::string VFormat(std::string_view format, std::initializer_list<FormatArg> args);

/// Formats printf-style, but each argument by its own type: a conversion that does not suit its argument only loses
/// its letter, and length modifiers mean nothing. A conversion without an argument stays as text. Never throws.
template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
    return VFormat(format, {FormatArg(args)...});
}

} // namespace Str

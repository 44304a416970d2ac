#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "abi/ipc/reader.h"
#include "abi/ipc/writer.h"

// The encoding of every type in a message: little-endian, with no padding and no tags.
//
// A plain record needs nothing: it travels as its bytes. Any other record gets a specialisation in its
// own header, either a list of its fields
//
//     template <>
//     struct Util::SerializeTraits<Pak> : Util::Fields<&Pak::name, &Pak::version> {};
//
// or, where reading must validate, a Write and a Read of its own, like those below.
namespace Util {

template <typename T>
struct SerializeTraits {
    static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>, "specialise SerializeTraits");
    using Raw = void;

    static void Write(Writer& writer, const T& value) { writer.WriteData(&value, sizeof(T)); }
    static T Read(Reader& reader) {
        T value;
        reader.ReadData(&value, sizeof(T));
        return value;
    }
};

/// Whether a T travels as its bytes in memory, so that a run of them is one copy.
template <typename T>
concept RawEncoded = requires { typename SerializeTraits<T>::Raw; };

/// The size that bounds the count of a vector of T: no count may stand for more than 2^32 - 1 bytes of
/// elements. It is T's size in memory, except that a string counts as 24 bytes, so that every build of
/// an engine or a module refuses the same counts.
template <typename T>
inline constexpr size_t COUNTED_SIZE = sizeof(T);
template <>
inline constexpr size_t COUNTED_SIZE<std::string> = 24;
template <typename A, typename B>
inline constexpr size_t COUNTED_SIZE<std::pair<A, B>> = [] {
    constexpr size_t align = std::max(alignof(A), alignof(B));
    const size_t end = (COUNTED_SIZE<A> + alignof(B) - 1) / alignof(B) * alignof(B) + COUNTED_SIZE<B>;
    return (end + align - 1) / align * align;
}();

/// Encodes a record as the listed members, in order.
template <auto First, auto... Rest>
class Fields {
    template <typename Owner, typename T>
    static Owner OwnerOf(T Owner::*);
    using Record = decltype(OwnerOf(First));

public:
    static void Write(Writer& writer, const Record& record) {
        const auto write = [&]<typename T>(const T& field) { writer.Write<T>(field); };
        write(record.*First);
        (write(record.*Rest), ...);
    }
    static Record Read(Reader& reader) {
        const auto read = [&]<typename T>(T& field) { field = reader.Read<T>(); };
        Record record{};
        read(record.*First);
        (read(record.*Rest), ...);
        return record;
    }
};

template <>
struct SerializeTraits<bool> {
    static void Write(Writer& writer, bool value) { writer.Write<uint8_t>(uint8_t{value}); }
    static bool Read(Reader& reader) { return reader.Read<uint8_t>() & 1; }
};

template <>
struct SerializeTraits<std::string> {
    static void Write(Writer& writer, std::string_view value);
    static std::string Read(Reader& reader);
};

template <>
struct SerializeTraits<IPC::FileHandle> {
    static void Write(Writer& writer, const IPC::FileHandle& file);
    static IPC::FileHandle Read(Reader& reader);
};

template <>
struct SerializeTraits<std::vector<bool>> {
    static void Write(Writer& writer, const std::vector<bool>& values);
    static std::vector<bool> Read(Reader& reader);
};

template <typename T>
struct SerializeTraits<std::vector<T>> {
    static void Write(Writer& writer, std::span<const T> values) {
        writer.WriteSize(values.size());
        if constexpr (RawEncoded<T>) {
            writer.WriteData(values.data(), values.size_bytes());
        } else {
            for (const T& value : values)
                writer.Write<T>(value);
        }
    }

    // Memory is taken only for elements that the message really holds, whatever the count claims.
    static std::vector<T> Read(Reader& reader) {
        const size_t count = reader.ReadSize(COUNTED_SIZE<T>);
        std::vector<T> values;
        if constexpr (RawEncoded<T>) {
            const ByteSpan block = reader.ReadInPlace(count * sizeof(T));
            values.resize(count);
            std::copy(block.begin(), block.end(), reinterpret_cast<std::byte*>(values.data()));
        } else {
            for (size_t i = 0; i < count; ++i)
                values.push_back(reader.Read<T>());
        }
        return values;
    }
};

template <typename T, size_t N>
    requires(!RawEncoded<T>)
struct SerializeTraits<std::array<T, N>> {
    static void Write(Writer& writer, const std::array<T, N>& values) {
        for (const T& value : values)
            writer.Write<T>(value);
    }
    static std::array<T, N> Read(Reader& reader) {
        std::array<T, N> values;
        for (T& value : values)
            value = reader.Read<T>();
        return values;
    }
};

template <typename T>
struct SerializeTraits<std::optional<T>> {
    static void Write(Writer& writer, const std::optional<T>& value) {
        writer.Write<bool>(value.has_value());
        if (value)
            writer.Write<T>(*value);
    }
    static std::optional<T> Read(Reader& reader) {
        if (!reader.Read<bool>())
            return std::nullopt;
        return reader.Read<T>();
    }
};

template <typename A, typename B>
struct SerializeTraits<std::pair<A, B>> : Fields<&std::pair<A, B>::first, &std::pair<A, B>::second> {};

template <typename... T>
struct SerializeTraits<std::tuple<T...>> {
    /// Takes any pair or tuple whose members can be written as T.
    template <typename Tuple>
    static void Write(Writer& writer, const Tuple& values) {
        std::apply([&](const auto&... value) { (writer.Write<T>(value), ...); }, values);
    }
    // Braces read from left to right.
    static std::tuple<T...> Read(Reader& reader) { return std::tuple<T...>{reader.Read<T>()...}; }
};

} // namespace Util

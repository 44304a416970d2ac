#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

static_assert(std::endian::native == std::endian::little, "files, packets and shared memory are read in place");

using Bytes = std::vector<std::byte>;
using ByteSpan = std::span<const std::byte>;

template <typename T>
concept PlainData = std::is_trivially_copyable_v<T>;

inline ByteSpan AsBytes(std::string_view text) {
    return std::as_bytes(std::span(text));
}

inline std::string_view AsText(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline Bytes ToBytes(ByteSpan bytes) {
    return {bytes.begin(), bytes.end()};
}

inline Bytes ToBytes(std::string_view text) {
    return ToBytes(AsBytes(text));
}

/// The bytes of one object.
template <PlainData T>
ByteSpan BytesOf(const T& value) {
    return std::as_bytes(std::span(&value, 1));
}

/// Reads little-endian data from bytes that nobody vouches for. A read that does not fit gives zeros or nothing and
/// leaves the reader failed for good, so a run of reads needs only one test of Ok() at its end.
class ByteReader {
public:
    explicit ByteReader(ByteSpan bytes) : bytes_(bytes) {}

    bool Ok() const { return ok_; }
    size_t Position() const { return position_; }
    size_t Remaining() const { return bytes_.size() - position_; }

    /// Moves to an offset from the start. A negative offset fails, as it converts to a huge one.
    ByteReader& Seek(uint64_t offset) {
        if (ok_ && offset <= bytes_.size())
            position_ = offset;
        else
            Fail();
        return *this;
    }

    void Skip(uint64_t count) { Take(count); }

    /// A view of the next `count` bytes.
    ByteSpan Take(uint64_t count) {
        if (count > Remaining()) {
            Fail();
            return {};
        }
        position_ += count;
        return bytes_.subspan(position_ - count, count);
    }

    template <PlainData T>
    T Read() {
        T value{};
        if (ByteSpan bytes = Take(sizeof(T)); !bytes.empty())
            std::memcpy(static_cast<void*>(&value), bytes.data(), sizeof(T));
        return value;
    }

    /// Allocates only once it knows that the records are there.
    template <PlainData T>
    std::vector<T> ReadArray(uint64_t count) {
        if (count > Remaining() / sizeof(T)) {
            Fail();
            return {};
        }
        std::vector<T> values(count);
        if (count > 0)
            std::memcpy(static_cast<void*>(values.data()), Take(count * sizeof(T)).data(), count * sizeof(T));
        return values;
    }

    /// The text in a field of `size` bytes, which ends at its first zero if it has one.
    std::string_view ReadText(size_t size) {
        std::string_view field = AsText(Take(size));
        return field.substr(0, field.find('\0'));
    }

private:
    void Fail() {
        ok_ = false;
        position_ = bytes_.size();
    }

    ByteSpan bytes_;
    size_t position_ = 0;
    bool ok_ = true;
};

/// Builds a file of little-endian data.
class ByteWriter {
public:
    size_t Size() const { return bytes_.size(); }
    ByteSpan View() const { return bytes_; }
    Bytes Finish() { return std::move(bytes_); }

    void Append(ByteSpan bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void Append(std::string_view text) { Append(AsBytes(text)); }

    template <PlainData... T>
    void Write(const T&... values) {
        (Append(BytesOf(values)), ...);
    }

    template <typename Range>
    void WriteArray(const Range& values) {
        Append(std::as_bytes(std::span(values)));
    }

    /// Fills a field of `size` bytes with the text, cut or padded with zeros.
    void WriteText(std::string_view text, size_t size) {
        size_t end = Size() + size;
        Append(text.substr(0, size));
        bytes_.resize(end);
    }

    /// Pads with zeros up to a multiple of `alignment`.
    void Align(size_t alignment) { bytes_.resize((Size() + alignment - 1) / alignment * alignment); }

    /// Replaces what was written at `offset`, such as a size that was not known then.
    template <PlainData T>
    void Patch(size_t offset, const T& value) {
        std::memcpy(&bytes_.at(offset + sizeof(T) - 1) - (sizeof(T) - 1), &value, sizeof(T));
    }

private:
    Bytes bytes_;
};

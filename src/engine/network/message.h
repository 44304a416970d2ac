#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "engine/network/message_code.h"
#include "engine/network/protocol.h"

/// A stream of bit fields in a buffer that the caller owns. In raw mode a field is 1, 2 or 4 little-endian bytes. In
/// Huffman mode its odd bits go as they are, lowest first, and then each of its whole bytes as a code; `cursize` and
/// `readcount` then include the byte that holds the next bit.
struct msg_t {
    /// Set by a write that did not fit, and never cleared.
    bool overflowed = false;
    /// Raw mode.
    bool oob = false;
    std::byte* data = nullptr;
    int maxsize = 0;
    int cursize = 0;
    int readcount = 0;
    int bit = 0;
    /// What the fields written so far would take without the Huffman code.
    int uncodedBits = 0;

    ByteSpan Content() const { return {data, static_cast<size_t>(cursize)}; }

    /// The bytes that a reader in raw mode has not yet reached.
    ByteSpan Unread() const { return RanOut() ? ByteSpan() : Content().subspan(readcount); }

    /// Whether a read has gone past the end. The bits there read as zeros.
    bool RanOut() const { return readcount > cursize; }
};

/// Makes an empty message in Huffman mode, or in raw mode. The buffer need not be cleared.
void MSG_Init(msg_t& msg, std::span<std::byte> buffer);
void MSG_InitOOB(msg_t& msg, std::span<std::byte> buffer);

/// An empty message in Huffman mode, with a buffer of its own for the largest one.
struct MessageBuffer : msg_t {
    MessageBuffer() { MSG_Init(*this, storage); }
    explicit MessageBuffer(ByteSpan content) { Assign(content); }
    MessageBuffer(const MessageBuffer&) = delete;
    MessageBuffer& operator=(const MessageBuffer&) = delete;

    /// Starts afresh with these bytes to be read, cut to the buffer. They may lie in it.
    void Assign(ByteSpan content);

    std::array<std::byte, MAX_MSGLEN> storage;
};

/// Rewinds for reading, in Huffman mode or in raw mode.
void MSG_BeginReading(msg_t& msg);
void MSG_BeginReadingOOB(msg_t& msg);

/// Goes on in Huffman mode after a raw header has been read.
void MSG_Bitstream(msg_t& msg);

/// Makes `dest` a copy of `source` in another buffer. Drops when that is too small.
void MSG_Copy(msg_t& dest, std::span<std::byte> buffer, const msg_t& source);

namespace MessageWriting {

/// A write needs this much room. That is more than any field takes, so that it can store a whole word unchecked.
inline constexpr int WRITE_RESERVE = 32;

constexpr uint64_t LowBits(uint64_t value, int count) {
    return value & ((uint64_t{1} << count) - 1);
}

/// Appends up to 56 stream bits, and clears the bytes after them.
inline void PutBits(msg_t& msg, uint64_t bits, int count) {
    std::byte* at = msg.data + (msg.bit >> 3);
    int used = msg.bit & 7;
    uint64_t word = LowBits(std::to_integer<uint64_t>(*at), used) | bits << used;
    msg.bit += count;
    msg.cursize = (msg.bit >> 3) + 1;
    std::memcpy(at, &word, sizeof(word));
}

inline void WriteCoded(msg_t& msg, uint32_t value, int bits) {
    int length = bits & 7;
    uint64_t stream = LowBits(value, length);
    for (int at = length; at < bits; at += 8) {
        HuffmanCode code = MESSAGE_CODES[value >> at & 0xFF];
        stream |= uint64_t{code.bits} << length;
        length += code.length;
    }
    PutBits(msg, stream, length);
}

/// What the inline writer leaves out: raw mode, signed widths, and the drop for a bad width.
void WriteBitsOutOfLine(msg_t& msg, int32_t value, int bits);

} // namespace MessageWriting

/// Writes the low bits of a value: 1 to 32, or -1 to -31 for a field that is read as signed. With fewer than 32 bytes
/// of room left it only sets `overflowed`. Inline, since delta coding calls it for every field.
inline void MSG_WriteBits(msg_t& msg, int32_t value, int bits) {
    if (msg.maxsize - msg.cursize < MessageWriting::WRITE_RESERVE) {
        msg.overflowed = true;
        return;
    }
    if (msg.oob || bits <= 0 || bits > 32)
        return MessageWriting::WriteBitsOutOfLine(msg, value, bits);
    msg.uncodedBits += bits;
    MessageWriting::WriteCoded(msg, value, bits);
}

inline void MSG_WriteByte(msg_t& msg, int32_t value) {
    MSG_WriteBits(msg, value, 8);
}
inline void MSG_WriteShort(msg_t& msg, int32_t value) {
    MSG_WriteBits(msg, value, 16);
}
inline void MSG_WriteLong(msg_t& msg, int32_t value) {
    MSG_WriteBits(msg, value, 32);
}
void MSG_WriteData(msg_t& msg, ByteSpan bytes);

/// The stores of one MessageBits, as they went into a message, so that they can go into another one alike.
struct StoredBits {
    static constexpr int MAX_STORES = 6;
    std::array<uint64_t, MAX_STORES> bits{};
    std::array<uint8_t, MAX_STORES> counts{};
    /// -1 when there were more stores than are kept, or the message was not coded.
    int stores = 0;
    int uncodedBits = 0;

    void Add(uint64_t value, int count) {
        if (stores >= 0 && stores < MAX_STORES) {
            bits[stores] = value;
            counts[stores++] = static_cast<uint8_t>(count);
        } else {
            stores = -1;
        }
    }
};

/// Writes the same stream as MSG_WriteBits does field by field, for widths of 1 to 32, but stores the bits of several
/// fields at once. Nothing else may write to the message while one lives; it stores the rest when it ends.
class MessageBits {
public:
    explicit MessageBits(msg_t& msg) : msg_(msg), oob_(msg.oob) {}
    /// Also keeps what it stores in `kept`, which must outlive it.
    MessageBits(msg_t& msg, StoredBits& kept) : msg_(msg), kept_(&kept), oob_(msg.oob) {
        kept = StoredBits();
        if (msg.oob)
            kept.stores = -1;
    }
    MessageBits(const MessageBits&) = delete;
    MessageBits& operator=(const MessageBits&) = delete;
    ~MessageBits() {
        Flush();
        msg_.uncodedBits += uncodedBits_;
        if (kept_)
            kept_->uncodedBits += uncodedBits_;
    }

    /// Inline where it is called, so that the width of each field is known there.
    [[gnu::always_inline]] void Write(uint32_t value, int bits) {
        if (oob_)
            return MSG_WriteBits(msg_, static_cast<int32_t>(value), bits);
        int length = bits & 7;
        uint64_t stream = MessageWriting::LowBits(value, length);
        for (int at = length; at < bits; at += 8) {
            HuffmanCode code = MESSAGE_CODES[value >> at & 0xFF];
            stream |= uint64_t{code.bits} << length;
            length += code.length;
        }
        if (count_ + length > MAX_PENDING)
            Flush();
        pending_ |= stream << count_;
        count_ += length;
        uncodedBits_ += bits;
    }

    /// Writes what another MessageBits kept, with the same test for room at each store.
    static void Repeat(msg_t& msg, const StoredBits& kept) {
        for (int i = 0; i < kept.stores; i++) {
            if (msg.maxsize - msg.cursize < MessageWriting::WRITE_RESERVE)
                msg.overflowed = true;
            else
                MessageWriting::PutBits(msg, kept.bits[i], kept.counts[i]);
        }
        msg.uncodedBits += kept.uncodedBits;
    }

private:
    /// What PutBits can store in one word behind the bits that the last byte already holds.
    static constexpr int MAX_PENDING = 56;

    void Flush() {
        if (count_ == 0)
            return;
        if (kept_)
            kept_->Add(pending_, count_);
        if (msg_.maxsize - msg_.cursize < MessageWriting::WRITE_RESERVE)
            msg_.overflowed = true;
        else
            MessageWriting::PutBits(msg_, pending_, count_);
        pending_ = 0;
        count_ = 0;
    }

    msg_t& msg_;
    StoredBits* kept_ = nullptr;
    bool oob_;
    /// What the fields written so far would take without the code, added to the message's count at the end.
    int uncodedBits_ = 0;
    uint64_t pending_ = 0;
    int count_ = 0;
};

/// A text that is too long for the reader is sent as an empty one, with a notice.
void MSG_WriteString(msg_t& msg, std::string_view text);
void MSG_WriteBigString(msg_t& msg, std::string_view text);

namespace MessageReading {

struct Decoded {
    uint16_t symbol;
    uint16_t length;
};

/// For each value of the stream's next bits, the code that they begin with.
extern const std::array<Decoded, 1 << MAX_CODE_BITS> DECODE_TABLE;

/// The eight bytes from `index` on, with zeros for those past the end.
inline uint64_t WordAt(const msg_t& msg, int index) {
    uint64_t word = 0;
    if (index + 8 <= msg.cursize)
        std::memcpy(&word, msg.data + index, sizeof(word));
    else if (index < msg.cursize)
        std::memcpy(&word, msg.data + index, msg.cursize - index);
    return word;
}

inline uint32_t ReadCoded(msg_t& msg, int bits) {
    uint64_t stream = WordAt(msg, msg.bit >> 3) >> (msg.bit & 7);
    int length = bits & 7;
    auto value = static_cast<uint32_t>(MessageWriting::LowBits(stream, length));
    for (int at = length; at < bits; at += 8) {
        Decoded code = DECODE_TABLE[MessageWriting::LowBits(stream >> length, MAX_CODE_BITS)];
        value |= uint32_t{code.symbol} << at;
        length += code.length;
    }
    msg.bit += length;
    msg.readcount = (msg.bit >> 3) + 1;
    return value;
}

/// What the inline reader leaves out: raw mode and signed widths.
int32_t ReadBitsOutOfLine(msg_t& msg, int bits);

} // namespace MessageReading

/// A negative width gives a sign-extended result. Junk can hold the one code that is no byte, which reads as 256, so
/// an unsigned result may be wider than was asked for. Inline, since delta decoding calls it for every field.
inline int32_t MSG_ReadBits(msg_t& msg, int bits) {
    if (msg.oob || bits <= 0)
        return MessageReading::ReadBitsOutOfLine(msg, bits);
    return static_cast<int32_t>(MessageReading::ReadCoded(msg, bits));
}

/// These give -1 once the message has run out. A byte is unsigned and a short is signed.
int32_t MSG_ReadByte(msg_t& msg);
int32_t MSG_ReadShort(msg_t& msg);
int32_t MSG_ReadLong(msg_t& msg);
void MSG_ReadData(msg_t& msg, std::span<std::byte> bytes);

/// These stop at a zero, at the end of the message and at their limit; the last also at a newline.
std::string MSG_ReadString(msg_t& msg);
std::string MSG_ReadBigString(msg_t& msg);
std::string MSG_ReadStringLine(msg_t& msg);

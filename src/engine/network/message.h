#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/bytes.h"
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

/// Writes the low bits of a value: 1 to 32, or -1 to -31 for a field that is read as signed. With fewer than 32 bytes
/// of room left it only sets `overflowed`.
void MSG_WriteBits(msg_t& msg, int32_t value, int bits);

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

/// A text that is too long for the reader is sent as an empty one, with a notice.
void MSG_WriteString(msg_t& msg, std::string_view text);
void MSG_WriteBigString(msg_t& msg, std::string_view text);

/// A negative width gives a sign-extended result. Junk can hold the one code that is no byte, which reads as 256, so
/// an unsigned result may be wider than was asked for.
int32_t MSG_ReadBits(msg_t& msg, int bits);

/// These give -1 once the message has run out. A byte is unsigned and a short is signed.
int32_t MSG_ReadByte(msg_t& msg);
int32_t MSG_ReadShort(msg_t& msg);
int32_t MSG_ReadLong(msg_t& msg);
void MSG_ReadData(msg_t& msg, std::span<std::byte> bytes);

/// These stop at a zero, at the end of the message and at their limit; the last also at a newline.
std::string MSG_ReadString(msg_t& msg);
std::string MSG_ReadBigString(msg_t& msg);
std::string MSG_ReadStringLine(msg_t& msg);

/*
 * Reads and writes messages in two modes. An out-of-band message holds plain values of 8, 16 or 32
 * bits, while any other passes them through the fixed Huffman code of MESSAGE_CODES. Strings and
 * data are built from the byte and long calls, so they work in both modes. The state is all in
 * msg_t: cursize is where raw writes go, and bit and readcount follow the reader. Reading a byte,
 * short or long past the end gives -1.
 */
#include "engine/network/message.h"

#include <algorithm>

#include "common/errors.h"
#include "common/info_string.h"
#include "common/text.h"
#include "engine/core/log.h"
#include "engine/network/message_code.h"

namespace {

using MessageReading::DECODE_TABLE;
using MessageReading::Decoded;
using MessageReading::ReadCoded;
using MessageReading::WordAt;
using MessageWriting::LowBits;
using MessageWriting::WRITE_RESERVE;

int RawBytes(int bits) {
    if (bits != 8 && bits != 16 && bits != 32)
        Sys::Drop("can't read %d bits", bits);
    return bits / 8;
}

void WriteRaw(msg_t& msg, uint32_t value, int bits) {
    int bytes = RawBytes(bits);
    std::memcpy(msg.data + msg.cursize, &value, bytes);
    msg.cursize += bytes;
}

// Moves both cursors, as the two modes share one message and MSG_Bitstream may switch to coded
// reading at this position.
uint32_t ReadRaw(msg_t& msg, int bits) {
    uint64_t word = WordAt(msg, msg.readcount);
    msg.readcount += RawBytes(bits);
    msg.bit += bits;
    return static_cast<uint32_t>(LowBits(word, bits));
}

void WriteText(msg_t& msg, std::string_view text, size_t limit, std::string_view complaint) {
    // The reader stops at the first NUL, so nothing after it is sent. Text that does not fit the
    // limit with its terminator is not cut but replaced by an empty string.
    text = Str::UpToNul(text);
    if (text.size() < limit)
        MSG_WriteData(msg, AsBytes(text));
    else
        Log::Notice(complaint);
    MSG_WriteByte(msg, 0);
}

std::string ReadText(msg_t& msg, size_t limit, char terminator) {
    std::string text;
    while (text.size() < limit - 1) {
        int c = MSG_ReadByte(msg);
        // Covers the NUL as well as the -1 of a message that has run out, so a truncated text ends
        // with what was read.
        if (c <= 0 || c == terminator)
            return text;
        text += static_cast<char>(c);
    }
    // The terminator of the longest text that a writer sends belongs to that text; anything else is the next one's.
    msg_t after = msg;
    if (int c = MSG_ReadByte(after); c == 0 || c == terminator)
        msg = after;
    return text;
}

} // namespace

constexpr std::array<Decoded, 1 << MAX_CODE_BITS> MessageReading::DECODE_TABLE = [] {
    std::array<Decoded, 1 << MAX_CODE_BITS> table{};
    for (uint16_t symbol = 0; symbol < MESSAGE_CODES.size(); symbol++) {
        HuffmanCode code = MESSAGE_CODES[symbol];
        // Fills every index whose low bits are the code, so one lookup with the next MAX_CODE_BITS
        // bits finds the symbol whatever follows it. A code 101 of length 3 fills the entries 5,
        // 13, 21 and so on.
        for (size_t bits = code.bits; bits < table.size(); bits += 1 << code.length)
            table[bits] = {symbol, code.length};
    }
    return table;
}();

void MSG_Init(msg_t& msg, std::span<std::byte> buffer) {
    msg = {.data = buffer.data(), .maxsize = static_cast<int>(buffer.size())};
}

void MSG_InitOOB(msg_t& msg, std::span<std::byte> buffer) {
    MSG_Init(msg, buffer);
    msg.oob = true;
}

void MessageBuffer::Assign(ByteSpan content) {
    MSG_Init(*this, storage);
    // Content that is larger than the storage is cut.
    cursize = static_cast<int>(std::min(content.size(), storage.size()));
    // Content that already starts at the storage needs no copy. Other content may still overlap
    // it, hence memmove.
    if (cursize > 0 && content.data() != data)
        std::memmove(data, content.data(), cursize);
}

void MSG_BeginReading(msg_t& msg) {
    msg.readcount = msg.bit = 0;
    msg.oob = false;
}

void MSG_BeginReadingOOB(msg_t& msg) {
    // The order matters, since MSG_BeginReading clears the flag.
    MSG_BeginReading(msg);
    msg.oob = true;
}

// Keeps the read position, so a message can start with raw values and go on with coded ones.
void MSG_Bitstream(msg_t& msg) {
    msg.oob = false;
}

void MSG_Copy(msg_t& dest, std::span<std::byte> buffer, const msg_t& source) {
    if (source.cursize > std::ssize(buffer))
        Sys::Drop("MSG_Copy: can't copy %d into a smaller %d msg_t buffer", source.cursize, buffer.size());
    std::copy_n(source.data, source.cursize, buffer.data());
    // Takes over the flags and the read position too. The data pointer and maxsize then have to be
    // set again, as they describe the source's buffer.
    dest = source;
    dest.data = buffer.data();
    dest.maxsize = static_cast<int>(buffer.size());
}

void MessageWriting::WriteBitsOutOfLine(msg_t& msg, int32_t value, int bits) {
    if (bits == 0 || bits < -31 || bits > 32)
        Sys::Drop("MSG_WriteBits: bad bits %i", bits);
    // A negative width marks a signed value. Only its low bits are sent, and the reader has to ask
    // for the same negative width to get the sign back.
    bits = std::abs(bits);
    msg.uncodedBits += bits;
    if (msg.oob)
        WriteRaw(msg, value, bits);
    else
        MessageWriting::WriteCoded(msg, value, bits);
}

void MSG_WriteData(msg_t& msg, ByteSpan bytes) {
    // Four bytes take the same bits as one long, as long as the reserve cannot run out between them.
    for (; bytes.size() >= 4 && msg.maxsize - msg.cursize >= 2 * WRITE_RESERVE; bytes = bytes.subspan(4))
        MSG_WriteLong(msg, ByteReader(bytes).Read<int32_t>());
    // Takes the last bytes, and all that remain once the buffer is nearly full.
    for (std::byte byte : bytes)
        MSG_WriteByte(msg, std::to_integer<int>(byte));
}

void MSG_WriteString(msg_t& msg, std::string_view text) {
    WriteText(msg, text, MAX_STRING_CHARS, "MSG_WriteString: MAX_STRING_CHARS exceeded");
}

void MSG_WriteBigString(msg_t& msg, std::string_view text) {
    WriteText(msg, text, BIG_INFO_STRING, "MSG_WriteBigString: BIG_INFO_STRING exceeded");
}

int32_t MessageReading::ReadBitsOutOfLine(msg_t& msg, int bits) {
    int width = std::abs(bits);
    uint32_t value = msg.oob ? ReadRaw(msg, width) : ReadCoded(msg, width);
    // With a width of -8, a value of 0xFF has bit 7 set, so the bits from 7 up are filled and the
    // result is -1.
    if (bits < 0 && value >> (width - 1) & 1)
        value |= ~uint32_t{0} << (width - 1);
    return static_cast<int32_t>(value);
}

int32_t MSG_ReadByte(msg_t& msg) {
    auto value = static_cast<uint8_t>(msg.oob ? ReadRaw(msg, 8) : ReadCoded(msg, 8));
    // A byte is otherwise 0 to 255, so -1 is unambiguous here. For a short or a long it can also
    // be a real value.
    return msg.RanOut() ? -1 : value;
}

int32_t MSG_ReadShort(msg_t& msg) {
    auto value = static_cast<int16_t>(MSG_ReadBits(msg, 16));
    return msg.RanOut() ? -1 : value;
}

int32_t MSG_ReadLong(msg_t& msg) {
    int32_t value = MSG_ReadBits(msg, 32);
    return msg.RanOut() ? -1 : value;
}

void MSG_ReadData(msg_t& msg, std::span<std::byte> bytes) {
    // Well inside the message, one word of the stream serves for several codes.
    constexpr size_t RUN = (64 - 7) / MAX_CODE_BITS;
    // Up to 7 bits of the word are lost to the shift, which leaves 57 for whole codes. All 8 bytes
    // must lie inside the message, so no code needs a check for the end. The run moves only
    // msg.bit, and the strict comparison leaves at least one byte for MSG_ReadByte below.
    for (; !msg.oob && bytes.size() > RUN && (msg.bit >> 3) + 8 <= msg.cursize; bytes = bytes.subspan(RUN)) {
        int bit = msg.bit;
        uint64_t stream = WordAt(msg, bit >> 3) >> (bit & 7);
        for (std::byte& byte : bytes.first<RUN>()) {
            Decoded code = DECODE_TABLE[LowBits(stream, MAX_CODE_BITS)];
            byte = static_cast<std::byte>(code.symbol);
            stream >>= code.length;
            bit += code.length;
        }
        msg.bit = bit;
    }
    // Bytes past the end of the message become 0xFF, from the -1 of MSG_ReadByte.
    for (std::byte& byte : bytes)
        byte = static_cast<std::byte>(MSG_ReadByte(msg));
}

std::string MSG_ReadString(msg_t& msg) {
    return ReadText(msg, MAX_STRING_CHARS, '\0');
}

std::string MSG_ReadBigString(msg_t& msg) {
    return ReadText(msg, BIG_INFO_STRING, '\0');
}

// Ends at a newline or a NUL, whichever comes first, and the newline is consumed but not returned.
std::string MSG_ReadStringLine(msg_t& msg) {
    return ReadText(msg, MAX_STRING_CHARS, '\n');
}

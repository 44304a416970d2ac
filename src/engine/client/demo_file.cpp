/*
 * Converts between demo records and messages without touching a file itself: reading pulls bytes
 * from a DemoSource, and writing returns bytes for the caller to store. The end mark needs no case
 * of its own when read, since its second word is a negative length. Only the header writer depends
 * on the client's state, which it takes from clc and cl.
 */
#include "engine/client/demo_file.h"

#include <array>

#include "common/errors.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/network/game_state.h"

namespace {

constexpr int32_t END_MARK = -1;

// Leaves `word` as it was when fewer than four bytes come. The lowest byte is first, whatever the
// host's order: 56 00 00 00 in hexadecimal gives 86.
bool ReadWord(const DemoSource& source, int32_t& word) {
    std::array<std::byte, sizeof(int32_t)> bytes;
    if (source(bytes) != bytes.size())
        return false;
    word = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

} // namespace

DemoRecord CL_ReadDemoRecord(const DemoSource& source, int32_t& sequence, MessageBuffer& msg) {
    int32_t length = 0;
    if (!ReadWord(source, sequence))
        return DemoRecord::END;
    msg.Assign({});
    if (!ReadWord(source, length) || length < 0)
        return DemoRecord::END;
    // Must stay ahead of first(length), which may not reach past the storage.
    if (length > MAX_MSGLEN)
        Sys::Drop("CL_ReadDemoMessage: demoMsglen > MAX_MSGLEN");
    // A length of 0 asks for no bytes and gives an empty message, not the end of the demo.
    if (source(std::span(msg.storage).first(length)) != static_cast<size_t>(length))
        return DemoRecord::TRUNCATED;
    msg.cursize = length;
    return DemoRecord::MESSAGE;
}

Bytes CL_DemoRecord(int32_t sequence, ByteSpan message) {
    ByteWriter record;
    record.Write(sequence);
    record.Write(static_cast<int32_t>(message.size()));
    record.Append(message);
    return record.Finish();
}

Bytes CL_DemoEndMark() {
    ByteWriter mark;
    mark.Write(END_MARK);
    mark.Write(END_MARK);
    return mark.Finish();
}

void CL_WriteDemoHeader(msg_t& msg) {
    MSG_WriteLong(msg, clc.reliableSequence);
    MSG_WriteGameState(msg, clc.serverCommandSequence, cl.gameState, cl.entityBaselines, clc.clientNum);
    MSG_WriteByte(msg, svc_EOF);
}

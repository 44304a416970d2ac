#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "common/bytes.h"
#include "engine/network/message.h"

// The demo file: records of a 32-bit sequence number, a 32-bit length and a server message as it followed the
// channel's header, still coded; two -1 words end it. Integers are little-endian.

/// The protocol in the name of the demos we write; playback also takes the one before it.
inline constexpr int DEMO_PROTOCOL = 86;
inline constexpr int OLD_DEMO_PROTOCOL = 85;

/// Fills as much of the span as it can, and returns how many bytes it gave.
using DemoSource = std::function<size_t(std::span<std::byte>)>;

enum class DemoRecord {
    /// `msg` holds the record's message, to be read from its start.
    MESSAGE,
    /// The end mark, a length below -1, or no complete header: the demo is over.
    END,
    /// The message is shorter than its length says.
    TRUNCATED,
};

/// Reads the next record. `sequence` is set once its 4 bytes have been read. A length beyond MAX_MSGLEN drops with
/// "CL_ReadDemoMessage: demoMsglen > MAX_MSGLEN".
DemoRecord CL_ReadDemoRecord(const DemoSource& source, int32_t& sequence, MessageBuffer& msg);

/// A record for this message.
Bytes CL_DemoRecord(int32_t sequence, ByteSpan message);
Bytes CL_DemoEndMark();

/// The first message of a demo, which makes the game state that the client has now: our acknowledgement, the config
/// strings, the baselines and our number. Its sequence is one before that of the message parsed last.
void CL_WriteDemoHeader(msg_t& msg);

/*
 * Cuts outgoing messages into numbered packets and puts the incoming ones together again, refusing
 * what comes late, twice or after a gap. Netchan_Transmit sends a short message at once; a long
 * one it copies into the channel, and the owner calls Netchan_TransmitNextFragment until
 * `unsentFragments` clears, before it transmits anything else. Netchan_Process reads the header,
 * collects fragments in the channel and gives back a whole message in the caller's `msg`.
 * Everything about a connection lives in its netchan_t, which Netchan_Setup must fill first.
 */
#include "engine/network/netchan.h"

#include <algorithm>

#include "common/errors.h"
#include "common/random.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/log.h"
#include "engine/network/packet.h"

cvar_t* const showpackets = Cvar_Get("showpackets", "0", Cvar::TEMPORARY);
// The default lies outside 0 to 65535, which makes Netchan_Init pick a random value.
Cvar::Cvar<int> net_qport("net_qport", "random 16-bit value used to uniquely identify clients behind NAT", Cvar::NONE,
                          -1);

namespace {

constexpr int SEQUENCE_SIZE = sizeof(int32_t);

cvar_t* const showdrop = Cvar_Get("showdrop", "0", Cvar::TEMPORARY);

struct Header {
    int sequence;
    bool fragment = false;
    int fragmentStart = 0;
    int fragmentLength = 0;
};

std::string_view SideName(const netchan_t& chan) {
    return chan.sock == NETSRC_CLIENT ? "client" : "server";
}

// The peer's address always goes in first, so each format must begin with a %s for it.
template <typename... Args>
void ShowDrop(const netchan_t& chan, std::string_view format, const Args&... args) {
    if (showdrop->intValue || showpackets->intValue)
        Log::Notice(format, NET_AdrToString(chan.remoteAddress), args...);
}

/// Returns the size of the packet.
int SendPacket(const netchan_t& chan, const Header& header, ByteSpan payload) {
    std::array<std::byte, MAX_PACKETLEN> buffer;
    msg_t packet;
    MSG_InitOOB(packet, buffer);
    MSG_WriteLong(packet, header.sequence | (header.fragment ? FRAGMENT_BIT : 0));
    if (chan.sock == NETSRC_CLIENT)
        MSG_WriteShort(packet, net_qport.Get());
    if (header.fragment) {
        MSG_WriteShort(packet, header.fragmentStart);
        MSG_WriteShort(packet, header.fragmentLength);
    }
    // This copy checks no bounds. It relies on callers passing at most FRAGMENT_SIZE bytes: with
    // the longest header, 4 + 2 + 4 bytes, that makes 1310 of the 1400 in the buffer.
    std::copy(payload.begin(), payload.end(), packet.data + packet.cursize);
    packet.cursize += static_cast<int>(payload.size());

    NET_SendPacket(chan.sock, packet.Content(), chan.remoteAddress);
    return packet.cursize;
}

Header ReadHeader(const netchan_t& chan, msg_t& msg) {
    MSG_BeginReadingOOB(msg);
    int32_t first = MSG_ReadLong(msg);
    // Masking out the top bit keeps the sequence from being negative: 0x80000005 is a fragment of
    // message 5.
    Header header{first & ~FRAGMENT_BIT, (first & FRAGMENT_BIT) != 0};
    // Only clients send a qport. The server reads past it here, or it would take it for the
    // fragment's start or the message.
    if (chan.sock == NETSRC_SERVER)
        MSG_ReadShort(msg);
    if (header.fragment) {
        header.fragmentStart = MSG_ReadShort(msg);
        header.fragmentLength = MSG_ReadShort(msg);
    }

    if (showpackets->intValue) {
        Log::Notice(header.fragment ? "%s recv %4i : s=%i fragment=%i,%i" : "%s recv %4i : s=%i", SideName(chan),
                    msg.cursize, header.sequence, header.fragmentStart, header.fragmentLength);
    }
    return header;
}

/// Adds a fragment to the message that it belongs to, and says whether that is now whole.
bool AddFragment(netchan_t& chan, const Header& header, ByteSpan payload) {
    if (header.sequence != chan.fragmentSequence) {
        chan.fragmentSequence = header.sequence;
        chan.fragmentLength = 0;
    }
    // Fragments are taken strictly in order. If the one at 1300 is lost, the one at 2600 finds
    // only 1300 bytes collected and is refused, as is the rest of that message. A repeated full
    // fragment fails here too.
    if (header.fragmentStart != chan.fragmentLength) {
        ShowDrop(chan, "%s: Dropped a message fragment");
        return false;
    }
    int length = header.fragmentLength;
    // The length comes from the packet as a signed short, so it is held against zero, the bytes
    // that really arrived and the room left.
    if (length < 0 || length > std::ssize(payload) || chan.fragmentLength + length > MAX_MSGLEN) {
        ShowDrop(chan, "%s: illegal fragment length");
        return false;
    }
    std::copy_n(payload.begin(), length, chan.fragmentBuffer.begin() + chan.fragmentLength);
    chan.fragmentLength += length;
    // A fragment shorter than 1300 bytes ends the message: 3000 bytes come as 1300, 1300 and 400.
    return length != FRAGMENT_SIZE;
}

/// Replaces the last fragment in `msg` by the whole message.
bool TakeAssembled(netchan_t& chan, msg_t& msg) {
    if (SEQUENCE_SIZE + chan.fragmentLength > msg.maxsize) {
        Log::Notice("%s: fragmentLength %i > msg->maxsize", NET_AdrToString(chan.remoteAddress), chan.fragmentLength);
        return false;
    }
    // Lays the message out like an unfragmented packet, with the sequence number in front and its
    // fragment bit clear.
    std::memcpy(msg.data, &chan.fragmentSequence, SEQUENCE_SIZE);
    std::copy_n(chan.fragmentBuffer.begin(), chan.fragmentLength, msg.data + SEQUENCE_SIZE);
    msg.cursize = SEQUENCE_SIZE + std::exchange(chan.fragmentLength, 0);
    MSG_BeginReadingOOB(msg);
    MSG_ReadLong(msg);
    return true;
}

} // namespace

void Netchan_Init() {
    if (net_qport.Get() < 0 || net_qport.Get() > UINT16_MAX)
        net_qport.Set(RandomValue<uint16_t>());
    Cvar::AddFlags(net_qport.Name(), Cvar::SET_AT_START);
}

void Netchan_Setup(netchan_t& chan, netsrc_t side, const netadr_t& address, int qport) {
    // Fields not named here return to their defaults, so a reused channel starts afresh: it sends
    // 1 first, and expects more than 0.
    chan = {.sock = side, .remoteAddress = address, .qport = qport};
}

void Netchan_Transmit(netchan_t& chan, ByteSpan message) {
    if (message.size() > MAX_MSGLEN)
        Sys::Drop("Netchan_Transmit: length = %i", message.size());
    chan.unsentFragmentStart = 0;

    if (message.size() >= FRAGMENT_SIZE) {
        chan.unsentFragments = true;
        chan.unsentLength = static_cast<int>(message.size());
        // Later fragments go out after this call has returned, so they can't depend on the
        // caller's bytes.
        std::copy(message.begin(), message.end(), chan.unsentBuffer.begin());
        return Netchan_TransmitNextFragment(chan);
    }

    int sequence = chan.outgoingSequence++;
    int size = SendPacket(chan, {sequence}, message);
    if (showpackets->intValue)
        Log::Notice("%s send %4i : s=%i ack=%i", SideName(chan), size, sequence, chan.incomingSequence);
}

void Netchan_TransmitNextFragment(netchan_t& chan) {
    int start = chan.unsentFragmentStart;
    int length = std::min(FRAGMENT_SIZE, chan.unsentLength - start);
    int size = SendPacket(chan, {chan.outgoingSequence, true, start, length},
                          std::span(chan.unsentBuffer).subspan(start, length));
    if (showpackets->intValue)
        Log::Notice("%s send %4i : s=%i fragment=%i,%i", SideName(chan), size, chan.outgoingSequence, start, length);

    // A full fragment always means that more follows, if only an empty one.
    chan.unsentFragmentStart += length;
    // All fragments of a message share one sequence number, which moves on only after the last. A
    // message of exactly 1300 bytes takes a second, empty fragment to get here.
    if (length != FRAGMENT_SIZE) {
        chan.outgoingSequence++;
        chan.unsentFragments = false;
    }
}

bool Netchan_Process(netchan_t& chan, msg_t& msg) {
    Header header = ReadHeader(chan, msg);
    if (header.sequence <= chan.incomingSequence) {
        ShowDrop(chan, "%s: Out-of-order packet %i at %i", header.sequence, chan.incomingSequence);
        return false;
    }

    // After message 5, the arrival of 8 gives 2.
    chan.dropped = header.sequence - chan.incomingSequence - 1;
    if (chan.dropped > 0)
        ShowDrop(chan, "%s: Dropped %i packets at %i", chan.dropped, header.sequence);

    if (header.fragment && !(AddFragment(chan, header, msg.Unread()) && TakeAssembled(chan, msg)))
        return false;
    // Reached only with a whole message. Moving on at the first fragment would have the others
    // refused above as out of order.
    chan.incomingSequence = header.sequence;
    return true;
}

// The first byte chooses what the rest is: a compressed request, deltas, a channel's packets or an address.

#include "engine/network/delta.h"
#include "engine/network/huffman.h"
#include "engine/network/netchan.h"
#include "engine/network/packet.h"
#include "fuzz/harness/fuzz.h"
#include "support/private_network.h"

namespace {

// Run takes the first byte modulo KINDS, so each value selects a kind: 5 % 4 is 1, which is
// DELTAS. Reordering the names changes what stored inputs mean.
enum Kind : uint8_t { COMPRESSED, DELTAS, PACKETS, ADDRESS, KINDS };

void InstallTable() {
    // Must run before a delta is read or written. ReadDeltas and Seeds share this table, since the
    // bits of the seed only make sense with the fields they were written with.
    MSG_InitNetcodeTables({{"x", 0, 0}, {"stats", 536, 99}, {"height", 80, -8}, {"time", 112, 32}}, 600);
}

void Decompress(ByteSpan input) {
    MessageBuffer msg(input);
    Huff_Compress(msg, 0);
    // What was compressed must come back byte for byte. If the compressed form did not fit, there
    // is nothing whole to compare.
    if (!msg.overflowed) {
        Huff_Decompress(msg, 0);
        Fuzz::Check(AsText(msg.Content()) == AsText(input));
    }
    // Now the input itself is taken as compressed data. It may be malformed, so no result is
    // expected, only that decompression copes with it.
    msg.Assign(input);
    Huff_Decompress(msg, 0);
}

void ReadDeltas(ByteSpan input) {
    // A buffer of the exact size, so that any read past the end is seen.
    Bytes buffer = ToBytes(input);
    int size = static_cast<int>(buffer.size());
    msg_t msg{.data = buffer.data(), .maxsize = size, .cursize = size};
    InstallTable();
    entityState_t entity{};
    OpaquePlayerState player{};
    usercmd_t command{};
    while (!msg.RanOut()) {
        // The entity is both the base and the result, so each round applies its delta to what
        // earlier rounds left. The player state and the command are chained in the same way.
        MSG_ReadDeltaEntity(msg, entity, entity, MSG_ReadBits(msg, GENTITYNUM_BITS));
        MSG_ReadDeltaPlayerstate(msg, &player, player);
        command = MSG_ReadDeltaUsercmd(msg, command);
    }
}

void ProcessPackets(ByteReader input) {
    netchan_t chan;
    Netchan_Setup(chan, NETSRC_SERVER, {NETADR_LOOPBACK}, 0);
    while (input.Remaining() > 0) {
        int before = chan.incomingSequence;
        // The 16-bit length matches the one that Seeds writes before each packet.
        MessageBuffer msg(input.Take(input.Read<uint16_t>()));
        Fuzz::Check(Netchan_Process(chan, msg) == (chan.incomingSequence > before) && msg.cursize <= msg.maxsize);
    }
}

void ParseAddress(std::string_view text) {
    netadr_t address, again;
    if (NET_StringToAdr(text, address)) {
        // Text that does not parse is passed over. An address that does must survive being printed
        // with its port and parsed again.
        NET_StringToAdr(Net::AddressToString(address, true), again);
        Fuzz::Check(NET_CompareAdr(address, again));
    }
}

/// No made-up name may reach a name server.
const bool offline = (Testing::EnterPrivateNetwork(), true);

Bytes Seed(Kind kind, ByteSpan content) {
    ByteWriter seed;
    seed.Write(kind);
    seed.Append(content);
    return seed.Finish();
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    // An empty input has no byte to choose a kind, and one above MAX_MSGLEN is longer than a
    // message may be.
    if (input.empty() || input.size() > MAX_MSGLEN)
        return;
    ByteSpan rest = input.subspan(1);
    switch (std::to_integer<int>(input[0]) % KINDS) {
    case COMPRESSED: return Decompress(rest);
    case DELTAS: return ReadDeltas(rest);
    case PACKETS: return ProcessPackets(ByteReader(rest));
    case ADDRESS: return ParseAddress(AsText(rest));
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    MessageBuffer compressed(AsBytes(R"("\name\player\rate\25000")"));
    Huff_Compress(compressed, 0);

    InstallTable();
    MessageBuffer deltas;
    entityState_t none{}, entity{.number = 9, .origin = {1, 2.5, 0}, .weaponAnim = 3};
    MSG_WriteDeltaEntity(deltas, &none, &entity, true);
    MSG_WriteDeltaPlayerstate(deltas, nullptr, {.origin = {0.5, 0, 0}, .viewHeight = -3, .commandTime = 50});
    MSG_WriteDeltaUsercmd(deltas, {}, {.serverTime = 20, .forwardmove = 127});

    netchan_t chan;
    Netchan_Setup(chan, NETSRC_CLIENT, {NETADR_LOOPBACK}, 0);
    Netchan_Transmit(chan, Bytes(10));
    // Ten bytes too long for one fragment, so this call sends the first FRAGMENT_SIZE bytes and
    // the next one the remaining ten. The seed thus holds a whole packet and a fragmented one.
    Netchan_Transmit(chan, Bytes(FRAGMENT_SIZE + 10));
    Netchan_TransmitNextFragment(chan);
    ByteWriter packets;
    // The client's channel sent over loopback, so its packets wait in the server's queue. Draining
    // it yields them in the order sent, headers included.
    for (Sys::PacketEvent packet; NET_GetLoopPacket(NETSRC_SERVER, packet);) {
        packets.Write(static_cast<uint16_t>(packet.message.cursize));
        packets.Append(packet.message.Content());
    }

    return {Seed(COMPRESSED, compressed.Content()), Seed(DELTAS, deltas.Content()), Seed(PACKETS, packets.View()),
            Seed(ADDRESS, AsBytes("[::1]:5000")), Seed(ADDRESS, AsBytes("1.2.3.4:27961"))};
}

// Packets for the server: the first byte chooses the sender, a stranger from outside the LAN or the address of a client
// in the game. Each further packet is a length byte and its bytes.

#include "engine/core/cvar_registry.h"
#include "engine/network/huffman.h"
#include "engine/network/netchan.h"
#include "engine/network/packet.h"
#include "engine/server/cvars.h"
#include "engine/server/game_data.h"
#include "engine/server/server.h"
#include "engine/server/state.h"
#include "fuzz/harness/fuzz.h"
#include "support/core/log_capture.h"

namespace {

// KINDS counts the senders. Run reduces the first byte modulo it, so with two kinds an even byte
// picks STRANGER and an odd one CLIENT. Seeds writes the enumerator itself, which comes back
// unchanged.
enum Kind : uint8_t { STRANGER, CLIENT, KINDS };

// SetUpServer gives the channel of client 0 this address and QPORT, and ChannelPacket writes the
// same QPORT. They have to agree for a seed packet to be taken as that client's.
constexpr netadr_t SENDER{.type = NETADR_IP, .ip = {192, 0, 2, 7}, .port = 27960};
constexpr netadr_t STRANGER_ADDRESS{.type = NETADR_IP, .ip = {198, 51, 100, 3}, .port = 27961};
constexpr int QPORT = 1234;

std::vector<std::byte>& Region() {
    // Sized for four clients. The entity size, player state size and client count must match those
    // passed to Locate in SetUpServer.
    static std::vector<std::byte> region(GameDataSize(sizeof(sharedEntity_t), sizeof(OpaquePlayerState), 4));
    return region;
}

/// A running level with one client in the game, and room for three more.
void SetUpServer() {
    static const bool once = [] {
        SV_Setup();
        Cvar::SetValueForce("server.private", "0");
        return true;
    }();
    (void)once;
    // The whole server state is built anew for each input, so that a finding can be repeated from
    // its input alone.
    svs = serverStatic_t();
    sv = serverLevel_t();
    svs.clients = std::vector<client_t>(4);
    svs.snapshotEntityRing.assign(2048, entityState_t{});
    sv.state = SS_GAME;
    sv.lastSnapshot.assign(MAX_GENTITIES, 0);
    sv.baselines.assign(MAX_GENTITIES, entityState_t{});
    // The region is static and outlives a run, so it is cleared by hand; the assignments above do
    // not reach it.
    std::fill(Region().begin(), Region().end(), std::byte{});
    gameData.Locate(Region(), 16, sizeof(sharedEntity_t), sizeof(OpaquePlayerState), 4);
    client_t& client = svs.clients[0];
    client.state = CS_ACTIVE;
    client.hasEntity = true;
    Netchan_Setup(client.netchan, NETSRC_SERVER, SENDER, QPORT);
}

std::vector<ByteSpan> Packets(ByteSpan input) {
    std::vector<ByteSpan> packets;
    while (!input.empty()) {
        // The length is cut to what follows the length byte, so a last packet may be short: the
        // bytes 5, 'a', 'b' give a packet of two bytes. A length of 0 gives an empty packet, and
        // the input still shrinks by one byte, which ends the loop.
        const size_t size = std::min<size_t>(static_cast<uint8_t>(input[0]), input.size() - 1);
        packets.push_back(input.subspan(1, size));
        input = input.subspan(1 + size);
    }
    return packets;
}

void Deliver(const netadr_t& from, ByteSpan packet) {
    MessageBuffer msg(packet);
    SV_PacketEvent(from, msg);
}

Bytes OutOfBand(std::string_view text) {
    Bytes packet = ToBytes(AsBytes(std::string(Net::OOBHeader).append(text)));
    // Of the requests here, only connect travels compressed, apart from its first
    // CONNECT_PLAIN_BYTES, which stay readable.
    if (text.starts_with("connect ")) {
        MessageBuffer msg(packet);
        Huff_Compress(msg, CONNECT_PLAIN_BYTES);
        packet = ToBytes(msg.Content());
    }
    return packet;
}

Bytes Framed(std::initializer_list<Bytes> packets, Kind kind) {
    Bytes input{static_cast<std::byte>(kind)};
    for (const Bytes& packet : packets) {
        // The length has to fit in one byte, so a seed packet may have 255 bytes at most. One of
        // 300 would be written as 44, and Packets would take its remaining bytes for further
        // packets.
        input.push_back(static_cast<std::byte>(packet.size()));
        input.insert(input.end(), packet.begin(), packet.end());
    }
    return input;
}

/// A channel packet of the client: its number and qport, then a message.
Bytes ChannelPacket(int sequence, std::initializer_list<int32_t> longs) {
    MessageBuffer msg;
    for (int32_t value : longs)
        MSG_WriteLong(msg, value);
    MSG_WriteByte(msg, clc_clientCommand);
    MSG_WriteLong(msg, 1);
    MSG_WriteString(msg, "userinfo \"\\name\\Fuzz\"");
    MSG_WriteByte(msg, clc_EOF);
    // Four bytes of sequence number and two of qport, both copied in the byte order of the host;
    // the message follows from offset 6.
    Bytes packet(6);
    std::memcpy(packet.data(), &sequence, 4);
    const int16_t qport = QPORT;
    std::memcpy(packet.data() + 4, &qport, 2);
    packet.insert(packet.end(), msg.Content().begin(), msg.Content().end());
    return packet;
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    Testing::DiscardLog();
    if (input.empty())
        return;
    SetUpServer();
    const netadr_t& from = static_cast<uint8_t>(input[0]) % KINDS == STRANGER ? STRANGER_ADDRESS : SENDER;
    for (ByteSpan packet : Packets(input.subspan(1)))
        Deliver(from, packet);
}

std::vector<Bytes> Fuzz::Seeds() {
    return {
        Framed({OutOfBand("getinfo abc"), OutOfBand("getstatus"), OutOfBand("getchallenge")}, STRANGER),
        Framed({OutOfBand("connect \"\\protocol\\86\\qport\\5\\challenge\\00\""), OutOfBand("ping")}, STRANGER),
        Framed({ChannelPacket(1, {0, 0, 0}), ChannelPacket(2, {0, 1, 0})}, CLIENT),
    };
}

// Datagrams from the server and from a stranger, in any state of the connection. The first byte chooses the state;
// then each packet is a byte for its sender, a 16-bit length and its bytes.

#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/core/frame_state.h"
#include "engine/network/netchan.h"
#include "engine/network/packet.h"
#include "fuzz/harness/fuzz.h"
#include "support/core/log_capture.h"
#include "support/private_network.h"

namespace {

const bool offline = (Testing::EnterPrivateNetwork(), Testing::DiscardLog(), Com_RegisterFrameCvars(), true);

netadr_t Address(uint8_t last, uint16_t port) {
    netadr_t address{.type = NETADR_IP, .port = port};
    address.ip = {127, 0, 0, last};
    return address;
}

const netadr_t server = Address(2, 27960), stranger = Address(3, 27960);

Bytes Packet(uint8_t sender, ByteSpan content) {
    ByteWriter packet;
    packet.Write(sender);
    packet.Write(static_cast<uint16_t>(content.size()));
    packet.Append(content);
    return packet.Finish();
}

// Sender 0 is the server, so all the text seeds come from the address that the client is connected
// to.
Bytes Text(std::string_view text) {
    return Packet(0, AsBytes(std::string(Net::OOBHeader).append(text)));
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    // An empty input has no byte to choose the state with.
    if (input.empty() || input.size() > 4 * MAX_MSGLEN)
        return;
    ByteReader reader(input);
    // Both clears come before the state, address and channel are set, so that they cannot wipe
    // what the lines below put in place.
    CL_ClearConnection();
    CL_ClearState();
    // Gives a state from 1 to 8, and the sum is one more than the remainder: a byte of 2 gives
    // state 3, and 8 wraps round to state 1.
    cls.state = static_cast<ConnectionState>(1 + reader.Read<uint8_t>() % 8);
    clc.serverAddress = server;
    Netchan_Setup(clc.netchan, NETSRC_CLIENT, server, 0);

    while (reader.Remaining() >= 3) {
        // An even byte is the server and an odd one the stranger.
        const netadr_t& from = reader.Read<uint8_t>() % 2 ? stranger : server;
        MessageBuffer msg(reader.Take(reader.Read<uint16_t>()));
        CL_PacketEvent(from, msg);
        // Checked after each packet, so that a find stops at the packet that made the message too
        // long.
        Fuzz::Check(clc.serverMessage.size() <= 255);
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    std::vector<Bytes> seeds;
    // These are bytes for Run and not the states themselves: 2, 3, 4 and 8 become states 3, 4, 5
    // and 1.
    for (uint8_t state : {2, 3, 4, 8}) {
        ByteWriter seed;
        seed.Write(state);
        // All the texts go into one seed, so each later packet meets whatever state the earlier
        // ones have left.
        for (std::string_view text : {"challengeResponse 12", "connectResponse", "print\nhello", "error\nbad", "echo x",
                                      "rconInfoResponse\n\\secure\\1", "print\n[err_dialog]no"})
            seed.Append(Text(text));
        seed.Append(Packet(1, AsBytes("\x01\x00\x00\x00\x05")));
        seed.Append(Packet(0, AsBytes("\x02\x00\x00\x00\x05")));
        seeds.push_back(seed.Finish());
    }
    return seeds;
}

#include "engine/network/packet.h"

#include <algorithm>

#include "engine/core/frame_state.h"
#include "engine/core/log.h"
#include "engine/network/config.h"
#include "engine/network/netchan.h"

namespace {

/// The packets on their way to one side. The slots keep their memory.
struct Loopback {
    static constexpr uint64_t SLOTS = 16;

    std::array<Bytes, SLOTS> packets;
    uint64_t sent = 0;
    uint64_t taken = 0;
};

std::array<Loopback, 2> loopbacks;

void NET_SendLoopPacket(netsrc_t sender, ByteSpan data) {
    // The receiver has room for no more, and a packet cut short would be read as another.
    if (data.size() > MAX_MSGLEN)
        return Log::Notice("Com_EventLoop: oversize packet");
    Loopback& queue = loopbacks[sender == NETSRC_CLIENT ? NETSRC_SERVER : NETSRC_CLIENT];
    queue.packets[queue.sent++ % Loopback::SLOTS].assign(data.begin(), data.end());
    if (queue.sent - queue.taken > Loopback::SLOTS)
        queue.taken++;
}

/// A handler may come back for more packets before it returns, so each depth has a buffer of its own. They are kept,
/// so that receiving allocates nothing.
std::vector<std::unique_ptr<Sys::PacketEvent>> packetBuffers;
size_t deliveryDepth = 0;

template <typename Receive>
bool Deliver(Receive receive, void (*handler)(const netadr_t&, msg_t&)) {
    if (deliveryDepth == packetBuffers.size())
        packetBuffers.push_back(std::make_unique<Sys::PacketEvent>());
    Sys::PacketEvent& packet = *packetBuffers[deliveryDepth];
    if (!receive(packet))
        return false;
    if (handler) {
        struct Nested {
            Nested() { deliveryDepth++; }
            ~Nested() { deliveryDepth--; }
        } nested;
        handler(packet.from, packet.message);
    }
    return true;
}

/// Whether com_dropsim has a packet from the network lost, as a bad line would. The sequence repeats from one run to
/// the next.
bool SimulateLoss() {
    static uint32_t state = 0;
    if (!com_dropsim || com_dropsim->floatValue <= 0)
        return false;
    state = state * 69069 + 1;
    return static_cast<float>(state & 0xFFFF) / 65536 < com_dropsim->floatValue;
}

bool ReceiveFromNetwork(Sys::PacketEvent& packet) {
    while (NET_GetPacket(packet)) {
        if (!SimulateLoss())
            return true;
    }
    return false;
}

} // namespace

Net::PacketHandlers Net::packetHandlers;

bool Net::DeliverNextPacket() {
    return Deliver(ReceiveFromNetwork, serverHooks.running() ? packetHandlers.server : packetHandlers.client);
}

void Net::DeliverLoopbackPackets() {
    auto fromServer = [](Sys::PacketEvent& packet) { return NET_GetLoopPacket(NETSRC_CLIENT, packet); };
    while (Deliver(fromServer, packetHandlers.client)) {
    }
    auto fromClient = [](Sys::PacketEvent& packet) { return NET_GetLoopPacket(NETSRC_SERVER, packet); };
    while (Deliver(fromClient, serverHooks.running() ? packetHandlers.server : nullptr)) {
    }
}

void NET_SendPacket(netsrc_t sender, ByteSpan data, const netadr_t& to) {
    if (showpackets->intValue && Net::IsOutOfBand(data))
        Log::Notice("send packet %4i", data.size());
    if (to.type == NETADR_LOOPBACK)
        NET_SendLoopPacket(sender, data);
    else if (to.type != NETADR_BOT && to.type != NETADR_BAD)
        Sys_SendPacket(data, to);
}

bool NET_GetLoopPacket(netsrc_t receiver, Sys::PacketEvent& packet) {
    Loopback& queue = loopbacks[receiver];
    if (queue.taken == queue.sent)
        return false;
    packet.from = {.type = NETADR_LOOPBACK};
    packet.message.Assign(queue.packets[queue.taken++ % Loopback::SLOTS]);
    return true;
}

namespace Net {

std::string ReadOutOfBandLine(msg_t& msg) {
    MSG_BeginReadingOOB(msg);
    MSG_ReadLong(msg);
    return MSG_ReadStringLine(msg);
}

void OutOfBandPrint(netsrc_t sender, const netadr_t& to, std::string_view text) {
    NET_SendPacket(sender, AsBytes(std::string(OOBHeader).append(text)), to);
}

} // namespace Net

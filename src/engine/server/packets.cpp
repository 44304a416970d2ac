// Where a packet for the server goes: a connectionless request, or the channel of a client slot.

#include "engine/network/packet.h"
#include "engine/server/server.h"

void SV_PacketEvent(const netadr_t& from, msg_t& msg) {
    if (msg.cursize >= 4 && Net::IsOutOfBand(msg.Content()))
        return SV_ConnectionlessPacket(from, msg);
}

/*
 * Announces the server to its configured masters and matches the challenges they send back. Each
 * SV_MasterHeartbeat call first brings the look-ups in line with the cvars and the network mask,
 * then sends to the masters that are both resolved and due. The masterServers table carries the
 * look-up, the due time and the last challenge from call to call.
 */
#include "engine/server/masters.h"

#include <array>

#include "engine/core/cvar.h"
#include "engine/network/packet.h"
#include "engine/network/protocol.h"
#include "engine/network/resolver.h"
#include "engine/server/cvars.h"
#include "engine/server/state.h"

namespace {

// Five minutes, measured in svs.time.
constexpr int HEARTBEAT_INTERVAL = 300000;

struct MasterServer {
    Net::DNSQuery query = Net::DNSQuery::NONE;
    /// svs.time from which the next heartbeat may go.
    int nextHeartbeat = 0;
    /// The challenge and address type of the last "getinfo" from this master.
    std::string lastChallenge;
    // The starting value means that no "getinfo" has come yet, since SV_PairMasterChallenge takes
    // only the two IP types as known.
    netadrtype_t lastQueryType = NETADR_BOT;
    Cvar::Modified<Cvar::Cvar<std::string>> address;
};

std::array<MasterServer, 5> masterServers = {{
    {.address = {"sv_master1", "address of a master server", Cvar::NONE, ""}},
    {.address = {"sv_master2", "address of a master server", Cvar::NONE, ""}},
    {.address = {"sv_master3", "address of a master server", Cvar::NONE, ""}},
    {.address = {"sv_master4", "address of a master server", Cvar::NONE, ""}},
    {.address = {"sv_master5", "address of a master server", Cvar::NONE, ""}},
}};

int previousMask = 0;

void SendHeartbeat(const MasterServer& master, netadr_t to, std::string_view gameName) {
    // An address given without a port gets the default one; the copy is changed, not the look-up's
    // result.
    if (to.port == 0)
        to.port = PORT_MASTER;
    netLog.Notice("Sending heartbeat (%s) to %s", to.type == NETADR_IP ? "IPv4" : "IPv6", master.address.Get());
    Net::OutOfBandPrint(NETSRC_SERVER, to, "heartbeat %s\n", gameName);
}

} // namespace

void SV_ResolveMasterServers(int netMask) {
    for (MasterServer& master : masterServers) {
        std::string value;
        // Asked first, so a change of the cvar is taken up even when the mask changed in the same
        // call. A master for which neither changed keeps its look-up and due time.
        if (std::optional<std::string> changed = master.address.TakeModifiedValue())
            value = *std::move(changed);
        else if (netMask == previousMask)
            continue;
        else
            value = master.address.Get();

        master.nextHeartbeat = 0;
        if (netMask != 0 && !value.empty()) {
            if (master.query == Net::DNSQuery::NONE)
                master.query = Net::AllocDNSQuery();
            Net::SetDNSQuery(master.query, value, netMask);
        } else if (master.query != Net::DNSQuery::NONE) {
            // Stops the look-up but keeps the query slot, which a later address uses again.
            Net::SetDNSQuery(master.query, "", 0);
        }
    }
    previousMask = netMask;
}

void SV_MasterHeartbeat(std::string_view gameName) {
    // Resolving with mask 0 stops the look-ups and is remembered as the previous mask, so
    // advertising again with a network enabled restarts them all and makes their heartbeats due.
    if (server_private.Get() != ServerPrivate::ADVERTISE_EVERYTHING)
        return SV_ResolveMasterServers(0);
    SV_ResolveMasterServers(Net::enabled);
    for (MasterServer& master : masterServers) {
        if (svs.time < master.nextHeartbeat || master.query == Net::DNSQuery::NONE)
            continue;
        const Net::DNSResult result = Net::GetDNSResult(master.query);
        // Leaves the due time alone, so a master that is still being resolved is tried again on
        // the next call.
        if (result.ipv4.type == NETADR_BAD && result.ipv6.type == NETADR_BAD)
            continue;
        // One due time covers both families, and each address that resolved gets its own
        // heartbeat.
        master.nextHeartbeat = svs.time + HEARTBEAT_INTERVAL;
        for (const netadr_t& to : {result.ipv4, result.ipv6}) {
            if (to.type != NETADR_BAD)
                SendHeartbeat(master, to, gameName);
        }
    }
}

void SV_ResetHeartbeats() {
    for (MasterServer& master : masterServers)
        master.nextHeartbeat = 0;
}

std::optional<std::string> SV_PairMasterChallenge(const netadr_t& from, std::string_view challenge) {
    for (MasterServer& master : masterServers) {
        if (master.query == Net::DNSQuery::NONE)
            continue;
        const Net::DNSResult result = Net::GetDNSResult(master.query);
        if (!NET_CompareBaseAdrMask(from, result.ipv4) && !NET_CompareBaseAdrMask(from, result.ipv6))
            continue;
        const bool known = master.lastQueryType == NETADR_IP || master.lastQueryType == NETADR_IP6;
        // Stored on every match, whether or not something is returned. Challenge "a" over IPv4
        // returns nothing, "b" over IPv6 then returns "a", and "c" again over IPv6 returns
        // nothing.
        const netadrtype_t previousType = std::exchange(master.lastQueryType, from.type);
        std::string previous = std::exchange(master.lastChallenge, std::string(challenge));
        if (known && previousType != from.type)
            return previous;
    }
    return std::nullopt;
}

/*
 * Keeps the browser's lists of LAN and internet servers and the table of pings, all in the shared
 * `serverBrowser`. Answers of masters enter at `CL_MasterPacket`, which passes them on by their
 * first word; server records are then merged into the global list without duplicates. Answers of
 * game servers enter at `CL_ServerInfoPacket`, where a waiting ping has the first claim and a LAN
 * scan the second. Pairs of addresses from a links answer help only with the records that arrive
 * after it. Packets from masters that were not asked change nothing.
 */
#include "engine/client/browser/server_list.h"

#include <algorithm>

#include "common/command_args.h"
#include "common/info_string.h"
#include "common/random.h"
#include "common/text.h"
#include "engine/client/browser/master_response.h"
#include "engine/core/clock.h"
#include "engine/network/crypto.h"
#include "engine/network/packet.h"
#include "engine/network/protocol.h"

ServerBrowser serverBrowser;

Log::Logger serverInfoLog("client.serverinfo");

Cvar::Range<Cvar::Cvar<int>> cl_maxPing("cl_maxPing", "ping timeout for server list", Cvar::NONE, 800, 100, 9999);
Cvar::Range<Cvar::Cvar<int>> cl_pingSpacing("cl_pingSpacing", "milliseconds between ping packets (1st attempt)",
                                            Cvar::NONE, 5, 0, 5000);
Cvar::Range<Cvar::Cvar<int>> cl_pingSpacingRetry1(
    "cl_pingSpacingRetry1", "milliseconds between ping packets for 1st retry or -1 to disable retry", Cvar::NONE, 50,
    -1, 5000);
Cvar::Range<Cvar::Cvar<int>> cl_pingSpacingRetry2(
    "cl_pingSpacingRetry2", "milliseconds between ping packets for 2nd retry or -1 to disable retry", Cvar::NONE, 125,
    -1, 5000);

namespace {

// The most characters kept of one text value, such as a host or map name.
constexpr size_t MAX_NAME = 127;
// The most characters of a server's info string that a ping keeps, before "nettype" is set in it.
constexpr size_t MAX_INFO = 1023;

/// Whether `entry` stands for the record `address`, also as one side of a pair of families.
bool HoldsRecord(const netadr_t& entry, const netadr_t& address) {
    // An entry matches through its own type and port or through `port4`. A `port4` of 0 means that
    // the entry has no IPv4 side, so it is tested first and never matches a record with port 0.
    if (address.type == NETADR_IP)
        return entry.ip == address.ip && ((entry.type == NETADR_IP && entry.port == address.port) ||
                                          (entry.port4 && entry.port4 == address.port));
    return entry.ip6 == address.ip6 &&
           ((entry.type == NETADR_IP6 && entry.port == address.port) || (entry.port6 && entry.port6 == address.port));
}

/// The side of a link that has the other family than `address`, if `address` is one side of it.
const netadr_t* LinkPartner(const netadr_t& address, netadr_t& partner) {
    // The first link with the same address and port wins. The partner is built as a plain address
    // of the other family, so that it can be compared with an entry made from a single record.
    for (const netadr_t& link : serverBrowser.serverLinks) {
        const bool matches = address.type == NETADR_IP ? link.ip == address.ip && link.port4 == address.port
                                                       : link.ip6 == address.ip6 && link.port6 == address.port;
        if (!matches)
            continue;
        partner = address.type == NETADR_IP ? netadr_t{.type = NETADR_IP6, .ip6 = link.ip6, .port = link.port6}
                                            : netadr_t{.type = NETADR_IP, .ip = link.ip, .port = link.port4};
        return &link;
    }
    return nullptr;
}

/// Merges a record into an entry of this packet that holds the other side of its link. False if there is none.
bool JoinLinked(const netadr_t& record, std::span<serverInfo_t> thisPacket) {
    netadr_t partner;
    const netadr_t* link = LinkPartner(record, partner);
    if (!link)
        return false;
    const std::string partnerText = Net::AddressToString(partner, true);
    for (serverInfo_t& entry : thisPacket) {
        // The texts include the port, so two servers on one host stay apart.
        if (entry.adr.type == partner.type && Net::AddressToString(entry.adr, true) == partnerText) {
            // The entry is changed in place, so a server announced under both families takes one
            // slot. The caller counts the second record as a duplicate.
            entry.adr = Net::SingleFamily(*link);
            return true;
        }
    }
    return false;
}

bool AskedMaster(const netadr_t& from) {
    return std::ranges::any_of(serverBrowser.askedMasters,
                               [&](const netadr_t& master) { return NET_CompareBaseAdrMask(master, from); });
}

// Appends the packet's servers that are not yet listed. `numGlobalServers` must no longer be -1
// here, as it serves as the length of a span; `CL_ServersResponsePacket` sees to that.
void AddGlobalServers(const netadr_t& from, const ServerListPacket& list) {
    int& count = serverBrowser.numGlobalServers;
    const int first = count;
    int duplicates = 0;
    for (netadr_t address : list.servers) {
        // Built anew for each record, so that it covers servers added earlier from this same
        // packet. `first` marks where this packet's entries begin, and only those can be joined
        // with a linked record.
        const std::span known(serverBrowser.globalServers.data(), count);
        if (std::ranges::any_of(known, [&](const serverInfo_t& entry) { return HoldsRecord(entry.adr, address); }) ||
            JoinLinked(address, known.subspan(first))) {
            duplicates++;
            continue;
        }
        // A full list does not end the loop: later records can still be counted as duplicates or
        // joined to an entry.
        if (count >= static_cast<int>(MAX_GLOBAL_SERVERS))
            continue;
        // A record holds just 16 address bytes and a port, so the scope is taken from the master
        // that sent it.
        if (address.type == NETADR_IP6)
            address.scope_id = from.scope_id;
        serverBrowser.globalServers[count++] = {.adr = address, .label = list.label};
    }
    serverInfoLog.Debug("%d servers parsed, %s new, %d duplicate (total %d)", list.servers.size(), count - first,
                        duplicates, count);
}

} // namespace

// The spans cover both lists in full, not just the entries in use, and writing through them
// changes `serverBrowser` itself.
std::array<std::span<serverInfo_t>, 2> CL_BothLists() {
    return {serverBrowser.localServers, serverBrowser.globalServers};
}

// The port decides only when `a` is a plain IPv4 or IPv6 address; for other types a matching base
// address is enough.
bool CL_SameServer(const netadr_t& a, const netadr_t& b) {
    if (!NET_CompareBaseAdrMask(a, b))
        return false;
    return (a.type != NETADR_IP && a.type != NETADR_IP6) || a.port == b.port;
}

void CL_SendQuery(const netadr_t& to, std::string_view command, std::string_view argument) {
    if (argument.empty())
        return Net::OutOfBandPrint(NETSRC_CLIENT, to, command);
    Net::OutOfBandPrint(NETSRC_CLIENT, to, "%s %s", command, Cmd::Escape(argument));
}

// A slot is free while its port is 0. When none is, the one with the earliest `start` is given up,
// even if its answer is still awaited. The reference still shows the old contents, which the
// caller has to overwrite.
ping_t& CL_GetFreePing() {
    auto& pings = serverBrowser.pings;
    if (auto free = std::ranges::find_if(pings, [](const ping_t& p) { return p.adr.port == 0; }); free != pings.end())
        return *free;
    ping_t* oldest = &pings[0];
    for (ping_t& ping : pings) {
        // Among equal starts the last one wins: with 500, 300 and 300 the third slot is taken.
        if (ping.start <= oldest->start)
            oldest = &ping;
    }
    serverInfoLog.Verbose(oldest->time < 0 ? "CL_GetFreePing: evicting outstanding ping request"
                                           : "CL_GetFreePing: evicting completed ping record");
    return *oldest;
}

// Six random bytes become eight Base64 characters without padding. `AnswerPing` accepts an answer
// only if it repeats them.
void GeneratePingChallenge(ping_t& ping) {
    std::array<std::byte, 6> bytes;
    RandomBytes(bytes);
    ping.challenge = Crypto::Encoding::Base64Encode(bytes);
}

// With a null `info` only the status and the ping change, and what was known about the server
// stays.
void CL_SetServerInfo(serverInfo_t& server, const std::string* info, pingStatus_t status, int ping) {
    if (info) {
        const auto text = [&](std::string_view key) { return Info_ValueForKey(*info, key).substr(0, MAX_NAME); };
        const auto number = [&](std::string_view key) { return Str::Atoi(Info_ValueForKey(*info, key)); };
        server.clients = number("clients");
        server.bots = number("bots");
        server.hostName = text("hostname");
        server.load = number("serverload");
        server.mapName = text("mapname");
        server.maxClients = number("sv_maxclients");
        server.game = text("game");
        server.netType = number("nettype");
        server.minPing = number("minping");
        server.maxPing = number("maxping");
        server.needpass = number("g_needpass");
        server.gameName = text("gamename");
    }
    server.pingStatus = status;
    server.ping = ping;
}

void CL_ServersResponsePacket(const netadr_t& from, msg_t& msg, bool extended) {
    serverInfoLog.Debug("CL_ServersResponsePacket");
    if (!AskedMaster(from))
        return;
    // The first answer after a request starts both counts at 0; until then -1 marks the list as
    // awaited.
    if (serverBrowser.numGlobalServers == -1)
        serverBrowser.numGlobalServers = serverBrowser.numMasterPackets = 0;
    const ServerListPacket list = ReadServerList(msg.Content().subspan(Net::OOBHeader.size()), extended);
    if (list.part) {
        const auto [number, total] = *list.part;
        // A total that differs from the one noted, say 4 after 3, starts the list over. This comes
        // before `AddGlobalServers`, so the servers of this packet are kept.
        if (serverBrowser.numMasterPackets && serverBrowser.numMasterPackets != total) {
            serverInfoLog.Debug("Master changed its mind about packet count!");
            serverBrowser.numGlobalServers = 0;
        }
        serverBrowser.numMasterPackets = total;
        serverInfoLog.Debug("CL_ServersResponsePacket: packet %d of %d", number, total);
    }
    if (list.labelOverflow)
        serverInfoLog.Warn("CL_GSRFeaturedLabel: overflow");
    AddGlobalServers(from, list);
}

void CL_ServerLinksResponsePacket(const netadr_t& from, msg_t& msg) {
    serverInfoLog.Debug("CL_ServerLinksResponsePacket");
    if (!AskedMaster(from))
        return;
    // Replaces the earlier links as a whole. Entries already listed are not revisited, since
    // `JoinLinked` looks links up only while a record is being added.
    serverBrowser.serverLinks = ReadServerLinks(msg.Content().subspan(Net::OOBHeader.size()), MAX_GLOBAL_SERVERS);
    serverInfoLog.Debug("%d server address pairs parsed", serverBrowser.serverLinks.size());
}

// Tells whether the packet was a master's answer, which is also true when its sender was not asked
// and it was ignored. The content must be at least as long as the out-of-band header, or `substr`
// throws.
bool CL_MasterPacket(const netadr_t& from, msg_t& msg) {
    const std::string_view packet = AsText(msg.Content()).substr(Net::OOBHeader.size());
    if (packet.starts_with(GETSERVERS_RESPONSE))
        CL_ServersResponsePacket(from, msg, false);
    else if (packet.starts_with(GETSERVERS_LINKS_RESPONSE))
        CL_ServerLinksResponsePacket(from, msg);
    else if (packet.starts_with(GETSERVERS_EXT_RESPONSE))
        CL_ServersResponsePacket(from, msg, true);
    else
        return false;
    return true;
}

namespace {

/// The LAN entry for a server that answered the broadcast. False if it is known already or there is no room.
bool AddLocalServer(const netadr_t& from) {
    auto& list = serverBrowser.localServers;
    const std::span known(list.data(), serverBrowser.numLocalServers);
    // One scan asks several times, so the same server may well answer more than once.
    if (std::ranges::any_of(known, [&](const serverInfo_t& entry) { return CL_SameServer(entry.adr, from); }))
        return false;
    if (serverBrowser.numLocalServers >= static_cast<int>(MAX_OTHER_SERVERS)) {
        serverInfoLog.Notice("MAX_OTHER_SERVERS hit, dropping infoResponse");
        return false;
    }
    serverInfo_t& entry = list[serverBrowser.numLocalServers++];
    // `visible` belongs to the slot and has to outlive the overwriting of the entry.
    const bool visible = entry.visible;
    entry = {.adr = from, .load = -1, .netType = from.type, .visible = visible};
    return true;
}

/// Takes a ping's answer. False if no ping waits for this server.
bool AnswerPing(const netadr_t& from, const std::string& info) {
    // Finished pings have a `time` of 0 or more, so a second answer from the same server finds no
    // ping here and goes on to the LAN check.
    const auto ping = std::ranges::find_if(serverBrowser.pings, [&](const ping_t& p) {
        return p.adr.port != 0 && p.time == -1 && CL_SameServer(p.adr, from);
    });
    if (ping == serverBrowser.pings.end())
        return false;
    // The packet counts as handled, so it cannot become a LAN entry. The ping keeps its `time` of
    // -1, and the right answer may still come.
    if (Info_ValueForKey(info, "challenge") != ping->challenge) {
        serverInfoLog.Verbose("wrong challenge for ping response from %s", Net::AddressToString(from, true));
        return true;
    }
    // Never below 0, because -1 would make the ping look outstanding again.
    ping->time = std::max(Sys::Milliseconds() - ping->start, 0);
    serverInfoLog.Debug("ping time %dms from %s", ping->time, Net::AddressToString(from, true));
    ping->info = info.substr(0, MAX_INFO);
    // 1 stands for IPv4, 2 for IPv6 and 0 for other types. Setting it in the info replaces a
    // "nettype" the server may have sent, and `CL_SetServerInfo` reads it back from there.
    const int netType = from.type == NETADR_BROADCAST || from.type == NETADR_IP ? 1 : from.type == NETADR_IP6 ? 2 : 0;
    Info_SetValueForKey(ping->info, "nettype", std::to_string(netType));
    for (std::span<serverInfo_t> list : CL_BothLists())
        for (serverInfo_t& entry : list) {
            if (CL_SameServer(entry.adr, from))
                CL_SetServerInfo(entry, &ping->info, PING_ANSWERED, ping->time);
        }
    return true;
}

} // namespace

// Takes a game server's answer once protocol and game match. The order of the tests below matters:
// an answer to a ping stops there, and `AddLocalServer`, which changes the list, runs only during
// a LAN scan.
void CL_ServerInfoPacket(const netadr_t& from, msg_t& msg) {
    const std::string info = MSG_ReadString(msg);
    if (Info_ValueForKey(info, "protocol") != std::to_string(PROTOCOL_VERSION))
        return serverInfoLog.Verbose("Different protocol info packet: %s", info);
    if (!Str::IsIEqual(Info_ValueForKey(info, "gamename"), "grv"))
        return serverInfoLog.Verbose("Different game info packet: %s", info);
    if (AnswerPing(from, info) || serverBrowser.source != ServerSource::LOCAL || !AddLocalServer(from))
        return;
    // A new server may greet the player.
    std::string text = MSG_ReadString(msg);
    if (text.empty())
        return;
    // Removes just the last line break, wherever it stands; earlier ones stay in the greeting.
    if (const size_t newline = text.rfind('\n'); newline != text.npos)
        text.erase(newline, 1);
    Log::Notice("%s: %s", Net::AddressToString(from, true), text);
}

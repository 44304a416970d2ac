/*
 * Serves cgame's server browser: it reads the server lists, chooses which servers to ping and
 * when, and fetches full server statuses. cgame marks entries as visible and then calls
 * UpdateVisiblePings again and again; each call first settles finished pings into the lists and
 * then may send new ones. The status query is polled in the same way and gives an empty text until
 * the answer is there. Pings and status records live in the shared browser state, so answers that
 * arrive between the calls are picked up by the next one.
 */
#include <span>

#include "abi/cgame_syscalls.h"
#include "abi/client_state.h"
#include "common/info_string.h"
#include "engine/client/browser/server_list.h"
#include "engine/client/browser/server_status.h"
#include "engine/client/cgame/calls.h"
#include "engine/core/clock.h"
#include "engine/network/packet.h"
#include "engine/vm/buffer_size.h"

namespace CGameCall {
namespace {

constexpr int PING_LEVELS = 3;

/// The whole array of a source, whatever its count; empty for an unknown source.
std::span<serverInfo_t> List(int source) {
    if (source == AS_LOCAL)
        return serverBrowser.localServers;
    if (source == AS_GLOBAL)
        return serverBrowser.globalServers;
    return {};
}

/// The global count is -1 while a master's first answer is awaited.
int Count(int source) {
    if (source == AS_LOCAL)
        return serverBrowser.numLocalServers;
    return source == AS_GLOBAL ? serverBrowser.numGlobalServers : 0;
}

/// Entries are checked against the array, not the count.
serverInfo_t* Entry(int source, int n) {
    const std::span<serverInfo_t> list = List(source);
    // The cast turns a negative index into a huge one: -1 becomes 4294967295 and fails the same
    // test as an index past the end. An unknown source has an empty list, so no index passes.
    return static_cast<unsigned>(n) < list.size() ? &list[n] : nullptr;
}

std::string ServerInfo(int source, int n, int size) {
    const size_t room = VM::RoomInBuffer(size);
    const serverInfo_t* server = Entry(source, n);
    if (!server)
        return "";
    std::string info;
    // Info strings hold text only, so whole numbers are converted on the way in.
    const auto set = [&](std::string_view key, const auto& value) {
        if constexpr (std::is_integral_v<std::decay_t<decltype(value)>>)
            Info_SetValueForKey(info, key, std::to_string(value));
        else
            Info_SetValueForKey(info, key, value);
    };
    set("hostname", server->hostName);
    set("serverload", server->load);
    set("mapname", server->mapName);
    set("label", server->label);
    set("clients", server->clients);
    set("bots", server->bots);
    set("sv_maxclients", server->maxClients);
    set("ping", server->ping);
    set("minping", server->minPing);
    set("maxping", server->maxPing);
    set("game", server->game);
    set("nettype", server->netType);
    set("addr", Net::AddressToString(server->adr, true));
    set("needpass", server->needpass);
    set("gamename", server->gameName);
    // With a small buffer the last pairs are lost, and the cut may fall inside one.
    return info.substr(0, room);
}

void MarkVisible(int source, int n, bool visible) {
    // An index of -1 stands for the whole array, including entries beyond the current count.
    if (n == -1) {
        for (serverInfo_t& server : List(source))
            server.visible = visible;
    } else if (serverInfo_t* server = Entry(source, n)) {
        server->visible = visible;
    }
}

void ResetPings(int source) {
    // With no attempts counted, UpdateVisiblePings starts these servers at the first level again.
    // Pings already in flight keep their slots.
    for (serverInfo_t& server : List(source)) {
        server.pingStatus = PING_WAITING;
        server.ping = -1;
        server.pingAttempts = 0;
    }
}

/// Hands the answered and timed out pings to every entry of that server, and frees their slots. Returns the number of
/// slots that were in use.
int SettlePings() {
    int used = 0;
    const int now = Sys::Milliseconds();
    for (ping_t& ping : serverBrowser.pings) {
        if (ping.adr.port == 0)
            continue;
        // Counts the slots that are freed below as well.
        used++;
        pingStatus_t status = PING_ANSWERED;
        int time = ping.time;
        if (time < 0) {
            // With cl_maxPing at 800, a ping sent at 1000 times out at 1800.
            status = now - ping.start >= cl_maxPing.Get() ? PING_TIMED_OUT : PING_WAITING;
            time = 0;
        }
        for (std::span<serverInfo_t> list : CL_BothLists())
            for (serverInfo_t& server : list) {
                // The search goes on after a match, because a server can stand in both lists.
                if (CL_SameServer(server.adr, ping.adr))
                    CL_SetServerInfo(server, &ping.info, status, time);
            }
        // A waiting ping keeps its slot, so that its answer can still be matched.
        if (status != PING_WAITING) {
            ping.adr.port = 0;
            ping.info.clear();
        }
    }
    return used;
}

// The level must be 0 to 2: the first try, then the two retries.
int Spacing(int level) {
    const Cvar::Range<Cvar::Cvar<int>>* spacings[] = {&cl_pingSpacing, &cl_pingSpacingRetry1, &cl_pingSpacingRetry2};
    return spacings[level]->Get();
}

bool Pinged(const netadr_t& address) {
    // The port is tested first because a freed slot keeps the rest of its address, which could
    // still match.
    return std::ranges::any_of(serverBrowser.pings,
                               [&](const ping_t& p) { return p.adr.port != 0 && CL_SameServer(p.adr, address); });
}

void SendPing(serverInfo_t& server, int level) {
    ping_t& ping = CL_GetFreePing();
    // Resets the whole slot, so the challenge has to be made after this and before the query that
    // carries it.
    ping = {.adr = server.adr, .start = Sys::Milliseconds(), .time = -1};
    GeneratePingChallenge(ping);
    CL_SendQuery(server.adr, "getinfo", ping.challenge);
    serverBrowser.lastPingSendTime = ping.start;
    // Set from the level instead of counted up: a server first pinged at level 1, with level 0
    // switched off, has 2 attempts and is not pinged at level 1 again.
    server.pingAttempts = level + 1;
}

// Sends what is due and returns whether cgame should keep calling, either because pings are in
// flight or because more wait for their turn.
bool UpdateVisiblePings(int source) {
    if (source != AS_LOCAL && source != AS_GLOBAL)
        return false;
    int used = SettlePings();
    serverBrowser.pingSource = source;
    // Slots that were settled just now still count, so a full set sends nothing until the next
    // call.
    if (used == static_cast<int>(MAX_PINGREQUESTS))
        return true;
    // The count may be -1 while a master is awaited, which is treated as an empty list.
    const std::span<serverInfo_t> listed = List(source).first(std::max(Count(source), 0));
    if (listed.empty())
        return used > 0;

    // The servers with the fewest attempts go first, so none gets a retry before the others had
    // their turn. With nothing left to ping this stays at 3.
    int lowest = PING_LEVELS;
    for (const serverInfo_t& server : listed) {
        if (server.visible && server.pingStatus != PING_ANSWERED)
            lowest = std::min(lowest, server.pingAttempts);
    }
    int level = lowest;
    // A negative spacing switches a level off: with -1 for level 0, untried servers start at level
    // 1.
    while (level < PING_LEVELS && Spacing(level) < 0)
        level++;
    if (level >= PING_LEVELS)
        return used > 0;
    const int spacing = Spacing(level);
    // Too early for the next ping, but there is one to send.
    if (Sys::Milliseconds() - serverBrowser.lastPingSendTime < spacing)
        return true;

    bool sent = false;
    for (serverInfo_t& server : listed) {
        if (!server.visible || server.pingStatus == PING_ANSWERED || server.pingAttempts > level || Pinged(server.adr))
            continue;
        SendPing(server, level);
        sent = true;
        // With a spacing above 0 one ping goes out per call. With 0 the loop fills the free slots:
        // at 10 in use it can send 6.
        if (++used == static_cast<int>(MAX_PINGREQUESTS) || spacing > 0)
            return true;
    }
    return sent || used > 0;
}

/// Asks for the status again, from a record that the caller may take.
void Request(serverStatusRecord_t& record, const netadr_t& address) {
    record.address = address;
    record.pending = true;
    record.print = record.retrieved = false;
    // The resend timeout and the search for the oldest request both measure from here.
    record.startTime = Sys::Milliseconds();
    record.time = 0;
    Net::OutOfBandPrint(NETSRC_CLIENT, address, "getstatus");
}

std::pair<std::string, int> ServerStatus(const std::string& addressText, int size) {
    const size_t room = VM::RoomInBuffer(size);
    netadr_t address;
    if (NET_StringToAdr(addressText, address) == NET_LOOKUP_FAILED)
        return {"", 0};
    serverStatusRecord_t& record = CL_GetServerStatus(address);
    // The record belongs to another server. It is taken over only if its answer has been used;
    // otherwise that request is left alone and cgame has to ask again.
    if (!CL_SameServer(record.address, address)) {
        if (record.retrieved)
            Request(record, address);
        return {"", 0};
    }
    if (record.pending) {
        // At a resend time of 750, a request from 5000 is repeated once the clock is past 5750.
        if (record.startTime < Sys::Milliseconds() - cl_serverStatusResendTime.Get())
            Request(record, address);
        return {"", 0};
    }
    record.retrieved = true;
    // Makes this record the oldest, thus the first to go when none is marked for reuse. Until then
    // a further query gets the same text.
    record.startTime = 0;
    return {record.string.substr(0, room), 1};
}

void ResetServerStatus() {
    for (serverStatusRecord_t& record : cl_serverStatusList) {
        // Without its port the address no longer matches an IPv4 or IPv6 server, and the record
        // can be taken at once.
        record.address.port = 0;
        record.retrieved = true;
    }
}

} // namespace

void ServeBrowser(IPC::Dispatcher& call) {
    call.On<CG_LAN_GET_SERVER_COUNT>(Count);
    call.On<CG_LAN_GET_SERVER_INFO>(ServerInfo);
    call.On<CG_LAN_GET_SERVER_PING>([](int source, int n) {
        // An entry that does not exist gives -1, just like one not yet measured.
        const serverInfo_t* server = Entry(source, n);
        return server ? server->ping : -1;
    });
    call.On<CG_LAN_MARK_SERVER_VISIBLE>(MarkVisible);
    call.On<CG_LAN_SERVER_IS_VISIBLE>([](int source, int n) {
        const serverInfo_t* server = Entry(source, n);
        return server && server->visible;
    });
    call.On<CG_LAN_UPDATE_VISIBLE_PINGS>(UpdateVisiblePings);
    call.On<CG_LAN_RESET_PINGS>(ResetPings);
    call.On<CG_LAN_SERVER_STATUS>(ServerStatus);
    call.On<CG_LAN_RESET_SERVER_STATUS>(ResetServerStatus);
}

} // namespace CGameCall

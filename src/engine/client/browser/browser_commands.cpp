// The commands that fill the browser's lists: "localservers", "globalservers" and "ping".

#include "common/text.h"
#include "engine/client/browser/server_list.h"
#include "engine/core/clock.h"
#include "engine/core/command.h"
#include "engine/core/cvar_registry.h"
#include "engine/network/packet.h"
#include "engine/network/protocol.h"

namespace {

// The console takes 0 to 4, and `QueryMaster` adds 1, so the cvars read are "sv_master1" to
// "sv_master5".
constexpr int MASTERS = 5;
/// The ports on which a LAN server may listen.
constexpr uint16_t LAN_PORTS[] = {27960, 27961, 27962, 27963};
// The most characters of a master query that are sent; a longer list of keywords is cut there.
constexpr size_t MAX_QUERY = 1023;

Cvar::Cvar<std::string> cl_gamename("cl_gamename", "game name for master server queries", Cvar::TEMPORARY,
                                    "GRAVENTHORPE");

// Empties the LAN list and sends the questions. The answers come back through
// `CL_ServerInfoPacket`, which adds entries only while `source` is LOCAL.
void LocalServers() {
    serverInfoLog.Verbose("Scanning for servers on the local network…");
    serverBrowser.numLocalServers = 0;
    serverBrowser.source = ServerSource::LOCAL;
    // Resets each entry but carries its `visible` flag over, as `AddLocalServer` does when it
    // fills the slot again.
    for (serverInfo_t& entry : serverBrowser.localServers)
        entry = {.visible = entry.visible};
    const std::string query = std::string(Net::OOBHeader) + "getinfo xxx";
    // Two rounds over four ports and two address types make 16 packets. Broadcasts can get lost,
    // hence the repeat; a server that answers twice is dropped as known in `AddLocalServer`.
    for (int round = 0; round < 2; round++) {
        for (uint16_t port : LAN_PORTS) {
            for (netadrtype_t type : {NETADR_BROADCAST, NETADR_MULTICAST6})
                NET_SendPacket(NETSRC_CLIENT, AsBytes(query), netadr_t{.type = type, .port = port});
        }
    }
}

// Asks one master. `alone` only decides whether an unset address is worth a warning: with "*" the
// empty ones are passed over silently.
void QueryMaster(int number, bool alone, int protocol, const Cmd::Args& args) {
    const std::string name = Cvar::GetValue(Str::Format("sv_master%d", number + 1));
    if (name.empty()) {
        if (alone)
            serverInfoLog.Warn("CL_GlobalServers_f: No master server address given");
        return;
    }
    serverInfoLog.Debug("CL_GlobalServers_f: Resolving %s", name);
    netadr_t master;
    const netLookup_t lookup = NET_StringToAdr(name, master);
    if (lookup == NET_LOOKUP_FAILED)
        return serverInfoLog.Warn("CL_GlobalServers_f: Could not resolve address of master %s", name);
    if (lookup == NET_LOOKUP_DEFAULT_PORT)
        master.port = PORT_MASTER;
    serverInfoLog.Verbose("CL_GlobalServers_f: %s resolved to %s", name, Net::AddressToString(master, true));
    serverInfoLog.Debug("CL_GlobalServers_f: Requesting servers from master %s…", Net::AddressToString(master, true));

    // -1 means that no answer has come yet. `CL_ServersResponsePacket` turns it into 0 at the
    // first one, so a new request starts a new list.
    serverBrowser.numGlobalServers = -1;
    serverBrowser.serverLinks.clear();
    serverBrowser.source = ServerSource::GLOBAL;
    // Answers count only from addresses noted here, so this has to happen for each master that is
    // asked.
    serverBrowser.askedMasters.push_back(master);
    std::string query = Str::Format("getserversExt %s %d dual", cl_gamename.Get(), protocol);
    // With the default game name, "globalservers 0 86 full empty" becomes "getserversExt
    // GRAVENTHORPE 86 dual full empty".
    for (int n = 3; n < args.Argc(); n++)
        query += " " + args.Argv(n);
    Net::OutOfBandPrint(NETSRC_CLIENT, master, query.substr(0, MAX_QUERY));
}

void GlobalServers(const Cmd::Args& args) {
    const std::string& which = args.Argv(1);
    const int number = Str::Atoi(which);
    if (args.Argc() < 2 || (which != "*" && (number < 0 || number >= MASTERS))) {
        return Cmd::PrintUsage(args, "(<master# 0-5 - 1> | *) [<protocol>] [<keywords>]");
    }
    const int protocol = Str::Atoi(args.Argv(2));
    // Cleared here and not in `QueryMaster`, so that "*" gathers all the masters it reaches.
    serverBrowser.askedMasters.clear();
    if (which != "*")
        return QueryMaster(number, true, protocol, args);
    for (int n = 0; n < MASTERS; n++)
        QueryMaster(n, false, protocol, args);
}

void Ping(const Cmd::Args& args) {
    if (args.Argc() != 2 && args.Argc() != 3) {
        return Cmd::PrintUsage(args, "[-4|-6] <server>");
    }
    // With three arguments the first is the family option; the server is the last argument in both
    // forms.
    const netadrtype_t family = args.Argc() == 3 ? NET_FamilyOption(args.Argv(1), serverInfoLog) : NETADR_UNSPEC;
    netadr_t to;
    if (NET_StringToAdr(args.Argv(args.Argc() - 1), to, family) == NET_LOOKUP_FAILED)
        return;
    // The slot is taken only after the address resolved, so a bad name evicts no other ping. A
    // `time` of -1 marks the ping as outstanding, which `AnswerPing` looks for.
    ping_t& ping = CL_GetFreePing();
    ping = {.adr = to, .start = Sys::Milliseconds(), .time = -1};
    GeneratePingChallenge(ping);
    // A server may stand in either list, so its entries in both show as waiting until `AnswerPing`
    // fills them.
    for (std::span<serverInfo_t> list : CL_BothLists())
        for (serverInfo_t& entry : list) {
            if (CL_SameServer(entry.adr, to)) {
                entry.ping = 0;
                entry.pingStatus = PING_WAITING;
            }
        }
    CL_SendQuery(to, "getinfo", ping.challenge);
}

// The menu lists servers with the first two; "ping" reaches any address, so it stays the user's.
const Cmd::FunctionCmd localServersCmd("localservers", Cmd::FLAG_SYSTEM | Cmd::FLAG_MENU,
                                       "looks for servers on the local network",
                                       [](const Cmd::Args&) { LocalServers(); });
const Cmd::FunctionCmd globalServersCmd("globalservers", Cmd::FLAG_SYSTEM | Cmd::FLAG_MENU,
                                        "asks the master servers for servers", GlobalServers);
const Cmd::FunctionCmd pingCmd("ping", Cmd::FLAG_SYSTEM, "measures the round trip to a server", Ping);

} // namespace

// The operator's commands that exist while a map runs, and "status".

#include "common/info_string.h"
#include "engine/core/clock.h"
#include "engine/core/command.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_command.h"
#include "engine/core/legacy_cvar.h"
#include "engine/network/delta.h"
#include "engine/server/clients.h"
#include "engine/server/cvars.h"
#include "engine/server/downloads.h"
#include "engine/server/game_data.h"
#include "engine/server/game_vm.h"
#include "engine/server/level.h"
#include "engine/server/masters.h"
#include "engine/server/reliable_commands.h"
#include "engine/server/server.h"
#include "engine/server/state.h"

namespace {

// On failure the reason goes to the log and the caller must stop, since the level state it would
// read belongs to a running map.
bool RequireRunning() {
    if (SV_Running())
        return true;
    Log::Notice("Server is not running.");
    return false;
}

// The listings print to the command's output, which a remote console sends back.

void PrintInfo(std::string_view title, int flag) {
    if (!RequireRunning())
        return;
    Cmd::Print(title);
    Info_Print(Cvar_ShownInfoString(flag), Cmd::Print);
}

void SV_Serverinfo_f() {
    PrintInfo("Server info settings:", Cvar::SERVER_INFO);
}

void SV_Systeminfo_f() {
    PrintInfo("System info settings:", Cvar::SYSTEM_INFO);
}

// Does without the check for a running server, because both listings come from the message code
// and not from the map.
void SV_FieldInfo_f() {
    for (const auto& listing : {MSG_EntityFieldListing(), MSG_PlayerStateFieldListing()}) {
        for (const std::string& line : listing)
            Cmd::Print(line);
    }
}

/// A client that has not yet got the game state, or is downloading, cannot read snapshots of the new level, so it keeps
/// its state and gets no begin.
bool CanEnter(const client_t& client) {
    return client.state >= CS_PRIMED && !SV_Downloading(client);
}

void RestartClients() {
    for (int n = 0; n < static_cast<int>(svs.clients.size()); n++) {
        client_t& client = svs.clients[n];
        if (client.state < CS_CONNECTED)
            continue;
        // Taken before GameClientConnect and SV_DropClient run, because the client's state may
        // differ after them. Only a bot that is already active counts as one.
        const bool isBot = client.state == CS_ACTIVE && client.netchan.remoteAddress.type == NETADR_BOT;
        // Goes out before the game is asked, so a client that is then refused gets the command
        // too.
        SV_SendServerCommand(&client, "map_restart\n");
        // A returned reason is a refusal: the client is dropped with that text, and the loop goes
        // on with the next slot.
        if (const auto reason = gvm.GameClientConnect(n, false, isBot)) {
            SV_DropClient(client, *reason);
            if (!isBot)
                Log::Notice("SV_MapRestart_f: dropped client %i: denied!", n);
            continue;
        }
        if (CanEnter(client))
            SV_ClientEnterWorld(client);
    }
}

void SV_MapRestart_f() {
    // The restart below makes com_frameTime the server id, so a second restart in the same frame
    // ends here without a word; it would otherwise run under an id that is already in use.
    if (com_frameTime == sv.serverId)
        return;
    if (!RequireRunning())
        return;
    // A restart in place keeps the client slots as they are, so a changed slot count needs a full
    // spawn of the same map from the same pak.
    if (sv_maxclients->modified) {
        Log::Notice("sv_maxclients variable change — restarting.");
        return SV_SpawnServer(Cvar::GetValue("pakname").substr(0, 255), sv_mapname->text.substr(0, 63));
    }
    // Flips one bit, so that the value after a restart differs from the one before it; a second
    // restart flips it back.
    svs.snapFlagToggle ^= 4;
    sv.serverId = com_frameTime;
    Cvar_Set("sv_serverid", std::to_string(sv.serverId));
    sv.state = SS_LOADING;
    // While this is set, SV_UpdateConfigStrings sends changed config strings although the state is
    // SS_LOADING, so clients that stay connected hear what the new game sets.
    sv.restarting = true;
    if (gvm.IsActive()) {
        gvm.GameShutdown(true);
        gvm.Start();
        // The text must be back at its start before GameInit, or the new game would read on from
        // where the old one stopped.
        SV_RewindEntityText();
        // The new game has not yet made these clients' entities. Code such as IgnoresServerInfo
        // reads the entity only while this flag is set.
        for (client_t& client : svs.clients)
            client.hasEntity = false;
        gvm.GameInit(sv.time, Sys::Milliseconds());
    }
    // Six frames of 100 ms let the level settle for 600 ms before any client enters it; one more
    // follows once the clients are in.
    for (int frame = 0; frame < SV_SETTLING_FRAMES; frame++)
        SV_SettlingFrame();
    sv.state = SS_GAME;
    sv.restarting = false;
    RestartClients();
    SV_SettlingFrame();
}

// One table serves both adding and removing, so an entry added here is also taken away when the
// map ends.
constexpr LegacyCommand LEVEL_COMMANDS[] = {
    {"fieldinfo", SV_FieldInfo_f},
    {"heartbeat", SV_ResetHeartbeats},
    {"map_restart", SV_MapRestart_f, Cmd::FLAG_LEVEL},
    {"serverinfo", SV_Serverinfo_f},
    {"systeminfo", SV_Systeminfo_f},
};

} // namespace

void SV_AddLevelCommands() {
    Cmd_AddCommands(LEVEL_COMMANDS);
}

void SV_RemoveLevelCommands() {
    Cmd_RemoveCommands(LEVEL_COMMANDS);
}

namespace {

// The hours appear only from one hour on and do not wrap into days: 65000 gives "01:05" and
// 3725000 gives "01:02:05".
std::string Uptime(int milliseconds) {
    const int seconds = milliseconds / 1000;
    const std::string hours = seconds >= 3600 ? Str::Format("%02d:", seconds / 3600) : "";
    return hours + Str::Format("%02d:%02d", seconds / 60 % 60, seconds % 60);
}

std::string Connection(const client_t& client) {
    if (client.state == CS_ZOMBIE)
        return "ZOMBIE";
    if (client.state == CS_CONNECTED)
        return "CONNECTED";
    const std::string ping = std::to_string(client.ping);
    // The column is ten characters wide. An int that needs more is a negative one of ten digits,
    // which shows as "ERROR".
    return ping.size() > 10 ? "ERROR" : ping;
}

// Unlike the table of level commands, this one exists without a map too, and then answers with the
// notice of RequireRunning.
class StatusCmd final : public Cmd::StaticCmd {
public:
    StatusCmd() : StaticCmd("status", Cmd::FLAG_SYSTEM, "Shows a table with server and player information") {}

    void Run(const Cmd::Args&) const override {
        if (!RequireRunning())
            return;
        // The share of busy time in the latched total: 1 s busy and 3 s idle give 25%. Before
        // anything is latched the total is 0, and 0% is printed instead of dividing.
        const double busy = svs.latchedBusySeconds, all = svs.latchedBusySeconds + svs.latchedIdleSeconds;
        int players = 0;
        // Zombies count as well, by the same test as the rows below, so the number matches the
        // rows printed.
        for (const client_t& client : svs.clients)
            players += client.state != CS_FREE;
        Print(
            "(begin server status)\nhostname: %s\nversion:  %s\nprotocol: %d\ncpu:      %.0f%%\ntime:     %s\n"
            "map:      %s\nplayers:  %d / %d\nnum score connection address                port   name\n"
            "--- ----- ---------- ---------------------- ------ ----",
            sv_hostname->text, "Graventhorpe 0.55 on Torvex Engine 0.55", PROTOCOL_VERSION,
            all ? busy * 100 / all : 0.0, Uptime(svs.time), sv_mapname->text, players, sv_maxclients->intValue);
        for (size_t n = 0; n < svs.clients.size(); n++) {
            const client_t& client = svs.clients[n];
            if (client.state == CS_FREE)
                continue;
            // The second argument is the offset just past the score, the one field read from this
            // record.
            const auto record = gameData.Client(static_cast<int>(n), PlayerStateField::SCORE + sizeof(int32_t));
            Print("%3i %5i %10s %-22s %-6i %s", n, GameData::Read<int32_t>(record, PlayerStateField::SCORE),
                  Connection(client), NET_AdrToString(client.netchan.remoteAddress), client.netchan.qport, client.name);
        }
        Print("(end server status)");
    }
};

const StatusCmd StatusCmdRegistration;

} // namespace

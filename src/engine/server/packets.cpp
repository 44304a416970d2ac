// Where a packet for the server goes, and what a client's message holds: acknowledgements, reliable client commands and
// user commands.

#include "common/command_args.h"
#include "common/info_string.h"
#include "common/text.h"
#include "engine/core/frame_state.h"
#include "engine/network/delta.h"
#include "engine/network/packet.h"
#include "engine/server/clients.h"
#include "engine/server/cvars.h"
#include "engine/server/downloads.h"
#include "engine/server/game_data.h"
#include "engine/server/game_vm.h"
#include "engine/server/messages.h"
#include "engine/server/server.h"
#include "engine/server/state.h"

namespace {

const Log::Logger commandLog("server.clientCommands");

constexpr int FLOOD_INTERVAL = 800;
constexpr size_t MAX_COMMAND_TEXT = MAX_STRING_CHARS - 1;
/// How long a client may go on showing a lost game state before it is sent again. A client that waits for one sends a
/// packet a second.
constexpr int LOST_GAMESTATE_MILLISECONDS = 500;

/// Tells a slot's packets from those of another behind the same address, whose port a router may change.
client_t* FindSlot(const netadr_t& from, int qport) {
    for (client_t& client : svs.clients) {
        if (client.state != CS_FREE && NET_CompareBaseAdrMask(client.netchan.remoteAddress, from) &&
            client.netchan.qport == qport)
            return &client;
    }
    return nullptr;
}

void SV_UpdateUserinfo_f(client_t& client, const Cmd::Args& args) {
    if (args.Argc() < 2)
        return;
    client.userinfo = args.Argv(1).substr(0, MAX_INFO_STRING - 1);
    SV_UserinfoChanged(client);
    if (client.state != CS_ZOMBIE)
        gvm.GameClientUserinfoChanged(SV_SlotOf(client));
}

void SV_Disconnect_f(client_t& client, const Cmd::Args&) {
    SV_DropClient(client, "disconnected");
}

struct ClientCommand {
    std::string_view name;
    void (*run)(client_t& client, const Cmd::Args& args);
    bool afterMapChange;
};

// clang-format off
constexpr ClientCommand ucmds[] = {
    {"userinfo", SV_UpdateUserinfo_f, false},
    {"disconnect", SV_Disconnect_f, true},
    {"download", SV_BeginDownload_f, false},
    {"nextdl", SV_NextDownload_f, false},
    {"stopdl", SV_StopDownload_f, false},
    {"donedl", SV_DoneDownload_f, false},
    {"wwwdl", SV_WWWDownload_f, false},
};
// clang-format on

bool IsFloodExempt(std::string_view text) {
    return text.starts_with("team") || text.starts_with("setspawnpt") || text.starts_with("score") ||
           Str::IsIEqual(text, "forcetapout");
}

void ExecuteClientCommand(client_t& client, std::string_view text, bool allowed, bool preMapRestart) {
    const Cmd::Args args(text);
    if (args.Argc() == 0)
        return;
    commandLog.Debug("Client %s sent command '%s'", client.name, text);
    const ClientCommand* found = nullptr;
    for (const ClientCommand& command : ucmds) {
        if (args.Argv(0) == command.name && (command.afterMapChange || !preMapRestart))
            found = &command;
    }
    if (found)
        found->run(client, args);
    else if (allowed && sv.state == SS_GAME)
        gvm.GameClientCommand(SV_SlotOf(client), text);
    if (!allowed && !found)
        netLog.Debug("client text ignored for %s^*: %s", client.name, args.Argv(0));
}

/// Reads one reliable command and runs it unless it ran before. False when the rest of the message must be left.
bool SV_ClientCommand(client_t& client, msg_t& msg, bool preMapRestart) {
    const int sequence = MSG_ReadLong(msg);
    const std::string text = MSG_ReadString(msg);
    if (sequence <= client.clientCommandSequence)
        return true;
    netLog.Debug("clientCommand: %s^* : %i : %s", client.name, sequence, text);
    if (sequence > client.clientCommandSequence + 1) {
        Log::Notice("Client %s lost %i clientCommands", client.name, sequence - client.clientCommandSequence - 1);
        SV_DropClient(client, "Lost reliable commands");
        return false;
    }
    const bool exempt = IsFloodExempt(text);
    const bool allowed = (com_cl_running && com_cl_running->intValue) || client.state != CS_ACTIVE ||
                         !sv_floodProtect->intValue || exempt || svs.time >= client.commandFloodTime;
    if (!exempt && svs.time >= client.commandFloodTime)
        client.commandFloodTime = svs.time + FLOOD_INTERVAL;
    netLog.Debug("EXCL: %s", text);
    ExecuteClientCommand(client, text, allowed, preMapRestart);
    client.clientCommandSequence = sequence;
    client.clientCommandText = text.substr(0, MAX_COMMAND_TEXT);
    return true;
}

void SV_UserMove(client_t& client, msg_t& msg, bool delta) {
    client.deltaFrom = delta ? client.messageAcknowledged : -1;
    const int count = MSG_ReadByte(msg);
    if (count < 1)
        return Log::Notice("cmdCount < 1");
    if (count > MAX_PACKET_USERCMDS)
        return Log::Notice("cmdCount > MAX_PACKET_USERCMDS");
    std::array<usercmd_t, MAX_PACKET_USERCMDS> commands;
    usercmd_t previous{};
    for (int i = 0; i < count; i++) {
        usercmd_t command = MSG_ReadDeltaUsercmd(msg, previous);
        for (int8_t* move : {&command.forwardmove, &command.rightmove, &command.upmove})
            *move = std::max<int8_t>(*move, -127);
        commands[i] = previous = command;
    }
    client.snapshots[client.messageAcknowledged % PACKET_BACKUP].ackedTime = svs.time;

    if (client.state == CS_PRIMED) {
        client.lastMove = commands[0];
        SV_ClientEnterWorld(client);
    }
    if (client.state != CS_ACTIVE) {
        client.deltaFrom = -1;
        return;
    }
    const int lastTime = commands[count - 1].serverTime;
    for (int i = 0; i < count && client.state == CS_ACTIVE; i++) {
        if (commands[i].serverTime > lastTime || commands[i].serverTime <= client.lastMove.serverTime)
            continue;
        client.lastMove = commands[i];
        gvm.GameClientThink(SV_SlotOf(client));
    }
}

void CheckEnd(const client_t& client, msg_t& msg) {
    if (MSG_ReadByte(msg) != clc_EOF)
        Log::Warn("missing clc_EOF byte for client %i", SV_SlotOf(client));
}

/// A message from before the level that now runs brings only client commands.
void ReadStaleMessage(client_t& client, msg_t& msg, int serverId) {
    if (sv.restartBaseId <= serverId && serverId < sv.serverId)
        return netLog.Debug("%s^*: ignoring pre map_restart / outdated client message", client.name);
    if (client.messageAcknowledged > client.gamestateMessage) {
        netLog.Debug("%s^*: sending gamestate", client.name);
        SV_SendClientGameState(client);
    }
    while (client.state != CS_ZOMBIE && !msg.RanOut() && MSG_ReadByte(msg) == clc_clientCommand) {
        if (!SV_ClientCommand(client, msg, true))
            return;
    }
}

void ReadCommandsAndMoves(client_t& client, msg_t& msg) {
    while (true) {
        const int op = msg.RanOut() ? -1 : MSG_ReadByte(msg);
        if (op == clc_clientCommand) {
            if (!SV_ClientCommand(client, msg, false) || client.state == CS_ZOMBIE)
                return;
            continue;
        }
        if (op == clc_EOF)
            return;
        if (op == clc_move || op == clc_moveNoDelta)
            SV_UserMove(client, msg, op == clc_move);
        else
            Log::Warn("bad command byte for client %i", SV_SlotOf(client));
        return CheckEnd(client, msg);
    }
}

/// A game state that follows downloads goes to a client that already knows the level's id, so its packets do not show
/// the loss as stale ones do. A client that has the game state sends moves with every packet once it has loaded the
/// map; one that goes on sending none, while it acknowledges later messages and fetches nothing, never got it.
void ResendLostGameState(client_t& client) {
    if (client.state != CS_PRIMED || SV_Downloading(client) || client.messageAcknowledged <= client.gamestateMessage) {
        client.gamestateLostSince = -1;
        return;
    }
    // The packets that a client sends at once on entering the map carry no moves yet: wait for one that comes later.
    if (client.gamestateLostSince < 0) {
        client.gamestateLostSince = svs.time;
        return;
    }
    if (svs.time - client.gamestateLostSince < LOST_GAMESTATE_MILLISECONDS)
        return;
    netLog.Debug("%s^*: dropped gamestate, resending", client.name);
    SV_SendClientGameState(client);
}

void ReadClientMessage(client_t& client, msg_t& msg) {
    const int serverId = MSG_ReadLong(msg);
    client.messageAcknowledged = MSG_ReadLong(msg);
    if (client.messageAcknowledged < 0)
        return;
    client.commandAcknowledged = MSG_ReadLong(msg);
    if (client.commandAcknowledged < 0 || client.commandAcknowledged > client.commandSequence ||
        client.commandAcknowledged < client.commandSequence - MAX_RELIABLE_COMMANDS) {
        client.commandAcknowledged = client.commandSequence;
        return;
    }
    if (serverId != sv.serverId && !SV_Downloading(client) &&
        client.clientCommandText.find("nextdl") == std::string::npos)
        return ReadStaleMessage(client, msg, serverId);
    ReadCommandsAndMoves(client, msg);
    ResendLostGameState(client);
}

} // namespace

void SV_PacketEvent(const netadr_t& from, msg_t& msg) {
    if (msg.cursize >= 4 && Net::IsOutOfBand(msg.Content()))
        return SV_ConnectionlessPacket(from, msg);
    MSG_BeginReadingOOB(msg);
    MSG_ReadLong(msg);
    const int qport = MSG_ReadShort(msg) & 0xFFFF;
    client_t* client = FindSlot(from, qport);
    if (!client)
        return Net::OutOfBandPrint(NETSRC_SERVER, from, "disconnect");
    if (client->netchan.remoteAddress.port != from.port) {
        netLog.Notice("SV_PacketEvent: fixing up a translated port");
        client->netchan.remoteAddress.port = from.port;
    }
    if (!Netchan_Process(client->netchan, msg) || client->state == CS_ZOMBIE)
        return;
    client->lastReceiveTime = svs.time;
    MSG_Bitstream(msg);
    ReadClientMessage(*client, msg);
}

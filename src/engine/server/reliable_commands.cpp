// Reliable server commands: queued per client and repeated in every message until acknowledged.

#include "common/command_args.h"
#include "engine/core/frame_state.h"
#include "engine/server/game_data.h"
#include "engine/server/messages.h"
#include "engine/server/server.h"

namespace {

/// A command of this many characters or more is not sent.
constexpr size_t MAX_COMMAND_TEXT = MAX_STRING_CHARS - 1;

void AddServerCommand(client_t& client, std::string_view text) {
    client.commandSequence++;
    // Only this exact count drops, so that the drop's own "disconnect" is still stored.
    if (client.commandSequence == client.commandAcknowledged + MAX_RELIABLE_COMMANDS + 1) {
        netLog.Debug("===== pending server commands =====");
        for (int i = client.commandAcknowledged + 1; i < client.commandSequence; i++)
            netLog.Debug("cmd %5d: %s", i, client.commandRing[i % MAX_RELIABLE_COMMANDS]);
        netLog.Debug("cmd %5d: %s", client.commandSequence, text);
        SV_DropClient(client, "Server command overflow");
        return;
    }
    client.commandRing[client.commandSequence % MAX_RELIABLE_COMMANDS] = text.substr(0, MAX_COMMAND_TEXT);
}

void LogBroadcast(std::string_view text) {
    if (text.starts_with("print ")) {
        const Cmd::Args args(text.substr(6));
        Log::Notice("Broadcast: %s", args.ConcatArgs(0));
    }
}

} // namespace

void SV_SendServerCommand(client_t* client, std::string_view text) {
    if (text.size() >= MAX_COMMAND_TEXT)
        return Log::Warn("^1Not sending reliable command because it is too long! [%s...]", text.substr(0, 50));
    if (client)
        return AddServerCommand(*client, text);
    if (!Com_IsClient())
        LogBroadcast(text);
    for (client_t& each : svs.clients) {
        const bool activeBot = each.state == CS_ACTIVE && each.netchan.remoteAddress.type == NETADR_BOT;
        if (each.state >= CS_PRIMED && !activeBot)
            AddServerCommand(each, text);
    }
}

void SV_FinalCommand(std::string_view command, bool disconnect) {
    for (int pass = 0; pass < 2; pass++) {
        for (client_t& client : svs.clients) {
            if (client.state < CS_CONNECTED)
                continue;
            if (client.netchan.remoteAddress.type != NETADR_LOOPBACK) {
                SV_SendServerCommand(&client, command);
                if (disconnect)
                    SV_SendServerCommand(&client, "disconnect");
            }
            if (gameData.HasClients()) {
                client.nextSnapshotAt = -1;
                SV_SendClientSnapshot(client);
            }
        }
    }
}

/*
 * Builds the messages for a client and paces their sending. A message begins with the reliable
 * commands not yet acknowledged, and SV_SendMessageToClient closes it, records it for its sequence
 * number, transmits or queues it and sets the time of the next. Changed config strings do not get
 * a message of their own: they become reliable commands, cut into pieces when they are long.
 */
#include "engine/server/messages.h"

#include "abi/game_data.h"
#include "engine/core/log.h"
#include "engine/network/delta.h"
#include "engine/network/game_state.h"
#include "engine/server/clients.h"
#include "engine/server/cvars.h"
#include "engine/server/downloads.h"
#include "engine/server/game_data.h"
#include "engine/server/reliable_commands.h"
#include "engine/server/state.h"

namespace {

/// A config string piece is complete at this many escaped characters.
constexpr size_t CONFIG_STRING_PIECE = 990;

// The text is placed between quotes in a command, so a bare quote would end it early: a"b becomes
// a\"b.
std::string Escape(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

/// Pieces of 990 or 991 characters, so that an escape is never split.
std::vector<std::string> SplitPieces(std::string_view escaped) {
    // Starts with one piece, so an empty text still yields a command, which clears the string at
    // the client.
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < escaped.size(); i++) {
        pieces.back() += escaped[i];
        if (escaped[i] == '\\' && i + 1 < escaped.size())
            pieces.back() += escaped[++i];
        // Opens a piece only when text is left, so the last one is not empty: 990 plain characters
        // stay whole, and 991 become 990 and 1.
        if (pieces.back().size() >= CONFIG_STRING_PIECE && i + 1 < escaped.size())
            pieces.emplace_back();
    }
    return pieces;
}

/// Whether the client's own entity asks not to hear of changes to the server info.
bool IgnoresServerInfo(int clientNum, const client_t& client) {
    if (!client.hasEntity)
        return false;
    const auto entity = gameData.Entity(clientNum);
    return GameData::Read<int32_t>(entity, offsetof(sharedEntity_t, placement.flags)) & SVF_NO_SERVER_INFO;
}

void Transmit(client_t& client, ByteSpan message) {
    // A new message must not cut into one that is still going out in fragments, so it is copied to
    // the queue and the next fragment is sent instead.
    if (client.netchan.unsentFragments) {
        client.sendQueue.emplace_back(message.begin(), message.end());
        Netchan_TransmitNextFragment(client.netchan);
        return;
    }
    Netchan_Transmit(client.netchan, message);
}

/// When the next message may go, so that the client gets no more than its rate allows.
void ScheduleNext(client_t& client, int messageSize) {
    const netadr_t& address = client.netchan.remoteAddress;
    if (address.type == NETADR_LOOPBACK || (Sys_IsLANAddress(address) && sv_lanForceRate->intValue)) {
        client.nextSnapshotAt = svs.time - 1;
        return;
    }
    // The time that the message and 48 bytes more take at the client's rate: 1000 bytes at 10000
    // bytes per second give 104 ms. With a snapshot interval of 50 ms the client then counts as
    // rate limited and waits the 104.
    const int delay = (std::min(messageSize, 1500) * 1000 + 48000) / SV_RateOf(client);
    client.rateLimited = SV_Downloading(client) || delay >= client.snapshotInterval;
    client.nextSnapshotAt = svs.time + (client.rateLimited ? delay : client.snapshotInterval);
    // A client not yet in the game and not downloading waits at least a second between messages.
    if (client.state != CS_ACTIVE && !SV_Downloading(client))
        client.nextSnapshotAt = std::max(client.nextSnapshotAt, svs.time + 1000);
}

} // namespace

void SV_WriteMessageHead(client_t& client, msg_t& msg) {
    MSG_WriteLong(msg, client.clientCommandSequence);
    // Commands are repeated in each message until acknowledged: with 5 acknowledged and 8 the
    // newest, 6 to 8 are written. No more than MAX_RELIABLE_COMMANDS may be outstanding, or the
    // ring would give a newer text for an old number.
    for (int i = client.commandAcknowledged + 1; i <= client.commandSequence; i++) {
        MSG_WriteByte(msg, svc_serverCommand);
        MSG_WriteLong(msg, i);
        MSG_WriteString(msg, client.commandRing[i % MAX_RELIABLE_COMMANDS]);
    }
    client.commandSent = client.commandSequence;
}

void SV_SendMessageToClient(msg_t& msg, client_t& client) {
    if (msg.overflowed) {
        Log::Warn("msg overflowed for %s", client.name);
        return SV_DropClient(client, "Msg overflowed");
    }
    // Recorded before the transmission, under the sequence number current at that point. The size
    // leaves out the end marker, and -1 means not acknowledged yet.
    clientSnapshot_t& frame = client.snapshots[client.netchan.outgoingSequence % PACKET_BACKUP];
    frame.messageSize = msg.cursize;
    frame.sentTime = svs.time;
    frame.ackedTime = -1;
    MSG_WriteByte(msg, svc_EOF);
    // The end marker needs room too.
    if (msg.overflowed) {
        Log::Warn("msg overflowed for %s", client.name);
        return SV_DropClient(client, "Msg overflowed");
    }
    Transmit(client, msg.Content());
    ScheduleNext(client, msg.cursize);
}

void SV_SendClientGameState(client_t& client) {
    netLog.Debug("SV_SendClientGameState() for %s", client.name);
    netLog.Debug("Going from CS_CONNECTED to CS_PRIMED for %s", client.name);
    // From here on SV_UpdateConfigStrings includes this client, so changes made after this game
    // state reach it as commands.
    client.state = CS_PRIMED;
    client.gamestateMessage = client.netchan.outgoingSequence;
    client.gamestateLostSince = -1;

    MessageBuffer msg;
    SV_WriteMessageHead(client, msg);
    MSG_WriteGameState(msg, client.commandSequence, sv.configStrings, sv.baselines,
                       static_cast<int>(&client - svs.clients.data()));
    netLog.Debug("Sending %i bytes in gamestate to client: %i", msg.cursize, &client - svs.clients.data());
    SV_SendMessageToClient(msg, client);
}

std::vector<std::string> SV_ConfigStringCommands(int index, std::string_view text) {
    const std::vector<std::string> pieces = SplitPieces(Escape(text));
    if (pieces.size() == 1)
        return {Str::Format("cs %d \"%s\"", index, pieces[0])};
    std::vector<std::string> commands;
    for (size_t n = 0; n < pieces.size(); n++) {
        // Two pieces go as bcs0 and bcs2; only from three on is there a bcs1 between them.
        const char* command = n == 0 ? "bcs0" : n + 1 == pieces.size() ? "bcs2" : "bcs1";
        commands.push_back(Str::Format("%s %d \"%s\"", command, index, pieces[n]));
    }
    return commands;
}

void SV_UpdateConfigStrings() {
    for (int index = 0; index < MAX_CONFIGSTRINGS; index++) {
        // The mark is cleared even when nothing is sent. Changes made while a map first loads need
        // no command, as the game state carries all the strings.
        if (!std::exchange(sv.configStringChanged[index], false))
            continue;
        if (sv.state != SS_GAME && !sv.restarting)
            continue;
        const std::vector<std::string> commands = SV_ConfigStringCommands(index, sv.configStrings[index]);
        for (size_t n = 0; n < svs.clients.size(); n++) {
            client_t& client = svs.clients[n];
            if (client.state < CS_PRIMED)
                continue;
            if (index == CS_SERVERINFO && IgnoresServerInfo(static_cast<int>(n), client))
                continue;
            for (const std::string& command : commands)
                SV_SendServerCommand(&client, command);
        }
    }
}

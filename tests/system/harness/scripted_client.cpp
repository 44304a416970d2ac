/*
 * Plays the client's side of the network protocol, so that a test decides what is sent and when.
 * Connect comes first, then ReceiveGameState, since Send takes the server's id from the stored
 * game state and snapshots fall back on its baselines. Receive joins fragments, decodes one
 * message and updates the numbers that the next Send acknowledges. Decoded snapshots stay in a
 * ring of 32, because later ones are coded as differences from them.
 */
#include "system/harness/scripted_client.h"

#include <cstring>
#include <stdexcept>

#include "abi/game_limits.h"
#include "common/format.h"
#include "common/info_string.h"
#include "common/text.h"
#include "engine/network/delta.h"
#include "engine/network/message.h"
#include "standin/game/game.h"

namespace Testing {
namespace {

// The top bit of a packet's sequence number, set when the packet holds only a piece of a message.
constexpr uint32_t FRAGMENT = 1u << 31;
/// How many messages a wait for one kind reads at most.
constexpr int MAX_MESSAGES = 100;

// With a size of 2 the bytes fill the low half of the value on a little-endian machine, and the
// rest stays 0.
uint32_t ReadRaw(const std::string& packet, size_t at, size_t size) {
    uint32_t value = 0;
    std::memcpy(&value, packet.data() + at, size);
    return value;
}

template <typename T>
void AppendRaw(std::string& packet, T value) {
    packet.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

void InstallPlayerStateTable() {
    // The static's initialiser runs once in the process, however many clients a test makes, and
    // before the first of them reads a player state.
    static const bool installed = [] {
        auto [fields, size] = Game::NetcodeTables();
        MSG_InitNetcodeTables(std::move(fields), size);
        return true;
    }();
    (void)installed;
}

} // namespace

// The mask keeps qport_ within 15 bits, so that it stays positive in the 16-bit field that Send
// writes: port 40000 gives 7232. It reads peer_, which must therefore stay declared before it.
ScriptedClient::ScriptedClient(uint16_t port, std::string userinfo)
    : peer_(port), userinfo_(std::move(userinfo)), qport_(peer_.Port() & 0x7FFF) {
    InstallPlayerStateTable();
}

std::string ScriptedClient::Connect() {
    peer_.SendOutOfBand("getchallenge");
    const std::string reply = peer_.ReceiveOutOfBand();
    if (!reply.starts_with("challengeResponse "))
        throw std::runtime_error("no challenge: " + reply);
    // The challenge is all that follows the first space: "challengeResponse 123" gives "123".
    peer_.SendConnect(Str::Format("%s\\protocol\\86\\qport\\%i\\challenge\\%s", userinfo_, qport_,
                                  reply.substr(reply.find(' ') + 1)));
    return peer_.ReceiveOutOfBand();
}

ServerMessage ScriptedClient::Receive() {
    ServerMessage message;
    std::string content;
    while (true) {
        const std::string packet = peer_.Receive();
        // The out-of-band marker has its top bit set as well, so such packets must be passed over
        // before the test for a fragment.
        if (packet.size() < 4 || packet.starts_with("\xFF\xFF\xFF\xFF"))
            continue;
        const uint32_t first = ReadRaw(packet, 0, 4);
        if (!(first & FRAGMENT)) {
            message.sequence = static_cast<int>(first);
            content = packet.substr(4);
            break;
        }
        // The length lies at byte 6 and the data starts at byte 8. Pieces are joined in the order
        // in which they arrive.
        const size_t length = ReadRaw(packet, 6, 2);
        fragments_.insert(fragments_.end(), packet.begin() + 8, packet.begin() + 8 + length);
        // A piece shorter than FRAGMENT_SIZE ends the message, so one of exactly two full pieces
        // ends with a third of length 0.
        if (length < FRAGMENT_SIZE) {
            message.sequence = static_cast<int>(first & ~FRAGMENT);
            content.assign(fragments_.begin(), fragments_.end());
            fragments_.clear();
            message.fragmented = true;
            break;
        }
    }
    incomingSequence_ = message.sequence;
    // Emptied even when this message turns out to hold no snapshot. Otherwise a later one coded
    // against it would find the snapshot of 32 messages before.
    snapshots_[message.sequence % snapshots_.size()].reset();
    message.size = static_cast<int>(content.size());
    message.content = content;

    MessageBuffer msg(AsBytes(content));
    MSG_BeginReading(msg);
    message.commandAcknowledged = MSG_ReadLong(msg);
    while (true) {
        const int op = MSG_ReadByte(msg);
        if (op == svc_serverCommand) {
            const int number = MSG_ReadLong(msg);
            message.commands[number] = MSG_ReadString(msg);
            // The larger number is kept, so that an older command sent again does not lower what
            // Send acknowledges.
            lastCommand_ = std::max(lastCommand_, number);
        } else if (op == svc_gamestate) {
            ReadGameState(msg);
            message.gameState = gameState_;
        } else if (op == svc_snapshot) {
            ReadSnapshot(msg, message);
            // Without its base the snapshot was left half read, so nothing after it in the message
            // can be decoded.
            if (!message.snapshot)
                return message;
        } else if (op == svc_download) {
            SkipDownload(msg);
            message.downloadRecords++;
        } else if (op == svc_EOF) {
            return message;
        } else {
            throw std::runtime_error(Str::Format("bad server message opcode %i", op));
        }
    }
}

void ScriptedClient::SkipDownload(msg_t& msg) {
    constexpr int REDIRECT = 0xFFFF;
    // The mask undoes a sign extension: a value read as -1 becomes 65535 and matches REDIRECT.
    const int block = MSG_ReadShort(msg) & 0xFFFF;
    if (block == REDIRECT) {
        MSG_ReadString(msg);
        MSG_ReadLong(msg);
        MSG_ReadLong(msg);
        return;
    }
    // The extra long is read for block 0 alone. The block number must be tested first, or the
    // reading position would slip for the others.
    if (block == 0 && MSG_ReadLong(msg) == -1) {
        MSG_ReadString(msg);
        return;
    }
    std::vector<std::byte> data(MSG_ReadShort(msg) & 0xFFFF);
    MSG_ReadData(msg, data);
}

void ScriptedClient::ReadGameState(msg_t& msg) {
    // Starting from an empty state keeps strings and baselines of an earlier game state from
    // showing through.
    gameState_ = GameState();
    gameState_.commandSequence = MSG_ReadLong(msg);
    // Set outright, not to the larger of the two as for a single command, so the number follows
    // the game state even downwards.
    lastCommand_ = gameState_.commandSequence;
    while (true) {
        const int op = MSG_ReadByte(msg);
        if (op == svc_EOF)
            break;
        if (op == svc_configstring) {
            const int index = MSG_ReadShort(msg);
            gameState_.configStrings[index] = MSG_ReadBigString(msg);
        } else if (op == svc_baseline) {
            const int number = MSG_ReadBits(msg, GENTITYNUM_BITS);
            MSG_ReadDeltaEntity(msg, entityState_t{}, gameState_.baselines[number], number);
        } else {
            throw std::runtime_error(Str::Format("bad game state opcode %i", op));
        }
    }
    // This number comes after the end mark of the list, so the loop has to stop there and not at
    // the end of the message.
    gameState_.clientNum = MSG_ReadLong(msg);
}

void ScriptedClient::ReadSnapshot(msg_t& msg, ServerMessage& message) {
    Snapshot snapshot;
    snapshot.serverTime = MSG_ReadLong(msg);
    snapshot.deltaNum = MSG_ReadByte(msg);
    snapshot.flags = MSG_ReadByte(msg);
    snapshot.areaBits.resize(MSG_ReadByte(msg));
    for (uint8_t& byte : snapshot.areaBits)
        byte = static_cast<uint8_t>(MSG_ReadByte(msg));
    const Snapshot* base = nullptr;
    if (snapshot.deltaNum) {
        // deltaNum counts messages backwards: message 40 with a deltaNum of 3 is coded against
        // message 37, in slot 37 % 32 = 5.
        const auto& stored = snapshots_[(message.sequence - snapshot.deltaNum) % snapshots_.size()];
        // Coded against a message that held no snapshot, as a real client also finds: ask for a whole one.
        if (!stored) {
            needsWholeSnapshot_ = true;
            return;
        }
        base = &*stored;
    }
    MSG_ReadDeltaPlayerstate(msg, base ? &base->playerState : nullptr, snapshot.playerState);
    MSG_ReadShort(msg);

    // Starts as a copy of the base's entities and loses each one that the message mentions. With a
    // base of 1, 2 and 3, a message that changes 2 and removes 3 leaves 1 here, and the result is
    // 1 and 2.
    std::map<int, entityState_t> old = base ? base->entities : std::map<int, entityState_t>();
    while (true) {
        const int number = MSG_ReadBits(msg, GENTITYNUM_BITS);
        if (number == ENTITYNUM_NONE || msg.RanOut())
            break;
        entityState_t state;
        const auto from = old.find(number);
        // An entity that the base lacks is coded against its baseline, or against an empty state
        // if it has none, which the lookup creates.
        MSG_ReadDeltaEntity(msg, from != old.end() ? from->second : gameState_.baselines[number], state, number);
        if (from != old.end())
            old.erase(from);
        // ENTITYNUM_NONE in the decoded state marks a removal. The entity has left `old` already,
        // so the merge cannot bring it back.
        if (state.number != ENTITYNUM_NONE)
            snapshot.entities[number] = state;
    }
    // What is left was not mentioned, which means that it has not changed since the base.
    snapshot.entities.merge(old);
    snapshots_[message.sequence % snapshots_.size()] = snapshot;
    message.snapshot = std::move(snapshot);
    needsWholeSnapshot_ = false;
}

ServerMessage ScriptedClient::ReceiveGameState() {
    // The server sends it in answer to a packet of the connection.
    for (int tries = 0; tries < MAX_MESSAGES; tries++) {
        Send();
        if (ServerMessage message = Receive(); message.gameState)
            return message;
    }
    throw std::runtime_error("no game state");
}

ServerMessage ScriptedClient::ReceiveSnapshot() {
    // Sends nothing, so the test controls what is acknowledged. Messages passed over are dropped
    // together with their commands, though those still count as received.
    for (int tries = 0; tries < MAX_MESSAGES; tries++) {
        if (ServerMessage message = Receive(); message.snapshot)
            return message;
    }
    throw std::runtime_error("no snapshot");
}

void ScriptedClient::Send(const std::vector<std::string>& commands, int moveTime) {
    MessageBuffer msg;
    const std::string serverId = Info_ValueForKey(gameState_.configStrings[CS_SYSTEMINFO], "sv_serverid");
    MSG_WriteLong(msg, Str::Atoi(serverId));
    MSG_WriteLong(msg, incomingSequence_);
    MSG_WriteLong(msg, lastCommand_);
    for (const std::string& command : commands) {
        MSG_WriteByte(msg, clc_clientCommand);
        // The first command is number 1. After LoseNextCommand the number skips one, which leaves
        // the gap that a lost command would.
        MSG_WriteLong(msg, ++clientCommandSequence_);
        MSG_WriteString(msg, command);
    }
    if (moveTime) {
        // The request for a whole snapshot travels only with a user command, so after a missing
        // base the test must send one with a moveTime.
        MSG_WriteByte(msg, needsWholeSnapshot_ ? clc_moveNoDelta : clc_move);
        MSG_WriteByte(msg, 1);
        usercmd_t move{};
        move.serverTime = moveTime;
        MSG_WriteDeltaUsercmd(msg, usercmd_t{}, move);
    }
    MSG_WriteByte(msg, clc_EOF);

    std::string packet;
    // The sequence number and the qport go ahead of the message as raw bytes, outside what the MSG
    // functions write.
    AppendRaw(packet, static_cast<int32_t>(outgoingSequence_++));
    AppendRaw(packet, static_cast<int16_t>(qport_));
    packet.append(AsText(msg.Content()));
    peer_.Send(packet);
}

} // namespace Testing

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/network/message.h"
#include "engine/server/client.h"

// The messages that the server sends to a connected client: the head with the reliable commands, then a game state, a
// snapshot or nothing, then the end.

/// Starts a message with the acknowledgement and every reliable command that the client has not acknowledged.
void SV_WriteMessageHead(client_t& client, msg_t& msg);

/// Ends a message and hands it to the channel, or to the queue behind a fragmented one. A message that overflowed
/// drops the client instead.
void SV_SendMessageToClient(msg_t& msg, client_t& client);

/// Sends the game state; the slot becomes primed.
void SV_SendClientGameState(client_t& client);

/// While one lives, the snapshots built share one reading of the game's entities, made for the first of them and again
/// after any message to the game. Without one, each snapshot reads them for itself.
class SnapshotFrame {
public:
    SnapshotFrame();
    ~SnapshotFrame();
    SnapshotFrame(const SnapshotFrame&) = delete;
    SnapshotFrame& operator=(const SnapshotFrame&) = delete;
};

/// Fills the frame with what the client sees now, and stores its entities in the ring. A zombie's frame has no
/// entities.
void SV_BuildClientSnapshot(client_t& client, clientSnapshot_t& frame);

/// Sends the head, and a snapshot to an active slot or a zombie. Defined with the snapshots.
void SV_SendClientSnapshot(client_t& client);

/// The frame's messages: a snapshot, or the next fragment of a message in fragments, to each slot whose time has come.
/// Returns how many slots were due. Defined with the frame.
int SV_SendDueMessages();

/// The reliable commands that carry a config string: one "cs", or pieces of at most 991 escaped characters.
std::vector<std::string> SV_ConfigStringCommands(int index, std::string_view text);

/// Sends every changed config string to the primed and active clients.
void SV_UpdateConfigStrings();

#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "abi/entity_state.h"
#include "abi/player_state.h"
#include "abi/user_command.h"
#include "engine/network/message.h"
#include "system/harness/udp_peer.h"

namespace Testing {

struct GameState {
    int commandSequence = 0;
    std::map<int, std::string> configStrings;
    std::map<int, entityState_t> baselines;
    int clientNum = -1;
};

struct Snapshot {
    int serverTime = 0;
    int deltaNum = 0;
    int flags = 0;
    std::vector<uint8_t> areaBits;
    OpaquePlayerState playerState{};
    /// By entity number.
    std::map<int, entityState_t> entities;
};

/// One message of the server, put together from its fragments.
struct ServerMessage {
    int sequence = 0;
    int commandAcknowledged = 0;
    /// The reliable commands, by number.
    std::map<int, std::string> commands;
    std::optional<GameState> gameState;
    std::optional<Snapshot> snapshot;
    /// The records of a pak download that it held.
    int downloadRecords = 0;
    /// The bytes of the whole message, and whether it came in fragments.
    int size = 0;
    /// What follows the channel's header, as a demo keeps it.
    std::string content;
    bool fragmented = false;
};

/// A remote player that the test scripts: it connects, reads what the server sends as a real client would, and sends
/// acknowledgements, user commands and client commands.
class ScriptedClient {
public:
    explicit ScriptedClient(uint16_t port, std::string userinfo = "\\name\\Tester\\rate\\90000\\snaps\\40");

    /// Takes the challenge and connects. Returns the server's answer to the connect.
    std::string Connect();

    /// The next message of the connection. Keeps what later snapshots are coded against.
    ServerMessage Receive();
    /// Receives until a message holds a game state, or a snapshot.
    ServerMessage ReceiveGameState();
    ServerMessage ReceiveSnapshot();

    /// Sends what the client has received, then `commands` as reliable client commands, then a user command of this
    /// server time when it is not 0.
    void Send(const std::vector<std::string>& commands = {}, int moveTime = 0);

    /// As if the next reliable command that it sends were lost on the way.
    void LoseNextCommand() { ++clientCommandSequence_; }
    /// As if the server's reliable commands from this number on had not arrived: they go unacknowledged.
    void ForgetCommandsFrom(int number) { lastCommand_ = number - 1; }

    /// Goes on from another port, as behind a router that has changed its mapping.
    void ChangePort() { peer_ = UdpPeer(peer_.EnginePort()); }

    const GameState& State() const { return gameState_; }
    UdpPeer& Peer() { return peer_; }

private:
    void ReadGameState(msg_t& msg);
    /// Reads past one record of a pak download.
    void SkipDownload(msg_t& msg);
    void ReadSnapshot(msg_t& msg, ServerMessage& message);

    UdpPeer peer_;
    std::string userinfo_;
    int qport_;
    int outgoingSequence_ = 1;
    int incomingSequence_ = 0;
    int lastCommand_ = 0;
    int clientCommandSequence_ = 0;
    std::vector<uint8_t> fragments_;
    bool needsWholeSnapshot_ = false;
    GameState gameState_;
    std::array<std::optional<Snapshot>, 32> snapshots_;
};

} // namespace Testing

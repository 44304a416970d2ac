#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "abi/game_limits.h"
#include "abi/player_state.h"
#include "abi/user_command.h"
#include "common/bytes.h"
#include "engine/filesystem/file.h"
#include "engine/network/netchan.h"
#include "engine/network/protocol.h"

// A client slot: its connection, reliable commands, sent snapshots and download. Main thread only.

enum clientState_t : int32_t { CS_FREE, CS_ZOMBIE, CS_CONNECTED, CS_PRIMED, CS_ACTIVE };

/// A snapshot that was sent to a client: what it held, and when it went out and was acknowledged.
struct clientSnapshot_t {
    std::array<uint8_t, MAX_MAP_AREA_BYTES> areaBits{};
    int areaBytes = 0;
    OpaquePlayerState playerState{};
    int entityCount = 0;
    /// Where its entities begin in the server's ring.
    int firstEntity = 0;
    int sentTime = 0;
    int ackedTime = 0;
    int messageSize = 0;
};

inline constexpr int PACKET_BACKUP = 32;

/// An in-band pak download, and what the client was told about downloads over HTTP.
struct clientDownload_t {
    static constexpr int WINDOW = 8;
    static constexpr int BLOCK_SIZE = 2048;

    /// The pak file name that the client asked for; empty when no download is pending.
    std::string downloadRequest;
    FS::File downloadFile;
    int downloadLength = 0;
    int downloadBytesRead = 0;
    /// blockToAck <= blockToSend <= blockToRead <= blockToAck + WINDOW; block n lives in entry n mod WINDOW.
    int blockToAck = 0;
    int blockToRead = 0;
    int blockToSend = 0;
    std::array<std::vector<uint8_t>, WINDOW> blockBuffers;
    /// 0 marks the block that ends the file.
    std::array<int, WINDOW> blockLengths{};
    bool endQueued = false;
    int lastBlockTime = 0;
    std::string redirectURL;
    bool wwwRedirected = false;
    /// The client confirmed the HTTP download; nothing goes in-band meanwhile.
    bool wwwAcknowledged = false;
    /// The last HTTP download failed: the next request goes to the fallback site, or in-band.
    bool wwwFallback = false;
    /// The paks that the fallback site failed once already; they go in-band.
    std::vector<std::string> fallbackTried;
    /// Bit 0: the redirect notice is still to be logged; bit 1: the "beginning" notice.
    int downloadNotices = 0;
};

/// One client slot.
struct client_t {
    clientState_t state = CS_FREE;
    std::string userinfo;
    /// The player name taken from the userinfo.
    std::string name;
    /// The public key text of its connect request, at most 512 characters.
    std::string publicKey;
    /// The challenge with which the slot was taken, so that a connect whose answer was lost can be repeated.
    std::string challenge;
    /// Reliable commands: number s is in entry s mod 256.
    std::array<std::string, MAX_RELIABLE_COMMANDS> commandRing;
    int commandSequence = 0;
    int commandAcknowledged = 0;
    int commandSent = 0;
    usercmd_t lastMove{};
    /// The number of the last client command executed, and its text.
    int clientCommandSequence = 0;
    std::string clientCommandText;
    /// The last server message that the client acknowledged.
    int messageAcknowledged = 0;
    /// svs.time before which flood-protected commands are refused.
    int commandFloodTime = 0;
    /// Set once the client has entered the world; its entity has the slot's number.
    bool hasEntity = false;
    /// The message number whose snapshot the next one is coded against, -1 for none.
    int deltaFrom = -1;
    /// svs.time of the last valid packet and of the last accepted connect.
    int lastReceiveTime = 0;
    int lastConnectTime = 0;
    int nextSnapshotAt = 0;
    /// The outgoing sequence of the last game state sent, -1 for none.
    int gamestateMessage = -1;
    /// svs.time of the first packet that showed the last game state lost, -1 while none has.
    int gamestateLostSince = -1;
    /// Consecutive frames in which the client was found timed out.
    int lateChecks = 0;
    int ping = 999;
    int rate = 0;
    /// Minimum milliseconds between snapshots.
    int snapshotInterval = 50;
    /// The last snapshot's spacing came from the rate rather than from the interval.
    bool rateLimited = false;
    std::array<clientSnapshot_t, PACKET_BACKUP> snapshots{};
    netchan_t netchan;
    /// Messages that wait while a fragmented one is still going out.
    std::deque<Bytes> sendQueue;
    clientDownload_t download;
};

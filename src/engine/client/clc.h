#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/client/ring.h"
#include "engine/filesystem/handles.h"
#include "engine/network/netchan.h"

/// One connection to a server, or the playback of one demo. Times are those of cls.realtime.
struct clientConnection_t {
    int clientNum = 0;
    int lastPacketSentTime = 0;
    /// When the server was last heard.
    int lastPacketTime = 0;

    netadr_t serverAddress;
    /// When the last request of the handshake was sent, and how many there were.
    int connectTime = 0;
    int connectPacketCount = 0;
    /// The start of the last text that the server sent outside the connection.
    std::string serverMessage;
    std::string challenge;

    /// Commands for the server: the last one queued, and the last one that it has.
    int reliableSequence = 0;
    int reliableAcknowledge = 0;
    Ring<std::string, MAX_RELIABLE_COMMANDS> reliableCommands;

    /// The number of the last message parsed.
    int serverMessageSequence = 0;

    /// Commands from the server: the last one received, and the last one that cgame has fetched.
    int serverCommandSequence = 0;
    int lastExecutedServerCommand = 0;
    Ring<std::string, MAX_RELIABLE_COMMANDS> serverCommands;

    std::string demoName;
    bool demorecording = false;
    bool demoplaying = false;
    /// The recording has not yet seen a snapshot that stands on its own.
    bool demowaiting = false;
    bool firstDemoFrameSkipped = false;
    /// The file being recorded or played; never both.
    fileHandle_t demofile = 0;

    int timeDemoFrames = 0;
    /// By Sys::Milliseconds.
    int timeDemoStart = 0;
    /// The server time of the first snapshot.
    int timeDemoBaseTime = 0;

    netchan_t netchan;

    /// The server's system info has begun its start of the visit (CL_SystemInfoChanged); a new connection begins
    /// another, which ends the one before.
    bool visiting = false;
};

extern clientConnection_t clc;

/// Queues a command that the server will get exactly once. Leading bytes that are not printable ASCII are skipped, and
/// an empty rest is not sent. Drops when too many are unacknowledged.
void CL_QueueReliableCommand(std::string_view text);

/// Forgets the connection without a word to anyone.
void CL_ClearConnection();

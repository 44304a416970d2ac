#pragma once

#include <string>
#include <string_view>

#include "common/bytes.h"
#include "engine/network/address.h"
#include "engine/network/message.h"

// The server as the rest of the engine sees it: starting and stopping a map, its frames and its packets, and the
// hooks by which the application joins it to the client in this process.

/// What the server hands on to the rest of the engine. Set by the application.
struct SV_Hooks {
    /// The game's drawing of its bots' plans, which replaces the last one.
    void (*botDebugDraw)(Bytes commands) = [](Bytes) {};
};

extern SV_Hooks svHooks;

/// What a map start needs of the client in this process. Set by the application.
struct LocalClientHooks {
    /// Readies it for the new map, and points it at this server.
    void (*mapLoading)() = [] {};
};

extern LocalClientHooks localClientHooks;

/// Starts the map `mapName` from the pak `pakName`. Drops on failure.
void SV_SpawnServer(const std::string& pakName, const std::string& mapName);

/// Stops the server if it runs; `reason` is shown to the clients. Never drops.
void SV_Shutdown(std::string_view reason);

/// The shutdown at a quick exit: it tells the clients and the game, and frees nothing.
void SV_FastShutdown(std::string_view reason);

/// Waits at most `msec` milliseconds for a packet on the server's sockets, and says whether one came. Returns false at
/// once when none is open.
bool SV_WaitForPacket(int msec);

/// Runs the game frames that `msec` more milliseconds call for.
void SV_Frame(int msec);

/// Whether a server runs.
bool SV_Running();

/// Handles one packet that arrived for the server.
void SV_PacketEvent(const netadr_t& from, msg_t& msg);

/// Replies to a packet that is not part of a connection. `msg` holds the whole packet, and may be expanded in place.
void SV_ConnectionlessPacket(const netadr_t& from, msg_t& msg);

/// The configured frame rate, 1 to 1000.
int SV_FrameRate();

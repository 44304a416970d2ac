#pragma once

#include "engine/core/cvar.h"
#include "engine/core/legacy_cvar.h"
#include "engine/core/log.h"

// The server's settings, and the logger of its network traffic.

extern Log::Logger netLog;

extern cvar_t* sv_maxclients;
extern cvar_t* sv_fps;
extern cvar_t* sv_hostname;
extern cvar_t* sv_mapname;
extern cvar_t* sv_privatePassword;
extern cvar_t* sv_reconnectlimit;
extern cvar_t* sv_fullmsg;
extern cvar_t* sv_statsURL;
extern cvar_t* sv_serverid;
extern cvar_t* sv_killserver;
extern cvar_t* sv_lanForceRate;
extern cvar_t* sv_floodProtect;
extern cvar_t* sv_maxRate;
extern cvar_t* sv_padPackets;
extern cvar_t* sv_showAverageBPS;
extern cvar_t* sv_timeout;
extern cvar_t* sv_zombietime;
extern cvar_t* sv_allowDownload;
extern cvar_t* sv_dl_maxRate;
/// How much the server advertises, the value of "server.private". Each level keeps what the one before refuses.
enum class ServerPrivate : int32_t {
    ADVERTISE_EVERYTHING,
    /// Not announced to the masters, but status queries are answered.
    ANSWER_STATUS,
    /// Status queries go unanswered, connections are accepted.
    ACCEPT_CONNECTIONS,
    /// Connections only from LAN addresses.
    LAN_ONLY,
};

/// A level is written and read as its decimal number.
template <>
struct Cvar::ValueType<ServerPrivate> {
    static constexpr std::string_view WORD = "server private";
    static std::optional<ServerPrivate> Parse(std::string_view text);
    static std::string Format(ServerPrivate level) { return ValueType<int>::Format(static_cast<int>(level)); }
};

extern Cvar::Cvar<ServerPrivate> server_private;
extern Cvar::Range<Cvar::Cvar<int>> sv_privateClients;

/// Registers the legacy cvars of the server. Called once at start-up.
void SV_Setup();

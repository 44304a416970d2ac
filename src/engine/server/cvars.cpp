/*
 * Holds the server's settings in two forms. The legacy ones are pointers that stay null until
 * SV_Setup registers them, so code that reads them must run after it. The typed ones are objects
 * with their own defaults and, for server.private, a parser that limits the accepted values. Flags
 * on both kinds decide, among other things, which settings go into the info string that a status
 * query is answered with.
 */
#include "engine/server/cvars.h"
#include "abi/game_limits.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/legacy_cvar.h"
#include "engine/network/protocol.h"

Log::Logger netLog("server.net", "", Log::Level::NOTICE);

cvar_t* sv_maxclients;
cvar_t* sv_fps;
cvar_t* sv_hostname;
cvar_t* sv_mapname;
cvar_t* sv_privatePassword;
cvar_t* sv_reconnectlimit;
cvar_t* sv_fullmsg;
cvar_t* sv_statsURL;
cvar_t* sv_serverid;
cvar_t* sv_killserver;
cvar_t* sv_lanForceRate;
cvar_t* sv_floodProtect;
cvar_t* sv_maxRate;
cvar_t* sv_padPackets;
cvar_t* sv_showAverageBPS;
cvar_t* sv_timeout;
cvar_t* sv_zombietime;
cvar_t* sv_allowDownload;
cvar_t* sv_dl_maxRate;

std::optional<ServerPrivate> Cvar::ValueType<ServerPrivate>::Parse(std::string_view text) {
    // Parsed as a number first, then held to the range of the enum: "3" gives LAN_ONLY, while "4",
    // "-1" and text that is no number give no value.
    const std::optional<int> level = ValueType<int>::Parse(text);
    if (!level || *level < 0 || *level > static_cast<int>(ServerPrivate::LAN_ONLY))
        return std::nullopt;
    return static_cast<ServerPrivate>(*level);
}

// Read-only at the console, yet a server that should answer queries can be started with a lower level.
Cvar::Cvar<ServerPrivate> server_private(
    "server.private",
    "Controls how much the server advertises: 0 - Advertise everything, 1 - Don't advertise but reply to status "
    "queries, 2 - Don't reply to status queries but accept connections, 3 - Only accept LAN connections.",
    Cvar::READ_ONLY | Cvar::SET_AT_START, ServerPrivate::LAN_ONLY);
// The range allows as many private slots as MAX_CLIENTS, which can exceed sv_maxclients; the code
// that uses the value has to clamp it.
Cvar::Range<Cvar::Cvar<int>> sv_privateClients("sv_privateClients", "number of password-protected client slots",
                                               Cvar::SERVER_INFO, 0, 0, MAX_CLIENTS);

namespace {

// Nothing here reads these three objects by name; they exist to publish their values through the
// flags.
Cvar::Cvar<int> protocol("protocol", "network protocol version number", Cvar::SERVER_INFO | Cvar::READ_ONLY,
                         PROTOCOL_VERSION);
Cvar::Cvar<std::string> pakname("pakname", "pak containing current map", Cvar::SERVER_INFO | Cvar::READ_ONLY, "");
Cvar::Cvar<std::string> sv_paks("sv_paks", "currently loaded paks", Cvar::SYSTEM_INFO | Cvar::READ_ONLY, "");

} // namespace

void SV_Setup() {
    sv_maxclients = Cvar_Get("sv_maxclients", "20", Cvar::SERVER_INFO | Cvar::LEGACY_LATCH);
    sv_fps = Cvar_Get("sv_fps", "40", Cvar::TEMPORARY);
    sv_hostname = Cvar_Get("sv_hostname", "Graventhorpe 0.55 Server", Cvar::SERVER_INFO);
    sv_mapname = Cvar_Get("mapname", "nomap", Cvar::SERVER_INFO | Cvar::READ_ONLY);
    sv_privatePassword = Cvar_Get("sv_privatePassword", "", Cvar::TEMPORARY | Cvar::SECRET);
    // In seconds; ConnectRequest multiplies it by 1000 before comparing it with the server time.
    sv_reconnectlimit = Cvar_Get("sv_reconnectlimit", "3", Cvar::NONE);
    sv_fullmsg = Cvar_Get("sv_fullmsg", "Server is full.", Cvar::NONE);
    sv_statsURL = Cvar_Get("sv_statsURL", "", Cvar::SERVER_INFO);
    sv_serverid = Cvar_Get("sv_serverid", "0", Cvar::SYSTEM_INFO | Cvar::READ_ONLY);
    sv_killserver = Cvar_Get("sv_killserver", "0", Cvar::NONE);
    sv_lanForceRate = Cvar_Get("sv_lanForceRate", "1", Cvar::NONE);
    sv_floodProtect = Cvar_Get("sv_floodProtect", "0", Cvar::SERVER_INFO);
    sv_maxRate = Cvar_Get("sv_maxRate", "0", Cvar::SERVER_INFO);
    sv_padPackets = Cvar_Get("sv_padPackets", "0", Cvar::NONE);
    sv_showAverageBPS = Cvar_Get("sv_showAverageBPS", "0", Cvar::NONE);
    sv_timeout = Cvar_Get("sv_timeout", "240", Cvar::TEMPORARY);
    sv_zombietime = Cvar_Get("sv_zombietime", "2", Cvar::TEMPORARY);
    sv_allowDownload = Cvar_Get("sv_allowDownload", "1", Cvar::NONE);
    // An upper bound on a client's own rate for in-band downloads. A value of 0 or less does not
    // stop them but slows them to one block a message.
    sv_dl_maxRate = Cvar_Get("sv_dl_maxRate", "42000", Cvar::NONE);
}

/*
 * Implements the console commands that open, repeat, leave and inspect a connection. CL_Connect_f
 * takes the server's name apart, stops a local server, leaves the current one and then starts the
 * handshake, which CL_CheckForResend carries on from the frame loop. The command line is kept in
 * cls.reconnectCmd, and reconnecting means running it again. One table registers and removes all
 * the commands.
 */
#include <algorithm>

#include "common/errors.h"
#include "common/info_string.h"
#include "common/product.h"
#include "common/text.h"
#include "engine/audio/audio.h"
#include "engine/client/cl.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/client/connection.h"
#include "engine/client/console/console.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/legacy_command.h"
#include "engine/core/log.h"
#include "engine/network/address.h"
#include "engine/server/cvars.h"
#include "engine/server/server.h"

namespace {

// Longest lengths in bytes; longer text is cut, not refused.
constexpr size_t MAX_ARGUMENT = 1023;
constexpr size_t MAX_SERVER_NAME = 255;
constexpr size_t MAX_PASSWORD = 63;
constexpr size_t MAX_FORWARDED = 8191;

// BeginHandshake fills both once the name has resolved, so after a failed lookup they still show
// the previous server.
cvar_t* const cl_currentServerAddress = Cvar_Get("cl_currentServerAddress", "", Cvar::READ_ONLY);
cvar_t* const cl_currentServerIP = Cvar_Get("cl_currentServerIP", "", Cvar::READ_ONLY);

/// Strips the scheme, the password (which goes to its cvar) and the path.
std::string ServerName(std::string_view text) {
    if (Str::IsIPrefix(URI_SCHEME, text))
        text.remove_prefix(URI_SCHEME.size());
    // The password is taken off before the path, so a '/' inside it does not cut the name short.
    // For "pw@host/x" the cvar becomes "pw" and the result is "host". As password is a user info
    // cvar, the server is told of it there.
    if (size_t at = text.find('@'); at != text.npos) {
        Cvar::SetValue("password", text.substr(0, std::min(at, MAX_PASSWORD)));
        text.remove_prefix(at + 1);
    }
    // Without a '/' the search gives npos, which keeps the whole text.
    text = text.substr(0, text.find('/'));
    return std::string(text.substr(0, MAX_SERVER_NAME));
}

std::string ReconnectLine() {
    std::string line;
    // Each argument is escaped so that the line splits into the same arguments when it runs again.
    // Scheme and password stay as typed, so a reconnect goes through ServerName anew.
    for (int i = 0; i < Cmd_Argc(); i++)
        line += (i ? " " : "") + Cmd::Escape(Cmd_Argv(i));
    return line.substr(0, MAX_STRING_CHARS - 1);
}

/// Resolves the server and starts the handshake; a name that does not resolve leaves the client disconnected.
void BeginHandshake(netadrtype_t family) {
    if (NET_StringToAdr(cls.servername, clc.serverAddress, family) == NET_LOOKUP_FAILED) {
        Log::Notice("Bad server address");
        cls.state = ConnectionState::DISCONNECTED;
        return;
    }
    // Port 0 means that the name gave none.
    if (clc.serverAddress.port == 0)
        clc.serverAddress.port = PORT_SERVER;
    Log::Debug("%s resolved to %s", cls.servername, Net::AddressToString(clc.serverAddress, true));

    // A local server needs no challenge request, so it starts one stage further on.
    cls.state = clc.serverAddress.type == NETADR_LOOPBACK ? ConnectionState::CHALLENGING : ConnectionState::CONNECTING;
    // Clears what an earlier failure left, such as the timeout message from CheckTimeout.
    Cvar::SetValue("com_errorMessage", "");
    cls.keyCatchers = 0;
    // Far enough in the past that the first request is due at once: even at realtime 0 the 99999
    // ms gone by exceed RETRANSMIT_TIMEOUT.
    clc.connectTime = -99999;
    clc.connectPacketCount = 0;

    Cvar_Set("cl_currentServerAddress", cls.servername);
    Cvar_Set("cl_currentServerIP", Net::AddressToString(clc.serverAddress, true));
}

/// Stops a local server: the player leaves it for another, or it starts again from scratch for "loopback".
void StopLocalServer(std::string_view servername) {
    if (SV_Running() && servername == "loopback")
        SV_Shutdown("Server quit");
    // Before the server is set up there is none to stop.
    if (!sv_killserver)
        return;
    Cvar_Set("sv_killserver", "1");
    // A frame of zero length lets the server act on the cvar now, before the client goes on to
    // connect.
    SV_Frame(0);
}

} // namespace

void CL_Connect_f() {
    const int argc = Cmd_Argc();
    if (argc != 2 && argc != 3) {
        Cmd_PrintUsage("[-4|-6] <server>");
        return;
    }
    const netadrtype_t family = argc == 3 ? NET_FamilyOption(Cmd_Argv(1), Log::defaultLogger) : NETADR_UNSPEC;

    // The console's text is about to change; keep what the command was.
    const std::string server = Cmd_Argv(argc - 1).substr(0, MAX_ARGUMENT);
    // This must be built while the arguments are still those of this command, before the shutdowns
    // below can run other code.
    const std::string reconnect = ReconnectLine();
    const std::string servername = ServerName(server);

    Audio::StopAllSounds();
    StopLocalServer(servername);

    try {
        CL_Disconnect(true);
    } catch (const Sys::DropErr& err) {
        // A drop out of the disconnect is raised to an error here, so it does not pass as an
        // ordinary drop with the connection half taken down.
        Sys::Error("CL_Disconnect error during /connect: %s", err.message);
    }
    // Set only after CL_Disconnect, which still has to deal with the server being left.
    cls.servername = servername;
    cls.reconnectCmd = reconnect;
    clc.serverMessage.clear();
    Con_Close();

    BeginHandshake(family);
}

void CL_Reconnect_f() {
    if (cls.servername.empty()) {
        Log::Notice("Can't reconnect to nothing.");
        return;
    }
    // For a local server the command is empty, as no "connect" was typed that could be repeated.
    if (cls.reconnectCmd.empty()) {
        Log::Notice("Can't reconnect to localhost.");
        return;
    }
    // Buffered instead of calling CL_Connect_f, because that reads its arguments from the command
    // being run.
    Cmd::BufferCommandText(cls.reconnectCmd);
}

void CL_Disconnect_f() {
    throw Sys::DropErr{false, "Disconnecting."};
}

void CL_ForwardToServer_f() {
    if (cls.state != ConnectionState::ACTIVE || clc.demoplaying) {
        Log::Notice("Not connected to a server.");
        return;
    }
    if (Cmd_Argc() < 2)
        return;
    std::string text;
    // Starts at 1 to leave out "cmd" itself: "cmd say hi" sends "say hi". Escaping keeps the
    // argument borders intact for the server.
    for (int i = 1; i < Cmd_Argc(); i++)
        text += (i > 1 ? " " : "") + Cmd::Escape(Cmd_Argv(i));
    CL_QueueReliableCommand(std::string_view(text).substr(0, MAX_FORWARDED));
}

void CL_Configstrings_f() {
    if (cls.state != ConnectionState::ACTIVE) {
        Log::Notice("Not connected to a server.");
        return;
    }
    for (size_t i = 0; i < cl.gameState.size(); i++) {
        if (!cl.gameState[i].empty())
            Cmd::Print("%4i: %s", static_cast<int>(i), cl.gameState[i]);
    }
}

void CL_Clientinfo_f() {
    Cmd::Print("--------- Client Information ---------");
    // Shows the number of the enum value, not its name.
    Cmd::Print("state: %s", std::to_string(static_cast<int>(cls.state)));
    Cmd::Print("Server: %s", cls.servername);
    Cmd::Print("User info settings:");
    Info_Print(Cvar_ShownInfoString(Cvar::USER_INFO), Cmd::Print);
    Cmd::Print("--------------------------------------");
}

void CL_ShowIP_f() {
    Sys_ShowIP();
}

namespace {

// Adding and removing share this table, so a command listed here is handled by both.
constexpr LegacyCommand CONNECTION_COMMANDS[] = {
    {"cmd", CL_ForwardToServer_f, Cmd::FLAG_GAME},
    {"configstrings", CL_Configstrings_f},
    {"clientinfo", CL_Clientinfo_f},
    {"disconnect", CL_Disconnect_f, Cmd::FLAG_GAME},
    {"connect", CL_Connect_f, Cmd::FLAG_MENU},
    {"reconnect", CL_Reconnect_f, Cmd::FLAG_MENU},
    {"showip", CL_ShowIP_f},
};

} // namespace

void CL_AddConnectionCommands() {
    Cmd_AddCommands(CONNECTION_COMMANDS);
}

void CL_RemoveConnectionCommands() {
    Cmd_RemoveCommands(CONNECTION_COMMANDS);
}

#pragma once

#include <string>
#include <string_view>

#include "common/bytes.h"
#include "engine/core/legacy_cvar.h"
#include "engine/network/address.h"
#include "engine/network/message.h"

// Making, keeping and leaving the connection to a server. Main thread only.

/// How often the handshake asks again, in milliseconds of cls.realtime.
inline constexpr int RETRANSMIT_TIMEOUT = 3000;

extern cvar_t* const cl_timeout;
extern cvar_t* const cl_maxpackets;
extern cvar_t* const cl_packetdup;
extern cvar_t* const cl_nodelta;
extern cvar_t* const cl_timeNudge;
extern cvar_t* const cl_showSend;
extern cvar_t* const cl_showTimeDelta;

/// Registers the commands that open, re-open and leave a connection: "cmd", "configstrings", "clientinfo",
/// "disconnect", "connect", "reconnect" and "showip", in that order.
void CL_AddConnectionCommands();
void CL_RemoveConnectionCommands();

void CL_Connect_f();
void CL_Reconnect_f();
/// Drops with "Disconnecting.", so that the game ends the usual way.
void CL_Disconnect_f();
void CL_ForwardToServer_f();
void CL_Configstrings_f();
void CL_Clientinfo_f();
void CL_ShowIP_f();

/// Queues "disconnect" and sends it in a few packets, so that the server hears of it though some are lost. For a
/// client that the server has accepted.
void CL_TellServerOfDisconnect();

/// Leaves the server, telling it if it knows us, and returns to the menu. `resetCheats` puts sv_cheats back to "1".
/// Does nothing before the client runs.
void CL_Disconnect(bool resetCheats);

/// Stops what uses the hunk, and clears it.
void CL_ShutdownAll();

/// Sends the next request of the handshake when one is due.
void CL_CheckForResend();

/// The "connect" request for this info string: the plain prefix, then the text in the adaptive code.
Bytes CL_ConnectPacket(std::string_view info);

/// Takes one datagram from a server, a master or anyone else, to be read from its start.
void CL_PacketEvent(const netadr_t& from, msg_t& msg);

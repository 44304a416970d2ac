#pragma once

#include <array>
#include <string>

#include "engine/core/cvar.h"
#include "engine/network/address.h"
#include "engine/network/message.h"

// The full status of servers: the "serverstatus" command and cgame's queries share its records. Main thread only.

struct serverStatusRecord_t {
    /// The info string, "\", then "\" and each player line, then "\"; at most 8191 characters.
    std::string string;
    netadr_t address;
    /// Sys::Milliseconds when the answer came, and when it was asked for.
    int time = 0;
    int startTime = 0;
    bool pending = false;
    /// Print the answer when it comes.
    bool print = false;
    /// The answer has been printed or taken; the record may be reused.
    bool retrieved = false;
};

inline constexpr size_t MAX_SERVERSTATUSREQUESTS = 16;

extern Cvar::Range<Cvar::Cvar<int>> cl_serverStatusResendTime;

extern std::array<serverStatusRecord_t, MAX_SERVERSTATUSREQUESTS> cl_serverStatusList;

/// The record of this server, else one that may be reused, else the oldest request.
serverStatusRecord_t& CL_GetServerStatus(const netadr_t& address);

/// Handles "statusResponse", whose first line has been read.
void CL_ServerStatusResponse(const netadr_t& from, msg_t& msg);

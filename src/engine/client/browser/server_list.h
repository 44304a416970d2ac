#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/cvar.h"
#include "engine/core/log.h"
#include "engine/network/address.h"
#include "engine/network/message.h"

// The server browser: the servers of the LAN and of the masters, and the pings that measure them. Main thread only.

enum pingStatus_t : int32_t { PING_WAITING, PING_ANSWERED, PING_TIMED_OUT };

/// One listed server. Names hold at most 127 characters, the label 31.
struct serverInfo_t {
    netadr_t adr;
    std::string hostName;
    int load = 0;
    std::string mapName;
    std::string game;
    std::string label;
    int netType = 0;
    int clients = 0;
    int bots = 0;
    int maxClients = 0;
    int minPing = 0;
    int maxPing = 0;
    pingStatus_t pingStatus = PING_WAITING;
    /// Milliseconds; -1 until measured.
    int ping = -1;
    int pingAttempts = 0;
    /// Shown by cgame.
    bool visible = false;
    int needpass = 0;
    std::string gameName;
};

/// One ping in flight or answered. A port of 0 marks a free slot.
struct ping_t {
    netadr_t adr;
    /// Sys::Milliseconds when it was sent.
    int start = 0;
    /// The round trip; -1 while waiting.
    int time = -1;
    std::string challenge;
    std::string info;
};

inline constexpr size_t MAX_OTHER_SERVERS = 128;
inline constexpr size_t MAX_GLOBAL_SERVERS = 4096;
inline constexpr size_t MAX_PINGREQUESTS = 16;

enum class ServerSource { LOCAL, GLOBAL };

struct ServerBrowser {
    std::array<serverInfo_t, MAX_OTHER_SERVERS> localServers;
    int numLocalServers = 0;
    std::array<serverInfo_t, MAX_GLOBAL_SERVERS> globalServers;
    /// -1 while a master query waits for its first answer.
    int numGlobalServers = 0;
    /// The number of packets that the master announced.
    int numMasterPackets = 0;
    std::vector<netadr_t> serverLinks;
    /// The masters that the last "globalservers" asked: only they may fill the list.
    std::vector<netadr_t> askedMasters;
    ServerSource source = ServerSource::LOCAL;
    std::array<ping_t, MAX_PINGREQUESTS> pings;
    int lastPingSendTime = 0;
    /// The list whose visible entries cgame last had pinged; apart from `source`, which the list commands set and
    /// which decides where answers from the local network go.
    int pingSource = 0;
};

extern ServerBrowser serverBrowser;

extern Log::Logger serverInfoLog;

extern Cvar::Range<Cvar::Cvar<int>> cl_maxPing;
extern Cvar::Range<Cvar::Cvar<int>> cl_pingSpacing;
extern Cvar::Range<Cvar::Cvar<int>> cl_pingSpacingRetry1;
extern Cvar::Range<Cvar::Cvar<int>> cl_pingSpacingRetry2;

/// The whole arrays of both lists, LAN first, whatever their counts.
std::array<std::span<serverInfo_t>, 2> CL_BothLists();

/// Same host, and for IPv4 and IPv6 the same port.
bool CL_SameServer(const netadr_t& a, const netadr_t& b);

/// Sends an out-of-band request whose one argument is quoted where the receiver would split it.
void CL_SendQuery(const netadr_t& to, std::string_view command, std::string_view argument = "");

/// A free ping slot, or the oldest one when all are in use.
ping_t& CL_GetFreePing();
/// Gives the slot a new challenge of 8 characters.
void GeneratePingChallenge(ping_t& ping);

/// Fills a server's fields from an info string, if one is given, and sets its ping.
void CL_SetServerInfo(serverInfo_t& server, const std::string* info, pingStatus_t status, int ping);

/// Handles a master's answer, whose first word has told which: a list with `extended` false or true, or the links.
/// The out-of-band header has been read.
void CL_ServersResponsePacket(const netadr_t& from, msg_t& msg, bool extended);
void CL_ServerLinksResponsePacket(const netadr_t& from, msg_t& msg);

/// Handles "infoResponse", whose first line has been read.
void CL_ServerInfoPacket(const netadr_t& from, msg_t& msg);

/// Handles any of the three master answers, told apart by the start of the raw packet. False for anything else.
bool CL_MasterPacket(const netadr_t& from, msg_t& msg);

/*
 * Asks servers for their full status and keeps the answers in a fixed set of records. The command
 * sends "getstatus" and marks a record for printing; CL_ServerStatusResponse later finds that
 * record by the sender's address, fills in its text and prints settings and players on the way.
 * Queries that do not print share the records, so a caller of CL_GetServerStatus has to compare
 * the address: the record may still be another server's.
 */
#include "engine/client/browser/server_status.h"

#include <algorithm>

#include "common/info_string.h"
#include "common/text.h"
#include "engine/client/browser/server_list.h"
#include "engine/client/clc.h"
#include "engine/client/cls.h"
#include "engine/core/clock.h"
#include "engine/core/command.h"
#include "engine/core/log.h"
#include "engine/network/packet.h"

std::array<serverStatusRecord_t, MAX_SERVERSTATUSREQUESTS> cl_serverStatusList;

Cvar::Range<Cvar::Cvar<int>> cl_serverStatusResendTime("cl_serverStatusResendTime",
                                                       "timeout (ms) for serverstatus requests", Cvar::NONE, 750, 100,
                                                       9999);

namespace {

constexpr size_t MAX_STATUS = 8191;

/// Straight to every log target, as the console prints it.
void Show(std::string_view text) {
    Log::Dispatch({std::string(text)}, Log::TO_ALL);
}

void Append(serverStatusRecord_t& record, std::string_view text) {
    // Cuts the text to the room left: at 8190 characters one more fits, at 8191 none. The inner
    // minimum keeps the unsigned subtraction from wrapping.
    record.string.append(text.substr(0, MAX_STATUS - std::min(record.string.size(), MAX_STATUS)));
}

void ShowSettings(std::string_view info) {
    Show("Server settings:");
    for (const auto& [key, value] : InfoStringToMap(info))
        Show(Str::Format("%-24s%s", key, value));
}

/// "score ping name": the name is what follows the second blank.
void ShowPlayer(int number, std::string_view line) {
    // "12 48 Bob" has blanks at 2 and 5, which gives score 12, ping 48 and the name "Bob". Without
    // a first blank the ping is 0, without a second the name is "unknown".
    const int score = Str::Atoi(line);
    const size_t first = line.find(' ');
    const int ping = first == line.npos ? 0 : Str::Atoi(line.substr(first + 1));
    const size_t second = first == line.npos ? line.npos : line.find(' ', first + 1);
    const std::string_view name = second == line.npos ? "unknown" : line.substr(second + 1);
    Show(Str::Format("%-2d   %-3d    %-3d   %s", number, score, ping, name));
}

void CL_ServerStatus_f(const Cmd::Args& args) {
    netadr_t to;
    if (args.Argc() < 2) {
        // Without an argument the current server is meant, which takes an active connection that
        // is not a demo.
        if (cls.state != ConnectionState::ACTIVE || clc.demoplaying) {
            Log::Notice("Not connected to a server.");
            return Cmd::PrintUsage(args, "[-4|-6] <server>");
        }
        to = clc.serverAddress;
    } else {
        // The server is the last argument; a family option is looked for only when something
        // stands before it.
        const netadrtype_t family = args.Argc() > 2 ? NET_FamilyOption(args.Argv(1), serverInfoLog) : NETADR_UNSPEC;
        if (NET_StringToAdr(args.Argv(args.Argc() - 1), to, family) == NET_LOOKUP_FAILED)
            return;
    }
    Net::OutOfBandPrint(NETSRC_CLIENT, to, "getstatus");
    serverStatusRecord_t& record = CL_GetServerStatus(to);
    record.address = to;
    record.pending = record.print = true;
}

const Cmd::FunctionCmd serverStatusCmd("serverstatus", Cmd::FLAG_SYSTEM, "shows a server's settings and players",
                                       CL_ServerStatus_f);

} // namespace

serverStatusRecord_t& CL_GetServerStatus(const netadr_t& address) {
    auto& list = cl_serverStatusList;
    // The server's own record comes first, so that asking twice does not spread one server over
    // two records.
    if (auto same = std::ranges::find_if(list, [&](auto& r) { return CL_SameServer(r.address, address); });
        same != list.end())
        return *same;
    if (auto reusable = std::ranges::find_if(list, [](auto& r) { return r.retrieved; }); reusable != list.end())
        return *reusable;
    return *std::ranges::min_element(list, {}, &serverStatusRecord_t::startTime);
}

void CL_ServerStatusResponse(const netadr_t& from, msg_t& msg) {
    const auto record =
        std::ranges::find_if(cl_serverStatusList, [&](auto& r) { return CL_SameServer(r.address, from); });
    // An answer from an address that no record holds is dropped unread.
    if (record == cl_serverStatusList.end())
        return;
    const std::string info = MSG_ReadStringLine(msg);
    record->string = info.substr(0, MAX_STATUS);
    // Prints the whole info string, even where the record keeps only its first 8191 characters.
    if (record->print)
        ShowSettings(info);
    Append(*record, "\\");
    if (record->print) {
        Show("\nPlayers:");
        Show("num: score: ping: name:");
    }
    // The first empty line ends the players. Their numbers are positions in the answer, from 0.
    for (int player = 0;; player++) {
        const std::string line = MSG_ReadStringLine(msg);
        if (line.empty())
            break;
        Append(*record, "\\" + line);
        if (record->print)
            ShowPlayer(player, line);
    }
    Append(*record, "\\");
    record->time = Sys::Milliseconds();
    record->address = from;
    record->pending = false;
    // A printed answer has done its work and frees the record. One that was not printed stays
    // until its text is taken.
    if (record->print)
        record->retrieved = true;
}

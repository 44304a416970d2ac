// Client slots: their userinfo, and how they are dropped.

#include "engine/server/clients.h"
#include "common/command_args.h"
#include "common/errors.h"
#include "common/info_string.h"
#include "common/text.h"
#include "engine/server/cvars.h"
#include "engine/server/downloads.h"
#include "engine/server/game_data.h"
#include "engine/server/game_vm.h"
#include "engine/server/masters.h"
#include "engine/server/reliable_commands.h"
#include "engine/server/server.h"
#include "engine/server/state.h"

namespace {

constexpr size_t MAX_NAME = 127;
constexpr size_t MAX_USERINFO = MAX_INFO_STRING - 1;

} // namespace

// Works by pointer distance, so the reference must be to an element of svs.clients itself, not to
// a copy.
int SV_SlotOf(const client_t& client) {
    return static_cast<int>(&client - svs.clients.data());
}

void SV_ClientEnterWorld(client_t& client) {
    netLog.Debug("Going from CS_PRIMED to CS_ACTIVE for %s", client.name);
    client.state = CS_ACTIVE;
    SV_BeginInWorld(client);
}

void SV_BeginInWorld(client_t& client) {
    const int n = SV_SlotOf(client);
    // The first four bytes of the entity hold its number, which is the slot's. They are written
    // before sgame hears of the client below.
    GameData::Write<int32_t>(gameData.Entity(n), 0, n);
    client.hasEntity = true;
    client.deltaFrom = -1;
    client.nextSnapshotAt = svs.time;
    gvm.GameClientBegin(n);
}

void SV_SetUserinfo(int clientNum, std::string_view userinfo) {
    if (clientNum < 0 || static_cast<size_t>(clientNum) >= svs.clients.size())
        Sys::Drop("SV_SetUserinfo: bad index %i", clientNum);
    client_t& client = svs.clients[clientNum];
    client.userinfo = userinfo.substr(0, MAX_USERINFO);
    client.name = Info_ValueForKey(client.userinfo, "name").substr(0, MAX_NAME);
}

void SV_DropClient(client_t& client, std::string_view reason) {
    if (client.state == CS_ZOMBIE)
        return;
    // Has to be read before the state changes. An active bot's slot is free again at once and
    // without messages; other clients stay zombies.
    const bool activeBot = client.netchan.remoteAddress.type == NETADR_BOT && client.state == CS_ACTIVE;
    netLog.Debug("Going to CS_ZOMBIE for %s", client.name);
    // Set before the game is told, so that a second drop of this client from within
    // GameClientDisconnect returns at the top.
    client.state = CS_ZOMBIE;
    gvm.GameClientDisconnect(SV_SlotOf(client));
    if (activeBot) {
        client.state = CS_FREE;
        client.name.clear();
    } else {
        SV_SendServerCommand(
            nullptr, Str::Format("print %s\"^* \"%s\"\n\"", Cmd_QuoteString(client.name), Cmd_QuoteString(reason)));
        SV_SendServerCommand(&client, Str::Format("disconnect %s\n", Cmd_QuoteString(reason)));
    }
    // This empties the name too, so it has to follow the messages that quote it.
    SV_SetUserinfo(SV_SlotOf(client), "");
    client.sendQueue.clear();
    SV_CloseDownload(client);
    // Masters hear at once of a server that has become empty.
    if (std::ranges::none_of(svs.clients, [](const client_t& c) { return c.state > CS_ZOMBIE; }))
        SV_ResetHeartbeats();
}

void SV_UserinfoChanged(client_t& client) {
    client.name = Info_ValueForKey(client.userinfo, "name").substr(0, MAX_NAME);

    // The forced LAN rate wins over the client's own. Otherwise a rate of 500 becomes 1000, one of
    // 200000 becomes 90000, and a missing one 5000.
    const std::string rate = Info_ValueForKey(client.userinfo, "rate");
    if (Sys_IsLANAddress(client.netchan.remoteAddress) && server_private.Get() == ServerPrivate::LAN_ONLY &&
        sv_lanForceRate->intValue == 1)
        client.rate = 99999;
    else if (!rate.empty())
        client.rate = std::clamp(Str::Atoi(rate), 1000, 90000);
    else
        client.rate = 5000;

    const std::string snaps = Info_ValueForKey(client.userinfo, "snaps");
    // Snaps of 20 gives 50 ms. At a frame rate of 40, snaps of 100 is cut to 40 and gives 25 ms.
    // The lower bound of 1 keeps the divisor from being zero.
    client.snapshotInterval = snaps.empty() ? 50 : 1000 / std::clamp(Str::Atoi(snaps), 1, SV_FrameRate());

    std::optional<std::string> text =
        SV_UserinfoWithAddress(client.userinfo, NET_AdrToString(client.netchan.remoteAddress));
    // The drop empties the userinfo, so the assignment below must not run after it.
    if (!text)
        return SV_DropClient(client, "userinfo string length exceeded");
    client.userinfo = *std::move(text);
}

std::optional<std::string> SV_UserinfoWithAddress(std::string_view userinfo, std::string_view address) {
    // Whole pairs only: a key without a value at the end would take the address for its value.
    std::string text = Info_WholePairs(userinfo);
    if (text.size() > MAX_USERINFO)
        return std::nullopt;
    Info_SetValueForKey(text, "ip", "");
    Info_SetValueForKey(text, "pubkey", "");
    // The key and its backslashes take 4 bytes, so an address of 15 characters leaves 1004 for the
    // other pairs. The client's own "ip" and "pubkey" are gone by now and do not count.
    if (text.size() + std::string_view("\\ip\\").size() + address.size() > MAX_USERINFO)
        return std::nullopt;
    Info_SetValueForKey(text, "ip", address);
    return text;
}

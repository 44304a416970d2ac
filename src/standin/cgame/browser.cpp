#include "standin/cgame/browser.h"

#include <set>

#include "abi/client_state.h"
#include "common/errors.h"
#include "common/format.h"
#include "common/info_string.h"
#include "standin/cgame/engine.h"

namespace CGame::Browser {
namespace {

/// Rows for servers; more would not fit under the menu's title.
constexpr int ROOM = 10;
constexpr int INFO_SIZE = 1024;
/// The network protocol of the servers that can be joined.
constexpr int PROTOCOL = 86;

std::vector<Server> servers;
/// Addresses already logged, so that each is logged once.
std::set<std::string> announced;

/// The first entries of a source are pinged; the rest are left alone.
void Show(serverSource_t source, int count) {
    Call<CG_LAN_MARK_SERVER_VISIBLE>(source, -1, false);
    for (int n = 0; n < std::min(count, ROOM); n++)
        Call<CG_LAN_MARK_SERVER_VISIBLE>(source, n, true);
    Call<CG_LAN_UPDATE_VISIBLE_PINGS>(source);
}

void Read(serverSource_t source, int count) {
    for (int n = 0; n < std::min(count, ROOM) && servers.size() < ROOM; n++) {
        const int ping = Call<CG_LAN_GET_SERVER_PING>(source, n);
        const std::string info = Call<CG_LAN_GET_SERVER_INFO>(source, n, INFO_SIZE);
        const std::string host = Info_ValueForKey(info, "hostname");
        if (ping <= 0 || host.empty())
            continue;
        Server server{Str::Format("%-22s %-10s %2s/%-2s %4dms", host, Info_ValueForKey(info, "mapname"),
                                  Info_ValueForKey(info, "clients"), Info_ValueForKey(info, "sv_maxclients"), ping),
                      Info_ValueForKey(info, "addr")};
        if (announced.insert(server.address).second)
            Sys::Notice(Str::Format("Found server %s: %s", server.address, host));
        servers.push_back(std::move(server));
    }
}

} // namespace

void Refresh() {
    servers.clear();
    announced.clear();
    for (serverSource_t source : {AS_LOCAL, AS_GLOBAL})
        Call<CG_LAN_RESET_PINGS>(source);
    Execute("localservers");
    Execute(Str::Format("globalservers * %d", PROTOCOL));
}

void Update() {
    servers.clear();
    for (serverSource_t source : {AS_LOCAL, AS_GLOBAL}) {
        const int count = Call<CG_LAN_GET_SERVER_COUNT>(source);
        Show(source, count);
        Read(source, count);
    }
}

const std::vector<Server>& Servers() {
    return servers;
}

} // namespace CGame::Browser

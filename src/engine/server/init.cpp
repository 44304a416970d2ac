// Starting a map, and stopping the server.

#include <cstdlib>
#include <cstring>

#include "common/command_args.h"
#include "engine/core/clock.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_command.h"
#include "engine/core/legacy_cvar.h"
#include "engine/filesystem/pak_load.h"
#include "engine/filesystem/pak_sets.h"
#include "engine/network/config.h"
#include "engine/network/resolver.h"
#include "engine/server/challenges.h"
#include "engine/server/clients.h"
#include "engine/server/collision/collision_map.h"
#include "engine/server/cvars.h"
#include "engine/server/game_data.h"
#include "engine/server/game_vm.h"
#include "engine/server/level.h"
#include "engine/server/limiter.h"
#include "engine/server/masters.h"
#include "engine/server/messages.h"
#include "engine/server/reliable_commands.h"
#include "engine/server/server.h"
#include "engine/server/state.h"

// `svs` lasts across map changes until `SV_Shutdown` replaces it, while `sv` is replaced for every
// level by `ClearLevel`.
serverStatic_t svs;
serverLevel_t sv;
SV_Hooks svHooks;

namespace {

// Sizes the ring that all clients share: 20 slots give 40960 entries.
constexpr size_t SNAPSHOT_ENTITIES_PER_CLIENT = 2048;

/// The milliseconds of each of the settling frames at a map start.
constexpr int SETTLING_FRAME = 100;

/// Keeps `sv_maxclients` in `minimum`..MAX_CLIENTS.
void BoundMaxClients(int minimum) {
    sv_maxclients = Cvar_Get("sv_maxclients", "20", Cvar::NONE);
    if (sv_maxclients->intValue < minimum)
        Cvar_Set("sv_maxclients", std::to_string(minimum));
    else if (sv_maxclients->intValue > MAX_CLIENTS)
        Cvar_Set("sv_maxclients", std::to_string(MAX_CLIENTS));
    // The cvar is latched: what was set becomes its value at the next registration.
    sv_maxclients = Cvar_Get("sv_maxclients", "20", Cvar::NONE);
    // Marks the current value as dealt with, so `SV_SpawnServer` calls `ChangeMaxClients` only
    // after another change.
    sv_maxclients->modified = false;
}

/// Resizes the slot array to a changed `sv_maxclients`, keeping every connected slot where it is.
void ChangeMaxClients() {
    // One more than the highest connected slot, as slots are not renumbered: with slots 0 and 5
    // connected it is 6, and `sv_maxclients` cannot go below that. It is 1 when nobody is
    // connected.
    int count = 1;
    for (int n = 0; n < static_cast<int>(svs.clients.size()); n++) {
        if (svs.clients[n].state >= CS_CONNECTED)
            count = n + 1;
    }
    const int old = static_cast<int>(svs.clients.size());
    BoundMaxClients(count);
    if (sv_maxclients->intValue == old)
        return;
    std::vector<client_t> clients(sv_maxclients->intValue);
    // The new array has at least `count` slots, because `BoundMaxClients` was given that as its
    // minimum. Slots that are not connected start out blank.
    for (int n = 0; n < count; n++) {
        if (svs.clients[n].state >= CS_CONNECTED)
            clients[n] = std::move(svs.clients[n]);
    }
    svs.clients = std::move(clients);
    // The old entries are lost here, which fits the map start that follows: `SV_SpawnServer` sets
    // the ring's counter back to 0.
    svs.snapshotEntityRing.assign(svs.clients.size() * SNAPSHOT_ENTITIES_PER_CLIENT, entityState_t{});
}

void Startup() {
    // A second start would throw away the connected slots. `SV_Shutdown` clears the flag by
    // replacing `svs`.
    if (svs.initialized)
        Sys::Error("SV_Startup: svs.initialized");
    BoundMaxClients(1);
    svs.clients = std::vector<client_t>(sv_maxclients->intValue);
    svs.snapshotEntityRing.assign(svs.clients.size() * SNAPSHOT_ENTITIES_PER_CLIENT, entityState_t{});
    svs.initialized = true;
    // `SV_Running` reads this cvar, so it is set only once the slots and the ring exist.
    Cvar_Set("sv_running", "1");
    NET_Config(true);
    NET_JoinMulticast6();
}

/// Has the game take back the clients of the previous level.
void ReconnectClients() {
    for (int n = 0; n < static_cast<int>(svs.clients.size()); n++) {
        client_t& client = svs.clients[n];
        if (client.state < CS_CONNECTED)
            continue;
        const bool isBot = client.state == CS_ACTIVE && client.netchan.remoteAddress.type == NETADR_BOT;
        if (const auto reason = gvm.GameClientConnect(n, false, isBot)) {
            // A refused client is dropped with the module's reason, and the steps below must not
            // give it a new state.
            SV_DropClient(client, *reason);
            continue;
        }
        if (!isBot) {
            // A human falls back to connected and has to enter the new level again. A bot has no
            // client program to do that, so it is put into the world right away.
            client.state = CS_CONNECTED;
            continue;
        }
        SV_BeginInWorld(client);
    }
}

/// The entities linked after the settling frames are what a client's first sight of each is coded against.
void CreateBaselines() {
    // Entity 0 gets no baseline from here, and neither does an entity that is not linked. Their
    // entries stay blank.
    for (int n = 1; n < gameData.EntityCount(); n++) {
        const auto entity = gameData.Entity(n);
        if (!GameData::Read<uint8_t>(entity, offsetof(sharedEntity_t, placement.linked)))
            continue;
        // The number is written into the module's record first, so the copy below carries it. The
        // copy relies on the record beginning with its entityState_t.
        GameData::Write<int32_t>(entity, 0, n);
        std::memcpy(&sv.baselines[n], entity.data(), sizeof(entityState_t));
    }
}

void PublishPaks() {
    // Both info strings are set whether or not a cvar changed, since the new level starts with
    // empty config strings. Clearing the flags keeps `PublishChangedInfo` from building them again
    // in the next frame.
    Cvar::SetValueForce("sv_paks", FS_LoadedPaks());
    cvar_modifiedFlags &= ~Cvar::SYSTEM_INFO;
    SV_SetConfigstring(CS_SYSTEMINFO, Cvar_InfoString(Cvar::SYSTEM_INFO, true));
    SV_SetConfigstring(CS_SERVERINFO, Cvar_InfoString(Cvar::SERVER_INFO, false));
    cvar_modifiedFlags &= ~Cvar::SERVER_INFO;
}

/// The game's data belongs to the level too.
void ClearLevel() {
    sv = serverLevel_t();
    gameData.Clear();
}

} // namespace

LocalClientHooks localClientHooks;

void SV_SettlingFrame() {
    // The module runs before the clocks advance, so the first settling frame has the same level
    // time as `GameInit`. `SV_Frame` does it the other way round.
    gvm.GameRunFrame(sv.time);
    svs.time += SETTLING_FRAME;
    sv.time += SETTLING_FRAME;
}

void SV_RewindEntityText() {
    // Needs the map to be loaded, and must come before `GameInit`, so that the module reads the
    // entity text from its start.
    sv.entityTextCursor = TextCursor(cm.entityString);
}

bool SV_Running() {
    // The pointer is null until the cvar has been registered, which counts as not running.
    return com_sv_running && com_sv_running->intValue;
}

void SV_SetConfigstring(int index, std::string_view value) {
    if (static_cast<unsigned>(index) >= MAX_CONFIGSTRINGS)
        Sys::Drop("SV_SetConfigstring: bad index %i", index);
    // An unchanged value is not marked, so setting the same string again costs no update.
    if (sv.configStrings[index] == value)
        return;
    sv.configStrings[index] = value;
    sv.configStringChanged[index] = true;
}

void SV_SpawnServer(const std::string& pakName, const std::string& mapName) {
    // The old module is stopped while its map and level data still exist, because both are cleared
    // further down.
    if (gvm.IsActive())
        gvm.GameShutdown(false);
    Log::Notice("----- %s -----", "Server Initialization");
    Log::Notice("Map: %s", mapName);
    localClientHooks.mapLoading();

    CM_ClearMap();
    ClearLevel();
    // A running server keeps its slots, and with them the connected clients. Only a changed
    // `sv_maxclients` rebuilds the array.
    if (SV_Running()) {
        if (sv_maxclients->modified)
            ChangeMaxClients();
    } else {
        Startup();
    }
    svs.nextSnapshotEntities = 0;
    // The bit flips at every map start, so snapshots from before and after the change differ in
    // it.
    svs.snapFlagToggle ^= 4;
    srand(Sys::Milliseconds());

    // The paks are replaced before `CM_LoadMap`, which has to find the map in them.
    FS::PakPath::ClearPaks();
    FS_LoadBasePak();
    if (!FS_LoadPak(pakName))
        Sys::Drop("Could not load map pak '%s'\n", pakName);
    CM_LoadMap(mapName);
    Cvar_Set("mapname", mapName);
    Cvar::SetValueForce("pakname", pakName);

    sv.serverId = sv.restartBaseId = com_frameTime;
    Cvar_Set("sv_serverid", std::to_string(sv.serverId));
    sv.state = SS_LOADING;

    gvm.Start();
    SV_RewindEntityText();
    // The entities of the old module are gone, so no slot has one until its client enters the new
    // level.
    for (client_t& client : svs.clients)
        client.hasEntity = false;
    gvm.GameInit(sv.time, Sys::Milliseconds());
    sv.baselines.assign(MAX_GENTITIES, entityState_t{});
    sv.lastSnapshot.assign(MAX_GENTITIES, 0);
    // These frames let the entities come to rest and link themselves. `CreateBaselines` would
    // otherwise skip them or store a state that soon changes.
    for (int frame = 0; frame < SV_SETTLING_FRAMES; frame++)
        SV_SettlingFrame();
    CreateBaselines();
    ReconnectClients();
    // Gives the game one more frame with the returning clients in place before the level opens.
    SV_SettlingFrame();

    PublishPaks();
    sv.state = SS_GAME;
    SV_ResetHeartbeats();
    SV_UpdateConfigStrings();
    SV_AddLevelCommands();
    Log::Notice("-----------------------------------");
}

namespace {

/// Tells the clients and the game that the server stops. Bad game data that caused a drop would raise it again while
/// the final messages are built, so a drop here ends only the messages.
void AnnounceShutdown(std::string_view reason) {
    Log::Notice("----- %s -----", "Server Shutdown");
    try {
        if (!svs.clients.empty())
            SV_FinalCommand(Str::Format("print %s", Cmd_QuoteString(reason)), true);
    } catch (const Sys::DropErr& drop) {
        Log::Notice("Error while telling the clients that the server stops: %s", drop.message);
    }
    // Stands outside the handler above, so the module is stopped even when the final messages
    // failed.
    if (gvm.IsActive())
        gvm.GameShutdown(false);
    SV_ResetHeartbeats();
    SV_MasterHeartbeat(HEARTBEAT_DEAD);
}

} // namespace

// Gives the notices and stops the module, but leaves the slots, the map and the network settings
// as they are. `SV_Shutdown` also takes those down.
void SV_FastShutdown(std::string_view reason) {
    if (SV_Running())
        AnnounceShutdown(reason);
}

void SV_Shutdown(std::string_view reason) {
    // Makes a second call do nothing, because the first one sets `sv_running` to 0.
    if (!SV_Running())
        return;
    // Has to come first: the final messages need the client slots, and the module needs the level,
    // both of which are cleared below.
    AnnounceShutdown(reason);
    NET_LeaveMulticast6();
    SV_RemoveLevelCommands();
    ClearLevel();
    CM_ClearMap();
    // Frees the slots and resets `initialized`, without which the next `Startup` would stop with
    // an error.
    svs = serverStatic_t();
    queryLimiter = QueryLimiter();
    ChallengeManager::Clear();
    Cvar_Set("sv_running", "0");
    NET_Config(true);
    SV_ResolveMasterServers(0);
    Net::StopDNSResolver();
    Log::Notice("---------------------------");
}

#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "abi/entity_state.h"
#include "abi/game_limits.h"
#include "abi/player_state.h"
#include "abi/snapshot.h"
#include "abi/user_command.h"
#include "common/command_args.h"
#include "common/tokenizer.h"
#include "engine/core/log.h"
#include "engine/filesystem/file.h"
#include "engine/network/netchan.h"
#include "engine/network/protocol.h"
#include "engine/server/snapshot_ring.h"

// The server's records: what outlives maps (`svs`), the current map (`sv`) and the client slots. Main thread only.

enum clientState_t : int32_t { CS_FREE, CS_ZOMBIE, CS_CONNECTED, CS_PRIMED, CS_ACTIVE };

/// A snapshot that was sent to a client: what it held, and when it went out and was acknowledged.
struct clientSnapshot_t {
    std::array<uint8_t, MAX_MAP_AREA_BYTES> areaBits{};
    int areaBytes = 0;
    OpaquePlayerState playerState{};
    int entityCount = 0;
    /// Where its entities begin in the server's ring.
    int firstEntity = 0;
    int sentTime = 0;
    int ackedTime = 0;
    int messageSize = 0;
};

inline constexpr int PACKET_BACKUP = 32;

/// An in-band pak download, and what the client was told about downloads over HTTP.
struct clientDownload_t {
    static constexpr int WINDOW = 8;
    static constexpr int BLOCK_SIZE = 2048;

    /// The pak file name that the client asked for; empty when no download is pending.
    std::string downloadRequest;
    FS::File downloadFile;
    int downloadLength = 0;
    int downloadBytesRead = 0;
    /// blockToAck <= blockToSend <= blockToRead <= blockToAck + WINDOW; block n lives in entry n mod WINDOW.
    int blockToAck = 0;
    int blockToRead = 0;
    int blockToSend = 0;
    std::array<std::vector<uint8_t>, WINDOW> blockBuffers;
    /// 0 marks the block that ends the file.
    std::array<int, WINDOW> blockLengths{};
    bool endQueued = false;
    int lastBlockTime = 0;
    std::string redirectURL;
    bool wwwRedirected = false;
    /// The client confirmed the HTTP download; nothing goes in-band meanwhile.
    bool wwwAcknowledged = false;
    /// The last HTTP download failed: the next request goes to the fallback site, or in-band.
    bool wwwFallback = false;
    /// The paks that the fallback site failed once already; they go in-band.
    std::vector<std::string> fallbackTried;
    /// Bit 0: the redirect notice is still to be logged; bit 1: the "beginning" notice.
    int downloadNotices = 0;
};

/// One client slot.
struct client_t {
    clientState_t state = CS_FREE;
    std::string userinfo;
    /// The player name taken from the userinfo.
    std::string name;
    /// The public key text of its connect request, at most 512 characters.
    std::string publicKey;
    /// The challenge with which the slot was taken, so that a connect whose answer was lost can be repeated.
    std::string challenge;
    /// Reliable commands: number s is in entry s mod 256.
    std::array<std::string, MAX_RELIABLE_COMMANDS> commandRing;
    int commandSequence = 0;
    int commandAcknowledged = 0;
    int commandSent = 0;
    usercmd_t lastMove{};
    /// The number of the last client command executed, and its text.
    int lastClientCommand = 0;
    std::string lastClientCommandText;
    /// The last server message that the client acknowledged.
    int messageAcknowledged = 0;
    /// svs.time before which flood-protected commands are refused.
    int commandFloodTime = 0;
    /// Set once the client has entered the world; its entity has the slot's number.
    bool hasEntity = false;
    /// The message number whose snapshot the next one is coded against, -1 for none.
    int deltaFrom = -1;
    /// svs.time of the last valid packet and of the last accepted connect.
    int lastReceiveTime = 0;
    int lastConnectTime = 0;
    int nextSnapshotAt = 0;
    /// The outgoing sequence of the last game state sent, -1 for none.
    int gamestateMessage = -1;
    /// svs.time of the first packet that showed the last game state lost, -1 while none has.
    int gamestateLostSince = -1;
    /// Consecutive frames in which the client was found timed out.
    int lateChecks = 0;
    int ping = 999;
    int rate = 0;
    /// Minimum milliseconds between snapshots.
    int snapshotInterval = 50;
    /// The last snapshot's spacing came from the rate rather than from the interval.
    bool rateLimited = false;
    std::array<clientSnapshot_t, PACKET_BACKUP> snapshots{};
    netchan_t netchan;
    /// Messages that wait while a fragmented one is still going out.
    std::deque<Bytes> sendQueue;
    clientDownload_t download;
};

/// The bytes of the last 20 frames that sent anything, for "sv_showAverageBPS".
struct Bandwidth {
    std::array<int, 20> sent{}, raw{};
    int peakSent = 0, peakRaw = 0, steps = 0;
    float ratioSum = 0;
    int ratioCount = 0;
};

/// What outlives a map.
struct serverStatic_t {
    bool initialized = false;
    /// Milliseconds; only grows, also across maps.
    int time = 0;
    /// 0 or 4, flipped at every map start so that clients notice it.
    int snapFlagToggle = 0;
    std::vector<client_t> clients;
    /// In percent of the frame time; -1 until measured.
    int serverLoad = -1;
    /// Mean frame milliseconds of the last six periods of 600 frames, and the sums of the current period.
    std::array<int, 6> loadSamples{};
    int loadSampleIndex = 0, loadFrameTime = 0, loadFrameCount = 0;
    /// Seconds inside and between server frames over a period of 100 frames, and those of the last whole period.
    double busySeconds = 0, idleSeconds = 0, latchedBusySeconds = 0, latchedIdleSeconds = 0;
    int statFrames = 0;
    /// The clock at the end of the previous frame.
    int lastFrameEnd = 0;

    /// The entity states of the snapshots sent, 2048 per slot, shared by all; entry = count mod size.
    SnapshotRing snapshotEntities;
    int nextSnapshotEntities = 0;
};

enum serverState_t : int32_t { SS_DEAD, SS_LOADING, SS_GAME };

/// The current map.
struct serverLevel_t {
    serverState_t state = SS_DEAD;
    /// The `com_frameTime` at which the level was started or restarted.
    int serverId = 0;
    int restartBaseId = 0;
    /// Milliseconds not yet taken by game frames.
    int residualTime = 0;
    std::array<std::string, MAX_CONFIGSTRINGS> configStrings;
    std::array<bool, MAX_CONFIGSTRINGS> configStringChanged{};
    /// What a first sighting of each entity is coded against; a number of 0 marks none.
    std::vector<entityState_t> baselines;
    /// Config string changes are sent during a restart too.
    bool restarting = false;
    /// The number of snapshots built, and per entity the number of the last that held it.
    int snapshotCount = 0;
    std::vector<int> lastSnapshot;
    /// Where the sgame reads the map's entity text next.
    TextCursor entityTextCursor;
    /// Level time in milliseconds, 0 at the start of each map.
    int time = 0;
    /// The bytes of this frame's messages, as sent and as they would be without compression.
    int frameSentBytes = 0, frameRawBytes = 0;
    Bandwidth bandwidth;
};

/// What the server hands on to the rest of the engine. Set by the application.
struct SV_Hooks {
    /// The game's drawing of its bots' plans, which replaces the last one.
    void (*botDebugDraw)(Bytes commands) = [](Bytes) {};
};

extern SV_Hooks svHooks;

extern serverStatic_t svs;
extern serverLevel_t sv;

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
extern Cvar::Range<Cvar::Cvar<int>> server_private;
extern Cvar::Range<Cvar::Cvar<int>> sv_privateClients;

/// Registers the legacy cvars of the server. Called once at start-up.
void SV_Init();

/// What a map start needs of the client in this process. Set by the application.
struct LocalClientHooks {
    /// Readies it for the new map, and points it at this server.
    void (*mapLoading)() = [] {};
};

extern LocalClientHooks localClientHooks;

/// Starts the map `mapName` from the pak `pakName`. Drops on failure.
void SV_SpawnServer(const std::string& pakName, const std::string& mapName);

/// Stops the server if it runs; `reason` is shown to the clients. Never drops.
void SV_Shutdown(std::string_view reason);

/// The shutdown at a quick exit: it tells the clients and the game, and frees nothing.
void SV_FastShutdown(std::string_view reason);

/// Waits at most `msec` milliseconds for a packet on the server's sockets, and says whether one came. Returns false at
/// once when none is open.
bool SV_WaitForPacket(int msec);

/// Runs the game frames that `msec` more milliseconds call for.
void SV_Frame(int msec);

/// Whether a server runs.
bool SV_Running();

/// Handles one packet that arrived for the server.
void SV_PacketEvent(const netadr_t& from, msg_t& msg);

/// Replies to a packet that is not part of a connection. `msg` holds the whole packet, and may be expanded in place.
void SV_ConnectionlessPacket(const netadr_t& from, msg_t& msg);

/// Stores a config string, marking it changed when it differs. Drops for an index out of range.
void SV_SetConfigstring(int index, std::string_view value);

/// Makes a slot a zombie and tells the game, unless it already is one.
void SV_DropClient(client_t& client, std::string_view reason);

/// The number of a record of `svs.clients`.
int SV_SlotOf(const client_t& client);

/// Makes a primed client active, gives it its entity, and tells sgame that it has begun.
void SV_ClientEnterWorld(client_t& client);

/// Gives an active client its entity, owes it a full snapshot at once, and tells sgame that it has begun.
void SV_BeginInWorld(client_t& client);

/// Queues a reliable command for one client, or for all that have the game state. A text of 1023 characters or more is
/// refused with a warning.
void SV_SendServerCommand(client_t* client, std::string_view text);

/// Fills in the argument markers ($1$, $2t$, ...) of a "print_tr" line, or with `plural` a "print_tr_p" line, from
/// its further arguments. The result has at most 1023 characters.
std::string SV_TranslateText(const Cmd::Args& args, bool plural);

/// Writes a "print_tr" or "print_tr_p" line to the server's log with its markers filled in.
void SV_PrintTranslatedText(std::string_view text, bool broadcast, bool plural);

/// Sends `command`, and "disconnect" with `disconnect`, to every connected remote client, forcing messages out.
void SV_FinalCommand(std::string_view command, bool disconnect);

/// The commands that exist while a map runs.
void SV_AddLevelCommands();
void SV_RemoveLevelCommands();

/// The frames with which a level settles in, of 100 ms each.
inline constexpr int SV_SETTLING_FRAMES = 6;
void SV_SettlingFrame();

/// Points the game's reading of the entity text back at its start.
void SV_RewindEntityText();

/// Reads the name, rate and snapshot interval from the userinfo, and sets its "ip".
void SV_UserinfoChanged(client_t& client);

/// Stores at most 1023 bytes of userinfo, and its "name" as the slot's name.
void SV_SetUserinfo(int clientNum, std::string_view userinfo);

/// The bytes per second that a client may be sent, within `sv_maxRate`.
int SV_RateOf(const client_t& client);

/// Whether a pak download is pending for the slot.
bool SV_Downloading(const client_t& client);

/// Appends the slot's download records to a message that holds all else it carries.
void SV_WriteDownloadToClient(client_t& client, msg_t& msg);

/// Ends the slot's download: the file and the window go, the HTTP flags and the block numbers stay.
void SV_CloseDownload(client_t& client);

/// The client commands of a download: "download", "nextdl", "stopdl", "donedl" and "wwwdl".
void SV_BeginDownload_f(client_t& client, const Cmd::Args& args);
void SV_NextDownload_f(client_t& client, const Cmd::Args& args);
void SV_StopDownload_f(client_t& client, const Cmd::Args& args);
void SV_DoneDownload_f(client_t& client, const Cmd::Args& args);
void SV_WWWDownload_f(client_t& client, const Cmd::Args& args);

/// The configured frame rate, 1 to 1000.
int SV_FrameRate();

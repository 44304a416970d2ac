#pragma once

#include "abi/game_data.h"
#include "abi/ipc/shared_memory.h"
#include "abi/netcode_message.h"
#include "abi/user_command.h"
#include "common/real_time.h"

// The conversation between the server and sgame, beyond what both modules have in common.
//
// Every start or restart of a map starts the module afresh. It gets GameStaticInitMsg, GameInitMsg and
// GameGetNetcodeTablesMsg, then six frames to settle in, GameClientConnectMsg for each client that stays from before,
// and one more frame. The entities that are linked after the sixth frame of a start are the baselines, against which a
// client's first sight of each is coded.
namespace VM {

template <int Minor>
using SGameId = IPC::Id<MAJOR_GAME, Minor>;

// From the engine. Times are in milliseconds; the level's time is 0 when a map starts and runs on across a restart.

/// (the engine's clock)
using GameStaticInitMsg = IPC::SyncMessage<SGameId<0>, IPC::Args<int32_t>>;
/// (level time, random seed, cheats are allowed, the engine has a client too). The game locates its data now.
using GameInitMsg = IPC::SyncMessage<SGameId<1>, IPC::Args<int32_t, int32_t, bool, bool>>;
/// (the same map is about to restart)
using GameShutdownMsg = IPC::SyncMessage<SGameId<2>, IPC::Args<bool>>;
/// (client, it is new and not from the level before, 1 for a bot) -> (denied, why). Its user info can be read.
using GameClientConnectMsg =
    IPC::SyncMessage<SGameId<3>, IPC::Args<int32_t, bool, int32_t>, IPC::Reply<bool, std::string>>;
/// (client). It enters the world, and is sent snapshots from now on: its player state must hold its number.
using GameClientBeginMsg = IPC::SyncMessage<SGameId<4>, IPC::Args<int32_t>>;
/// (client)
using GameClientUserinfoChangedMsg = IPC::SyncMessage<SGameId<5>, IPC::Args<int32_t>>;
/// (client). It can also arrive during DropClientMsg and SendServerCommandMsg.
using GameClientDisconnectMsg = IPC::SyncMessage<SGameId<6>, IPC::Args<int32_t>>;
/// (client, command line): one that the engine does not know. The client need not have entered the world.
using GameClientCommandMsg = IPC::SyncMessage<SGameId<7>, IPC::Args<int32_t, std::string>>;
/// (client). It has a new user command, which GetUsercmdMsg fetches. Never sent for a bot.
using GameClientThinkMsg = IPC::SyncMessage<SGameId<8>, IPC::Args<int32_t>>;
/// (level time)
using GameRunFrameMsg = IPC::SyncMessage<SGameId<9>, IPC::Args<int32_t>>;
/// () -> (the fields of its player state, the state's size): the message that both modules answer alike.
using GameGetNetcodeTablesMsg = GetNetcodeTablesMsg;

// From sgame. A client is a slot below "sv_maxclients". A number out of range ends the game unless the call says
// otherwise, and so does a buffer size below 1. A text is cut to one byte less than the buffer size.

/// (region, entities in use, size of an entity record, size of a player record): see game_data.h. The entity size is a
/// multiple of 4. Only the entities below the count are ever sent, and never ENTITYNUM_NONE.
using LocateGameDataShmMsg = IPC::Message<SGameId<0>, IPC::Args<IPC::SharedMemory, int32_t, int32_t, int32_t>>;
/// The same for the region that the engine already holds, as when the count has grown.
using LocateGameDataMsg = IPC::Message<SGameId<1>, IPC::Args<int32_t, int32_t, int32_t>>;
/// (entity, open): connects or parts the entity's two areas. Openings are counted, and outlast a restart of the map.
using AdjustAreaPortalStateMsg = IPC::Message<SGameId<2>, IPC::Args<int32_t, bool>>;
/// (client, reason). A number out of range is ignored.
using DropClientMsg = IPC::SyncMessage<SGameId<3>, IPC::Args<int32_t, std::string>>;

/// In place of a client: everyone who has the game state; and the server's log, for a "print_tr" command.
inline constexpr int32_t TO_ALL_CLIENTS = -1;
inline constexpr int32_t TO_SERVER_LOG = -2;

/// (client, command line of at most 1022 bytes): arrives once and in order. Any other number is ignored.
using SendServerCommandMsg = IPC::SyncMessage<SGameId<4>, IPC::Args<int32_t, std::string>>;
/// (index, text)
using SetConfigStringMsg = IPC::Message<SGameId<5>, IPC::Args<int32_t, std::string>>;
/// (index, buffer size) -> text
using GetConfigStringMsg = IPC::SyncMessage<SGameId<6>, IPC::Args<int32_t, int32_t>, IPC::Reply<std::string>>;
using IgnoredGameMsg = IPC::Message<SGameId<7>>;
/// (client, info string). Its key "name" becomes the slot's name.
using SetUserinfoMsg = IPC::Message<SGameId<8>, IPC::Args<int32_t, std::string>>;
/// (client, buffer size) -> info string. The key "ip" is the engine's, and can be trusted.
using GetUserinfoMsg = IPC::SyncMessage<SGameId<9>, IPC::Args<int32_t, int32_t>, IPC::Reply<std::string>>;
/// (buffer size) -> the info string of the server-info cvars, such as "mapname" and "sv_maxclients"
using GetServerinfoMsg = IPC::SyncMessage<SGameId<10>, IPC::Args<int32_t>, IPC::Reply<std::string>>;
/// (client) -> its latest user command
using GetUsercmdMsg = IPC::SyncMessage<SGameId<11>, IPC::Args<int32_t>, IPC::Reply<usercmd_t>>;
/// () -> (there was one, the next token of the map's entity text)
using GetEntityTokenMsg = IPC::SyncMessage<SGameId<12>, IPC::Args<>, IPC::Reply<bool, std::string>>;
/// (public key) -> (1 on success, a random number, the same encrypted), all in hexadecimal. The game keeps the first
/// and sends the second to the client, which can give the first back only if it owns the key.
using RSAChallengeMsg =
    IPC::SyncMessage<SGameId<13>, IPC::Args<std::string>, IPC::Reply<int32_t, std::string, std::string>>;
/// (how many of the bytes count, bytes, buffer size) -> the digest in upper-case hexadecimal
using MD5BufferMsg = IPC::SyncMessage<SGameId<14>, IPC::Args<int32_t, Bytes, int32_t>, IPC::Reply<std::string>>;
/// (client, buffer size) -> the public key that it claimed on connecting, of at most 512 characters
using GetPlayerPubkeyMsg = IPC::SyncMessage<SGameId<15>, IPC::Args<int32_t, int32_t>, IPC::Reply<std::string>>;
/// (buffer size, format as for strftime, time) -> text, which is empty if it does not fit
using GetTimeStringMsg =
    IPC::SyncMessage<SGameId<16>, IPC::Args<int32_t, std::string, gtime_t>, IPC::Reply<std::string>>;
/// () -> a slot that is now an active bot's, or -1. The game connects and begins it by itself.
using BotAllocateClientMsg = IPC::SyncMessage<SGameId<17>, IPC::Args<>, IPC::Reply<int32_t>>;
/// (client): frees the slot with no GameClientDisconnectMsg.
using BotFreeClientMsg = IPC::Message<SGameId<18>, IPC::Args<int32_t>>;
/// (client, unused) -> (1 if there was one, an empty text): discards the bot's oldest server command. A bot that lets
/// more than 256 pile up is dropped, and each restart of the map sends it one.
using BotGetConsoleMessageMsg =
    IPC::SyncMessage<SGameId<19>, IPC::Args<int32_t, int32_t>, IPC::Reply<int32_t, std::string>>;
/// (drawing commands for the local renderer)
using BotDebugDrawMsg = IPC::Message<SGameId<20>, IPC::Args<Bytes>>;

} // namespace VM

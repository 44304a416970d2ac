/*
 * Carries the server's events to sgame as messages and answers the calls the module makes back.
 * Outgoing calls go through `SendMsg`. Incoming ones arrive in `Syscall`, which serves the game's
 * own group here and hands the rest to the common services. The handlers work on the shared `svs`,
 * `sv` and `gameData`, so numbers from the module are checked before they index anything. `Start`
 * must come before `GameInit`, and `GameShutdown` ends the module's life.
 */
#include "engine/server/game_vm.h"

#include <ctime>

#include "abi/ipc/dispatcher.h"
#include "abi/sgame_messages.h"
#include "common/info_string.h"
#include "common/md5.h"
#include "engine/core/clock.h"
#include "engine/core/command.h"
#include "engine/core/cvar_registry.h"
#include "engine/core/frame_state.h"
#include "engine/core/legacy_cvar.h"
#include "engine/filesystem/held_memory.h"
#include "engine/network/delta.h"
#include "engine/server/clients.h"
#include "engine/server/collision/collision_map.h"
#include "engine/server/cvars.h"
#include "engine/server/game_data.h"
#include "engine/server/level.h"
#include "engine/server/reliable_commands.h"
#include "engine/server/rsa_challenge.h"
#include "engine/server/server.h"
#include "engine/server/state.h"

GameVM gvm;

namespace {

/// A text as a module's buffer of `size` bytes would hold it. A size below 1 cuts nothing.
std::string Cut(std::string_view text, int size) {
    // One byte is kept for the terminator a module's buffer needs: "abcdef" for a size of 4 gives
    // "abc".
    return std::string(text.substr(0, static_cast<size_t>(size) - 1));
}

/// `message` is followed by the number, as it stands.
client_t& ValidSlot(int clientNum, std::string_view message) {
    // Only the range is checked. A free slot passes, so callers may get a client that is not
    // connected.
    if (clientNum < 0 || static_cast<size_t>(clientNum) >= svs.clients.size())
        Sys::Drop("%s%i", message, clientNum);
    return svs.clients[clientNum];
}

// Called before `Cut` and `TimeString`, which convert the size to an unsigned type, where a
// negative one would become huge.
void RequireSize(int size, std::string_view message) {
    if (size < 1)
        Sys::Drop("%s %i", message, size);
}

void AdjustAreaPortalState(int entityNum, bool open) {
    const auto entity = gameData.Entity(entityNum);
    const int area1 = GameData::Read<int32_t>(entity, offsetof(sharedEntity_t, placement.area));
    const int area2 = GameData::Read<int32_t>(entity, offsetof(sharedEntity_t, placement.secondArea));
    // With either area below zero there is no pair of areas to open or close, so the call has no
    // effect.
    if (area1 < 0 || area2 < 0)
        return;
    CM_AdjustAreaPortalState(area1, area2, open);
}

// A number that is neither a slot nor one of the two special values is ignored without a drop. A
// null client addresses everyone.
void SendServerCommand(int clientNum, const std::string& text) {
    if (clientNum == VM::TO_SERVER_LOG)
        return SV_PrintTranslatedText(text, false, false);
    if (clientNum == VM::TO_ALL_CLIENTS)
        SV_SendServerCommand(nullptr, text);
    else if (clientNum >= 0 && static_cast<size_t>(clientNum) < svs.clients.size())
        SV_SendServerCommand(&svs.clients[clientNum], text);
}

std::tuple<bool, std::string> NextEntityToken() {
    // The cursor lives in `sv`, so each call goes on where the last one stopped, until
    // `SV_RewindEntityText` sets it back.
    std::string token = COM_ParseExt(sv.entityTextCursor, true);
    // The flag turns false only when the text has ended and no token came with it, so a last token
    // that touches the end is still delivered.
    return {!sv.entityTextCursor.ended || !token.empty(), token};
}

int BotAllocateClient() {
    // Slot 0 is never given to a bot, and neither are the private slots: with 4 of those the
    // search starts at slot 4.
    const int first = std::max(sv_privateClients.Get(), 1);
    for (int n = first; n < static_cast<int>(svs.clients.size()); n++) {
        client_t& client = svs.clients[n];
        if (client.state != CS_FREE)
            continue;
        // The entity's number is the first field of its record, the same place `CreateBaselines`
        // writes it.
        GameData::Write<int32_t>(gameData.Entity(n), 0, n);
        client.hasEntity = true;
        client.state = CS_ACTIVE;
        client.lastReceiveTime = svs.time;
        // This address type is what keeps an active bot out of the time-outs and the sending of
        // messages, and sets its ping to 0.
        client.netchan.remoteAddress.type = NETADR_BOT;
        client.rate = 16384;
        return n;
    }
    // No free slot was found, and nothing has been changed.
    return -1;
}

/// The longest time string given: a module may ask for any size, which only cuts the answer.
constexpr size_t MAX_TIME_STRING = 64 * 1024;

std::string TimeString(int size, const std::string& format, const gtime_t& time) {
    std::tm fields{};
    fields.tm_sec = time.tm_sec;
    fields.tm_min = time.tm_min;
    fields.tm_hour = time.tm_hour;
    fields.tm_mday = time.tm_mday;
    fields.tm_mon = time.tm_mon;
    fields.tm_year = time.tm_year;
    fields.tm_wday = time.tm_wday;
    fields.tm_yday = time.tm_yday;
    fields.tm_isdst = time.tm_isdst;
    // The module's size only cuts the answer: a buffer of its size could be as large as it likes.
    std::string text(std::min<size_t>(static_cast<size_t>(size), MAX_TIME_STRING), '\0');
    // `strftime` returns the length without the terminator, so the text shrinks to what was
    // written. It returns 0 when the result does not fit, which leaves an empty text.
    text.resize(std::strftime(text.data(), text.size(), format.c_str(), &fields));
    return text;
}

std::tuple<int32_t, std::string> BotGetConsoleMessage(int clientNum, int) {
    client_t& client = ValidSlot(clientNum, "SV_BotGetConsoleMessage: bad clientNum ");
    // A bot sends no packets, so its polling counts as a sign of life.
    client.lastReceiveTime = svs.time;
    if (client.commandAcknowledged == client.commandSequence)
        return {0, ""};
    // Each call acknowledges one command, so a bot that polls until it gets 0 works through its
    // backlog. The module learns only whether the command held any text. The ring is indexed by
    // the sequence number modulo its size.
    client.commandAcknowledged++;
    return {!client.commandRing[client.commandAcknowledged % MAX_RELIABLE_COMMANDS].empty(), ""};
}

} // namespace

// Unlike cgame, which a server can hand out in a pak, the server's module may run outside the sandbox in any game.
GameVM::GameVM() : VMBase("sgame", Cvar::NONE) {}

void GameVM::Start() {
    // Destroys the old services before the new ones are built. The assignment alone would have
    // both alive for a moment.
    commonServices_.reset();
    commonServices_ =
        std::make_unique<VM::CommonVMServices>(*this, Trust::Maker::SGAME, FS::Owner::SGAME, Cmd::FLAG_SGAME);
    // The services must exist by now, since `Syscall` uses them without a check and the module may
    // call as soon as it runs.
    Create();
    SendMsg<VM::GameStaticInitMsg>(Sys::Milliseconds());
}

void GameVM::GameInit(int levelTime, int randomSeed) {
    SendMsg<VM::GameInitMsg>(levelTime, randomSeed, Cvar::CheatsAllowed(), Com_IsClient());
    // The table of player-state fields comes from the module itself, so it has to be fetched again
    // for each module started, before player states are coded with it.
    auto [fields, playerStateSize] = SendMsg<VM::GameGetNetcodeTablesMsg>();
    MSG_InitNetcodeTables(std::move(fields), playerStateSize);
}

void GameVM::GameShutdown(bool restart) {
    // The two steps have a handler each, so a module that fails while shutting down is still
    // freed. The services go last, because the module may call them until it has stopped.
    try {
        SendMsg<VM::GameShutdownMsg>(restart);
    } catch (const Sys::DropErr& drop) {
        Log::Notice("Error during sgame shutdown: %s", drop.message);
    }
    try {
        Free();
    } catch (const Sys::DropErr& drop) {
        Log::Notice("Error while freeing sgame: %s", drop.message);
    }
    commonServices_.reset();
}

void GameVM::ReleaseModuleMemory() {
    // The view points into the region, so it is cleared before the mapping goes away.
    gameData.Clear();
    gameDataRegion_ = IPC::SharedMemory();
}

std::optional<std::string> GameVM::GameClientConnect(int clientNum, bool firstTime, bool isBot) {
    auto [denied, reason] = SendMsg<VM::GameClientConnectMsg>(clientNum, firstTime, int32_t{isBot});
    // No value means the client is let in. A refusal always carries a string, even if the module
    // gave an empty reason.
    if (!denied)
        return std::nullopt;
    return Cut(reason, MAX_STRING_CHARS);
}

void GameVM::GameClientBegin(int clientNum) {
    SendMsg<VM::GameClientBeginMsg>(clientNum);
}

void GameVM::GameClientUserinfoChanged(int clientNum) {
    SendMsg<VM::GameClientUserinfoChangedMsg>(clientNum);
}

void GameVM::GameClientDisconnect(int clientNum) {
    SendMsg<VM::GameClientDisconnectMsg>(clientNum);
}

void GameVM::GameClientCommand(int clientNum, std::string_view line) {
    SendMsg<VM::GameClientCommandMsg>(clientNum, line);
}

void GameVM::GameClientThink(int clientNum) {
    SendMsg<VM::GameClientThinkMsg>(clientNum);
}

void GameVM::GameRunFrame(int levelTime) {
    // The services exist only between `Start` and `GameShutdown`.
    if (commonServices_)
        commonServices_->FlushLog();
    SendMsg<VM::GameRunFrameMsg>(levelTime);
}

void GameVM::Syscall(uint32_t id, Util::Reader reader, IPC::Channel& channel) {
    // Lives until the end of the call, so it covers both branches below.
    const FS::ReadingFor reading(FS::Owner::SGAME);
    const int major = CheckedMajor(id);
    const int minor = IPC::MinorOf(id);
    if (major == VM::MAJOR_GAME)
        GameSyscall(minor, reader, channel);
    else
        commonServices_->Syscall(major, minor, std::move(reader), channel);
}

void GameVM::LocateNewRegion(IPC::SharedMemory region, int numEntities, int entitySize, int clientSize) {
    // The old region stays mapped until the new one has passed its check, since the view may still point into it.
    gameData.Locate(region.Data(), numEntities, entitySize, clientSize, static_cast<int>(svs.clients.size()));
    // The view already holds the address taken from this region, so the move has to hand over the
    // mapping itself, not make a new one.
    gameDataRegion_ = std::move(region);
}

void GameVM::GameSyscall(int minor, Util::Reader& reader, IPC::Channel& channel) {
    using namespace VM;
    IPC::Dispatcher call(IPC::MakeId(MAJOR_GAME, minor), reader, channel);
    call.On<LocateGameDataShmMsg>([this](IPC::SharedMemory region, int numEntities, int entitySize, int clientSize) {
        LocateNewRegion(std::move(region), numEntities, entitySize, clientSize);
    });
    // Changes only the layout and reuses the region kept from the last `LocateGameDataShmMsg`. A
    // layout too large for that region drops and leaves the view as it was.
    call.On<LocateGameDataMsg>([this](int numEntities, int entitySize, int clientSize) {
        gameData.Locate(gameDataRegion_.Data(), numEntities, entitySize, clientSize,
                        static_cast<int>(svs.clients.size()));
    });
    call.On<AdjustAreaPortalStateMsg>(AdjustAreaPortalState);
    // A slot number out of range is ignored here, unlike in the handlers that use `ValidSlot`.
    call.On<DropClientMsg>([](int clientNum, const std::string& reason) {
        if (clientNum >= 0 && static_cast<size_t>(clientNum) < svs.clients.size())
            SV_DropClient(svs.clients[clientNum], reason);
    });
    call.On<SendServerCommandMsg>([this](int clientNum, std::string text) {
        // Only text for the server's log has to be admitted. For other targets the first test
        // already decides, and `AdmitLogLine` is not called.
        if (clientNum != TO_SERVER_LOG || commonServices_->AdmitLogLine(text))
            SendServerCommand(clientNum, text);
    });
    call.On<SetConfigStringMsg>([](int index, const std::string& text) { SV_SetConfigstring(index, text); });
    call.On<GetConfigStringMsg>([](int index, int size) {
        RequireSize(size, "SV_GetConfigstring: bufferSize ==");
        // As unsigned, an index of -1 becomes 4294967295 and fails the same test as one that is
        // too large.
        if (static_cast<unsigned>(index) >= MAX_CONFIGSTRINGS)
            Sys::Drop("SV_GetConfigstring: bad index %i", index);
        return Cut(sv.configStrings[index], size);
    });
    // Accepted without any effect, so that these calls do not reach the drop at the end.
    call.On<IgnoredGameMsg>([] {});
    call.On<SetUserinfoMsg>([](int clientNum, const std::string& info) { SV_SetUserinfo(clientNum, info); });
    call.On<GetUserinfoMsg>([](int clientNum, int size) {
        RequireSize(size, "SV_GetUserinfo: bufferSize ==");
        return Cut(ValidSlot(clientNum, "SV_GetUserinfo: bad index ").userinfo, size);
    });
    call.On<GetServerinfoMsg>([](int size) {
        RequireSize(size, "SV_GetServerinfo: bufferSize ==");
        return Cut(Cvar_InfoString(Cvar::SERVER_INFO, false), size);
    });
    call.On<GetUsercmdMsg>(
        [](int clientNum) { return ValidSlot(clientNum, "SV_GetUsercmd: bad clientNum:").lastMove; });
    call.On<GetEntityTokenMsg>(NextEntityToken);
    call.On<RSAChallengeMsg>([](const std::string& publicKey) {
        RSAChallenge challenge = MakeRSAChallenge(publicKey);
        return std::tuple(challenge.ok, std::move(challenge.challengeHex), std::move(challenge.encryptedHex));
    });
    call.On<MD5BufferMsg>([](int length, const Bytes& data, int size) {
        // The digest is appended to an empty text, which such a buffer cannot hold.
        if (size < 1)
            Sys::Drop("G_strcat: already overflowed");
        // The length the module states is held to the bytes that came: 10 with 4 bytes of data
        // counts 4, and -5 counts 0.
        const size_t counted = std::min<size_t>(std::max(length, 0), data.size());
        return Cut(Com_MD5Buffer(ByteSpan(data).first(counted)), size);
    });
    call.On<GetPlayerPubkeyMsg>([](int clientNum, int size) {
        RequireSize(size, "SV_GetPlayerPubkey: size ==");
        return Cut(ValidSlot(clientNum, "SV_GetPlayerPubkey: bad clientNum ").publicKey, size);
    });
    call.On<GetTimeStringMsg>([](int size, const std::string& format, const gtime_t& time) {
        RequireSize(size, "SV_GetTimeString: size ==");
        return TimeString(size, format, time);
    });
    call.On<BotAllocateClientMsg>(BotAllocateClient);
    call.On<BotGetConsoleMessageMsg>(BotGetConsoleMessage);
    call.On<BotDebugDrawMsg>([](Bytes commands) { svHooks.botDebugDraw(std::move(commands)); });
    call.On<BotFreeClientMsg>([](int clientNum) {
        client_t& client = ValidSlot(clientNum, "SV_BotFreeClient: bad clientNum: ");
        // The slot skips the zombie state, so `BotAllocateClient` can hand it out again at once.
        client.state = CS_FREE;
        client.name.clear();
    });
    // A number that none of the handlers took ends in a drop.
    if (!call.Served())
        Sys::Drop("Bad game system trap: %d", minor);
}

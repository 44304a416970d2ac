// The requests that arrive outside a connection: status queries, challenges and connects.

#include <optional>

#include "common/command_args.h"
#include "common/info_string.h"
#include "common/text.h"
#include "engine/core/legacy_cvar.h"
#include "engine/network/huffman.h"
#include "engine/network/packet.h"
#include "engine/server/challenges.h"
#include "engine/server/clients.h"
#include "engine/server/cvars.h"
#include "engine/server/game_data.h"
#include "engine/server/game_vm.h"
#include "engine/server/limiter.h"
#include "engine/server/masters.h"
#include "engine/server/rcon.h"
#include "engine/server/server.h"
#include "engine/server/state.h"

namespace {

void Reply(const netadr_t& to, std::string_view text) {
    Net::OutOfBandPrint(NETSRC_SERVER, to, text);
}

/// A challenge given with a status query, which may not hold a backslash.
void TakeChallenge(InfoMap& info, const Cmd::Args& args) {
    // A backslash separates keys from values in an info string, so a challenge holding one would
    // bring extra keys into the reply. Such a challenge is left out and the rest of the reply
    // still goes.
    if (args.Argc() > 1 && args.Argv(1).find('\\') == std::string::npos)
        info["challenge"] = args.Argv(1);
}

void StatusRequest(const netadr_t& from, const Cmd::Args& args) {
    // SV_CheckDRDoS is asked first, so it sees the query even when the level of server.private
    // then refuses it. A refused query gets no answer.
    if (SV_CheckDRDoS(from) || server_private.Get() > ServerPrivate::ANSWER_STATUS)
        return;
    InfoMap info = InfoStringToMap(Cvar_InfoString(Cvar::SERVER_INFO, false));
    TakeChallenge(info, args);
    std::string players;
    for (size_t n = 0; n < svs.clients.size(); n++) {
        const client_t& client = svs.clients[n];
        // Leans on the order of the state values: a zombie and whatever sorts below it does not
        // count as a player.
        if (client.state <= CS_ZOMBIE)
            continue;
        // The size asked for reaches the end of the score field, its offset plus four bytes, so
        // that the read below stays inside the record.
        const auto record = gameData.Client(static_cast<int>(n), PlayerStateField::SCORE + sizeof(int32_t));
        const int score = GameData::Read<int32_t>(record, PlayerStateField::SCORE);
        players += Str::Format("%i %i \"%s\"\n", score, client.ping, client.name);
    }
    Reply(from, Str::Format("statusResponse\n%s\n%s", InfoMapToString(info), players));
}

void InfoRequest(const netadr_t& from, const Cmd::Args& args) {
    if (SV_CheckDRDoS(from) || server_private.Get() > ServerPrivate::ANSWER_STATUS || !SV_Running())
        return;
    int privates = 0, bots = 0, humans = 0;
    for (size_t n = 0; n < svs.clients.size(); n++) {
        const client_t& client = svs.clients[n];
        if (client.state <= CS_ZOMBIE)
            continue;
        // The slot number is tested before the kind of client, so whoever sits below
        // sv_privateClients counts as private, a bot included.
        if (static_cast<int>(n) < sv_privateClients.Get())
            privates++;
        else if (client.netchan.remoteAddress.type == NETADR_BOT && client.state == CS_ACTIVE)
            bots++;
        else
            humans++;
    }
    InfoMap info;
    TakeChallenge(info, args);
    if (auto challenge = info.find("challenge"); challenge != info.end()) {
        // The second challenge goes into the reply only when the pairing yields one, and the
        // pairing is not tried for a query without a usable challenge.
        if (std::optional<std::string> linked = SV_PairMasterChallenge(from, challenge->second))
            info["challenge2"] = *std::move(linked);
    }
    info["protocol"] = std::to_string(PROTOCOL_VERSION);
    info["hostname"] = sv_hostname->text;
    info["serverload"] = std::to_string(svs.serverLoad);
    info["mapname"] = sv_mapname->text;
    info["clients"] = std::to_string(humans + privates);
    info["bots"] = std::to_string(bots);
    // Private slots show up only while taken. With sv_maxclients 20, sv_privateClients 4 and two
    // private players the reply says 2 + 16 = 18. The lower bound of 0 covers more private slots
    // than slots in total.
    info["sv_maxclients"] = std::to_string(privates + std::max(sv_maxclients->intValue - sv_privateClients.Get(), 0));
    if (!sv_statsURL->text.empty())
        info["stats"] = sv_statsURL->text;
    info["gamename"] = "grv";
    Reply(from, Str::Format("infoResponse\n%s", InfoMapToString(info)));
}

void ChallengeRequest(const netadr_t& from) {
    // ConnectRequest does not look at the level itself. An address refused here gets no challenge,
    // and without one its connect request is turned away.
    if (server_private.Get() == ServerPrivate::LAN_ONLY && !Sys_IsLANAddress(from))
        return;
    std::vector<uint8_t> bytes = ChallengeManager::NewBytes();
    std::string hex;
    // Two digits for each byte keep the leading zero, so 0x0a becomes "0a". The text is built
    // before the bytes are moved into the stored challenge.
    for (uint8_t byte : bytes)
        hex += Str::Format("%02x", byte);
    ChallengeManager::Add(Challenge(from, std::move(bytes)));
    Reply(from, std::string(CHALLENGE_ANSWER) + hex);
}

/// The first slot that the address and qport, or the address and port, already hold.
client_t* FindReconnect(const netadr_t& from, int qport) {
    for (client_t& client : svs.clients) {
        const netadr_t& address = client.netchan.remoteAddress;
        // The qport finds a client whose port was changed on the way, as address translation may
        // do. The state is not looked at, so a zombie that still holds the address matches too.
        if (NET_CompareBaseAdrMask(address, from) && (client.netchan.qport == qport || address.port == from.port))
            return &client;
    }
    return nullptr;
}

/// A free slot for a new client, or null when the server is full.
client_t* FindFreeSlot(const netadr_t& from, const InfoMap& info) {
    const auto password = info.find("password");
    const bool opensPrivate = (password == info.end() ? std::string() : password->second) == sv_privatePassword->text;
    const int maxClients = static_cast<int>(svs.clients.size());
    // Without the password the search skips the private slots: with 4 of 20 private it starts at
    // slot 4. The minimum keeps the start within the array when more slots are private than exist.
    const int start = opensPrivate ? 0 : std::min(sv_privateClients.Get(), maxClients);
    for (int n = start; n < maxClients; n++) {
        if (svs.clients[n].state == CS_FREE)
            return &svs.clients[n];
    }
    // Reached when the search found nothing. Remote clients are turned away here, and so is the
    // local player when private slots cover the whole array.
    if (from.type != NETADR_LOOPBACK || sv_privateClients.Get() >= maxClients)
        return nullptr;
    // The local player takes a bot's place rather than be turned away.
    for (int n = start; n < maxClients; n++) {
        const client_t& client = svs.clients[n];
        if (client.state != CS_ACTIVE || client.netchan.remoteAddress.type != NETADR_BOT)
            Sys::Error("server is full on local connect");
    }
    // The loop above has shown that the slots from the start onwards hold active bots, so the last
    // one can be given up. SetUpSlot wipes what the drop leaves in it.
    client_t& last = svs.clients[maxClients - 1];
    SV_DropClient(last, "only bots on server");
    return &last;
}

/// The userinfo the game is given, from the request's map and the address set in it; none when it does not fit. The
/// slot keeps the public key apart.
std::optional<std::string> UserinfoWithAddress(InfoMap info) {
    // The map is a copy, so blanking the key here leaves it in the caller's map, where SetUpSlot
    // reads it afterwards.
    InfoMapSet(info, "pubkey", "");
    return SV_UserinfoWithAddress(InfoMapToString(info), info["ip"]);
}

void SetUpSlot(client_t& client, const netadr_t& from, int qport, const InfoMap& info, std::string userinfo) {
    // The number comes from the position in the array, so the reference must be to an element of
    // svs.clients.
    const int slot = static_cast<int>(&client - svs.clients.data());
    // Wipes whatever an earlier client left, so anything the slot should keep must be set after
    // this line.
    client = client_t();
    Log::Notice("Client %i connecting", slot);
    GameData::Write<int32_t>(gameData.Entity(slot), offsetof(sharedEntity_t, placement.flags), 0);
    client.hasEntity = true;
    Netchan_Setup(client.netchan, NETSRC_SERVER, from, qport);
    const auto publicKey = info.find("pubkey");
    client.publicKey = publicKey == info.end() ? "" : publicKey->second.substr(0, PUBLIC_KEY_DIGITS);
    client.userinfo = std::move(userinfo);
}

/// Answers a connection that the game let in; the slot then waits for its first packet.
void Admit(client_t& client, const netadr_t& from) {
    Reply(from, "connectResponse");
    netLog.Debug("Going from CS_FREE to CS_CONNECTED for %s", client.name);
    // Set before the count below, which has to include this client: a result of 1 means that the
    // server was empty until now.
    client.state = CS_CONNECTED;
    client.nextSnapshotAt = client.lastReceiveTime = client.lastConnectTime = svs.time;
    client.gamestateMessage = -1;
    // Masters hear at once of a server that is no longer empty, or now full.
    const auto connected =
        std::ranges::count_if(svs.clients, [](const client_t& c) { return c.state >= CS_CONNECTED; });
    if (connected == 1 || connected == std::ssize(svs.clients))
        SV_ResetHeartbeats();
}

void ConnectRequest(const netadr_t& from, const Cmd::Args& args) {
    if (args.Argc() < 2)
        return;
    netLog.Debug("SVC_DirectConnect ()");
    InfoMap info = InfoStringToMap(args.Argv(1));
    // A missing key reads as empty text through the map, so a request without a protocol fails the
    // comparison unless that text parses to the expected version.
    const int version = Str::Atoi(info["protocol"]);
    if (version != PROTOCOL_VERSION) {
        Reply(from, Str::Format("print\nServer uses protocol version %i (yours is %i).", PROTOCOL_VERSION, version));
        return netLog.Debug("    rejected connect from version %i", version);
    }
    const int qport = Str::Atoi(info["qport"]);

    client_t* client = FindReconnect(from, qport);
    // The limit is in seconds and svs.time in milliseconds: with the default of 3, a request
    // within 3000 ms of the last connect is dropped without a reply.
    if (client && svs.time - client->lastConnectTime < sv_reconnectlimit->intValue * 1000)
        return netLog.Debug("%s: reconnect rejected: too soon", NET_AdrToString(from));

    // The same request again: its answer was lost, and the challenge was used up by the first.
    const bool repeated = client && client->state == CS_CONNECTED && !client->challenge.empty() &&
                          Str::IsIEqual(client->challenge, info["challenge"]);
    // The module reads the first "ip" whatever its case, so the client's own give way.
    if (from.type == NETADR_LOOPBACK) {
        InfoMapSet(info, "ip", "loopback");
    } else {
        if (!repeated && !ChallengeManager::MatchString(from, info["challenge"]))
            return Reply(from, "print\n[err_dialog]No or bad challenge for address.");
        InfoMapSet(info, "ip", NET_AdrToString(from));
    }

    // Checked before a slot is looked for, because FindFreeSlot may drop a bot, which a request
    // that fails anyway should not cost.
    std::optional<std::string> userinfo = UserinfoWithAddress(info);
    if (!userinfo) {
        Reply(from, "print\n[err_dialog]Userinfo string length exceeded.");
        return netLog.Debug("%s: userinfo string length exceeded", NET_AdrToString(from));
    }

    if (client) {
        Log::Notice("%s:reconnect", NET_AdrToString(from));
    } else if (!(client = FindFreeSlot(from, info))) {
        Reply(from, Str::Format("print\n%s", sv_fullmsg->text));
        return netLog.Debug("Rejected a connection.");
    }

    const int slot = static_cast<int>(client - svs.clients.data());
    // Stored after SetUpSlot, which resets the slot. It lets a later repeat of this request be
    // recognised; a loopback client stores none, as it is not asked for one.
    const std::string challenge = from.type == NETADR_LOOPBACK ? "" : info["challenge"];
    SetUpSlot(*client, from, qport, info, std::move(*userinfo));
    client->challenge = challenge;
    // The game is asked once the slot is filled. A returned reason is a refusal: it goes to the
    // client and the slot is wiped again.
    if (const auto reason = gvm.GameClientConnect(slot, true, false)) {
        Reply(from, Str::Format("print\n[err_dialog]%s", *reason));
        netLog.Debug("Game rejected a connection: %s.", *reason);
        *client = client_t();
        return;
    }
    SV_UserinfoChanged(*client);
    // Handling the userinfo can itself end the client and leave a zombie, which must not be set to
    // connected.
    if (client->state != CS_ZOMBIE)
        Admit(*client, from);
}

} // namespace

void SV_ConnectionlessPacket(const netadr_t& from, msg_t& msg) {
    MSG_BeginReadingOOB(msg);
    MSG_ReadLong(msg);
    // The command follows the four-byte marker. A connect request is compressed after its first
    // CONNECT_PLAIN_BYTES, so it has to be unpacked before the line is read; the other commands
    // are read as they come.
    if (AsText(msg.Content()).substr(4, 7) == "connect")
        Huff_Decompress(msg, CONNECT_PLAIN_BYTES);
    const std::string line = MSG_ReadStringLine(msg);
    const Cmd::Args args(line);
    if (args.Argc() == 0)
        return;
    const std::string& command = args.Argv(0);
    netLog.Debug("SV packet %s : %s", NET_AdrToString(from), command);

    if (command == "getstatus")
        StatusRequest(from, args);
    else if (command == "getinfo")
        InfoRequest(from, args);
    else if (command == "getchallenge")
        ChallengeRequest(from);
    else if (command == "connect")
        ConnectRequest(from, args);
    else if (command == "rcon" || command == "srcon")
        SV_RemoteCommand(from, args);
    else if (command == "rconinfo")
        SV_RconInfo(from);
    else if (command == "ping") {
        // Follows the same level as the status queries, so a server that hides from those does not
        // give itself away by a ping.
        if (server_private.Get() <= ServerPrivate::ANSWER_STATUS)
            Reply(from, "ack\n");
    } else if (command != "disconnect")
        netLog.Verbose("bad connectionless packet from %s: %s", NET_AdrToString(from), args.ConcatArgs(0));
}

// The syscalls of sgame, served for a level with a few clients. An input is a series of calls of the game's own group.

#include <fcntl.h>

#include "abi/sgame_messages.h"
#include "engine/server/cvars.h"
#include "engine/server/game_data.h"
#include "engine/server/game_vm.h"
#include "engine/server/state.h"
#include "fuzz/harness/fuzz.h"
#include "support/core/log_capture.h"
#include "support/drop.h"

namespace {

std::vector<std::byte>& Region() {
    // The sizes and the four clients here must match the Locate call in SetUpLevel, which lays out
    // the game data in this memory.
    static std::vector<std::byte> region(GameDataSize(sizeof(sharedEntity_t), sizeof(OpaquePlayerState), 4));
    return region;
}

void SetUpLevel() {
    static const bool once = [] {
        SV_Setup();
        return true;
    }();
    (void)once;
    // Level and clients start afresh for each input, but the region is static and keeps what an
    // earlier input left in it.
    svs = serverStatic_t();
    sv = serverLevel_t();
    svs.clients = std::vector<client_t>(4);
    svs.clients[1].state = CS_ACTIVE;
    svs.clients[1].userinfo = "\\name\\One";
    sv.state = SS_GAME;
    gameData.Locate(Region(), 16, sizeof(sharedEntity_t), sizeof(OpaquePlayerState), 4);
}

/// A call of the game's group, as the module writes it: the minor number, then the arguments.
template <typename Msg, typename... Values>
Bytes Call(const Values&... values) {
    const Util::Writer writer = IPC::Encode<Msg>(values...);
    Bytes call(2);
    const uint16_t minor = IPC::MinorOf(Msg::ID);
    std::memcpy(call.data(), &minor, 2);
    // The encoded message opens with the four-byte id. It is left out here, as the two-byte minor
    // takes its place and Run puts the full id together again.
    ByteSpan arguments = writer.Data().subspan(4);
    call.insert(call.end(), arguments.begin(), arguments.end());
    return call;
}

Bytes Series(std::initializer_list<Bytes> calls) {
    Bytes series;
    for (const Bytes& call : calls) {
        // One byte holds the length, minor included, so an encoded call must stay within 255 bytes
        // or Run would split the series at the wrong places.
        series.push_back(static_cast<std::byte>(call.size()));
        series.insert(series.end(), call.begin(), call.end());
    }
    return series;
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    Testing::DiscardLog();
    SetUpLevel();
    // Nobody reads the answers, so one that overfills the socket fails at once.
    auto [ours, theirs] = IPC::Socket::CreatePair();
    fcntl(ours.Get(), F_SETFL, O_NONBLOCK);
    // The other end of the pair stays open until Run returns, so answers go into a live socket
    // although nothing takes them out.
    IPC::Channel channel;
    channel.Reset(IPC::Socket(std::move(ours)));

    // The shortest call is three bytes, a length and a minor, so a tail of one or two bytes is
    // ignored.
    while (input.size() > 2) {
        const size_t size = std::min<size_t>(static_cast<uint8_t>(input[0]), input.size() - 1);
        ByteSpan call = input.subspan(1, size);
        input = input.subspan(1 + size);
        // Too short to hold a minor. The input has already moved on, so the series goes on with
        // the next call.
        if (call.size() < 2)
            continue;
        uint16_t minor;
        std::memcpy(&minor, call.data(), 2);
        Bytes message(4);
        // The major number is fixed, so whatever the input says, the call stays in the game's
        // group. Only the minor and the arguments vary.
        const uint32_t id = IPC::MakeId(VM::MAJOR_GAME, minor);
        std::memcpy(message.data(), &id, 4);
        message.insert(message.end(), call.begin() + 2, call.end());
        Util::Reader reader(message);
        // Syscall gets the id as an argument of its own and expects the reader to stand at the
        // first argument, so the id is read off first.
        reader.Read<uint32_t>();
        // Each call has its own DropMessage, so one that drops does not keep the later calls from
        // meeting the state it left.
        Testing::DropMessage([&] { gvm.Syscall(id, std::move(reader), channel); });
    }
    // The calls may change the clients but not their number, which must still be the four of
    // SetUpLevel.
    Check(svs.clients.size() == 4);
}

std::vector<Bytes> Fuzz::Seeds() {
    using namespace VM;
    return {
        Series({Call<SetConfigStringMsg>(5, std::string("text")), Call<GetConfigStringMsg>(5, 3),
                Call<GetUserinfoMsg>(1, 100), Call<SetUserinfoMsg>(2, std::string("\\name\\Two")),
                Call<GetServerinfoMsg>(50), Call<GetUsercmdMsg>(1), Call<GetEntityTokenMsg>()}),
        Series({Call<LocateGameDataMsg>(3, 8, 4), Call<AdjustAreaPortalStateMsg>(2, true), Call<BotAllocateClientMsg>(),
                Call<BotFreeClientMsg>(2), Call<BotGetConsoleMessageMsg>(1, 10)}),
        Series({Call<MD5BufferMsg>(3, Bytes(5), 40), Call<GetPlayerPubkeyMsg>(1, 10),
                Call<GetTimeStringMsg>(20, std::string("%Y"), gtime_t{}), Call<SendServerCommandMsg>(1, "print hi"),
                Call<RSAChallengeMsg>(std::string("zz"))}),
    };
}

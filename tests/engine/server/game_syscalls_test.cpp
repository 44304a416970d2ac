/*
 * Plays the game's side of its calls to the server. A test encodes a message, hands it straight to
 * gvm.Syscall with one end of a socket pair, and reads the answer from the other end, so no game
 * module runs. The handlers work on the globals svs, sv and gameData, which the fixture sets
 * afresh for each test. A call that must be refused is checked by the text of its drop instead of
 * by an answer.
 */
#include <gmock/gmock.h>

#include "abi/sgame_messages.h"
#include "engine/core/cvar_registry.h"
#include "engine/server/cvars.h"
#include "engine/server/game_data.h"
#include "engine/server/game_vm.h"
#include "engine/server/state.h"
#include "support/core/cvar_guard.h"
#include "support/core/log_capture.h"
#include "support/drop.h"

using Testing::DropMessage;

namespace {

// Slots run from 0 to 3, so CLIENTS itself serves below as the first number past the end.
constexpr int CLIENTS = 4;

/// A level with four slots, of which slot 1 is a player, and the calls of its game as the game makes them.
struct GameSyscalls : testing::Test {
    Testing::CvarGuard cvars;

    GameSyscalls() {
        // The initialiser of a static local runs once, so SV_Setup is not repeated for the later
        // tests of this process.
        static const bool once = [] {
            SV_Setup();
            return true;
        }();
        (void)once;
        // These globals outlive a test, so they are replaced before anything is filled in.
        svs = serverStatic_t();
        sv = serverLevel_t();
        svs.clients = std::vector<client_t>(CLIENTS);
        svs.clients[1].state = CS_ACTIVE;
        svs.clients[1].userinfo = "\\name\\One";
        svs.clients[1].publicKey = "ABCDEF";
        svs.clients[1].netchan.remoteAddress.type = NETADR_LOOPBACK;
        sv.state = SS_GAME;
        // The region is a member, so it is already allocated when the constructor's body runs.
        gameData.Locate(region, 16, sizeof(sharedEntity_t), sizeof(OpaquePlayerState), CLIENTS);
        // The server answers into one end through the channel, and the test reads as the game from
        // the other.
        auto [ours, theirs] = IPC::Socket::CreatePair();
        channel.Reset(IPC::Socket(std::move(ours)));
        module = IPC::Socket(std::move(theirs));
    }
    // gameData refers to the region's bytes, so it lets go of them here, before the members are
    // destroyed.
    ~GameSyscalls() override { gameData.Clear(); }

    /// Serves the call, and returns its answer. The call must not end the game.
    template <typename Msg, typename... Values>
    typename Msg::Result Call(const Values&... values) {
        // Serving and reading happen on one thread: the answer is already waiting in the socket
        // when Serve returns. A message that is not SYNC has no answer, so nothing is read for it.
        Serve(IPC::Encode<Msg>(values...).Data());
        if constexpr (Msg::SYNC) {
            Util::Reader reply = module.RecvMsg();
            EXPECT_EQ(reply.Read<uint32_t>(), IPC::ID_RETURN);
            return IPC::DecodeReply<Msg>(std::move(reply));
        }
    }

    /// The drop that ends the game when the game makes this call, or the empty text.
    template <typename Msg, typename... Values>
    std::string Refusal(const Values&... values) {
        // No answer is read here. If a call expected to drop were answered instead, that answer
        // would stay in the socket and be taken for the one to the next Call.
        return DropMessage([&] { Serve(IPC::Encode<Msg>(values...).Data()); });
    }

    void Serve(ByteSpan message) {
        Util::Reader reader(message);
        // Syscall takes the id apart from the arguments, so it is read off first and the reader is
        // passed on standing at the first argument.
        const uint32_t id = reader.Read<uint32_t>();
        gvm.Syscall(id, std::move(reader), channel);
    }

    Testing::LogCapture log;
    std::vector<std::byte> region =
        std::vector<std::byte>(GameDataSize(sizeof(sharedEntity_t), sizeof(OpaquePlayerState), CLIENTS));
    IPC::Channel channel;
    IPC::Socket module;
};

} // namespace

TEST_F(GameSyscalls, SizedReadsRefuseASizeBelowOneFirstAndCutTheText) {
    using namespace VM;
    sv.configStrings[5] = "text";
    // The size counts a terminator, as for a C buffer: 3 leaves two characters of "text", and 1
    // leaves none.
    EXPECT_EQ(Call<GetConfigStringMsg>(5, 3), "te");
    EXPECT_EQ(Call<GetConfigStringMsg>(5, 1), "");
    EXPECT_EQ(Call<GetConfigStringMsg>(6, 10), "");
    EXPECT_EQ(Call<GetUserinfoMsg>(1, 4), "\\na");
    EXPECT_EQ(Call<GetPlayerPubkeyMsg>(1, 100), "ABCDEF");

    // Where both the size and the number are bad, the message names the size, which shows that it
    // is checked first. The same number with a good size then gives the message about the number.
    const std::pair<std::string, std::string> refusals[] = {
        {Refusal<GetConfigStringMsg>(1024, 0), "SV_GetConfigstring: bufferSize == 0"},
        {Refusal<GetConfigStringMsg>(1024, 10), "SV_GetConfigstring: bad index 1024"},
        {Refusal<GetConfigStringMsg>(-1, 10), "SV_GetConfigstring: bad index -1"},
        {Refusal<GetUserinfoMsg>(CLIENTS, 0), "SV_GetUserinfo: bufferSize == 0"},
        {Refusal<GetUserinfoMsg>(CLIENTS, 10), "SV_GetUserinfo: bad index 4"},
        {Refusal<GetPlayerPubkeyMsg>(-1, -5), "SV_GetPlayerPubkey: size == -5"},
        {Refusal<GetPlayerPubkeyMsg>(-1, 10), "SV_GetPlayerPubkey: bad clientNum -1"},
        {Refusal<GetServerinfoMsg>(0), "SV_GetServerinfo: bufferSize == 0"},
        {Refusal<GetUsercmdMsg>(CLIENTS), "SV_GetUsercmd: bad clientNum:4"},
        {Refusal<BotFreeClientMsg>(-1), "SV_BotFreeClient: bad clientNum: -1"},
        {Refusal<SetConfigStringMsg>(1024, std::string("x")), "SV_SetConfigstring: bad index 1024"},
        {Refusal<SetConfigStringMsg>(-1, std::string("x")), "SV_SetConfigstring: bad index -1"},
    };
    for (const auto& [given, expected] : refusals)
        EXPECT_EQ(given, expected);
}

TEST_F(GameSyscalls, AConfigStringChangesOnlyWhenItsTextDoes) {
    Call<VM::SetConfigStringMsg>(7, std::string("seven"));
    EXPECT_EQ(sv.configStrings[7], "seven");
    EXPECT_TRUE(sv.configStringChanged[7]);
    // The mark is cleared by hand, so that it could only be set again by the second call, which
    // brings the same text.
    sv.configStringChanged[7] = false;
    Call<VM::SetConfigStringMsg>(7, std::string("seven"));
    EXPECT_FALSE(sv.configStringChanged[7]);
}

TEST_F(GameSyscalls, CallsForAnyoneIgnoreANumberThatIsNoSlotAndStillAnswer) {
    // One number below the slots and the first one above them; neither may end the game.
    for (const int clientNum : {-3, CLIENTS}) {
        Call<VM::SendServerCommandMsg>(clientNum, std::string("print hi"));
        Call<VM::DropClientMsg>(clientNum, std::string("bye"));
    }
    // Slot 1 holds the only player, so its untouched sequence shows that a bad number is not taken
    // to mean everyone.
    EXPECT_EQ(svs.clients[1].commandSequence, 0);
    EXPECT_EQ(svs.clients[1].state, CS_ACTIVE);
    Call<VM::IgnoredGameMsg>();

    Call<VM::SendServerCommandMsg>(VM::TO_ALL_CLIENTS, std::string("print hi"));
    EXPECT_EQ(svs.clients[1].commandSequence, 1);
    // The first command has sequence 1 and lies at that index of the ring, not at 0.
    EXPECT_EQ(svs.clients[1].commandRing[1], "print hi");
}

TEST_F(GameSyscalls, BotsTakeNeitherPrivateSlotsNorSlotZero) {
    // Two private slots rule out 0 and 1, which leaves 2 and 3 for bots; the third request finds
    // none and gets -1.
    Cvar::SetValue("sv_privateClients", "2");
    EXPECT_EQ(Call<VM::BotAllocateClientMsg>(), 2);
    EXPECT_EQ(Call<VM::BotAllocateClientMsg>(), 3);
    EXPECT_EQ(Call<VM::BotAllocateClientMsg>(), -1);
    const client_t& bot = svs.clients[2];
    EXPECT_EQ(bot.state, CS_ACTIVE);
    EXPECT_EQ(bot.netchan.remoteAddress.type, NETADR_BOT);
    EXPECT_EQ(bot.rate, 16384);
    // The region starts zeroed, so the 2 at the start of this entity's record was written by the
    // allocation.
    EXPECT_EQ(GameData::Read<int32_t>(gameData.Entity(2), 0), 2);

    Call<VM::BotFreeClientMsg>(2);
    EXPECT_EQ(svs.clients[2].state, CS_FREE);
    Cvar::SetValue("sv_privateClients", "0");
    // Slot 0 is free and no longer private, slot 1 has the player and slot 3 still has a bot, so
    // only the freed slot 2 can be given.
    EXPECT_EQ(Call<VM::BotAllocateClientMsg>(), 2) << "slot 0 stays the players'";
}

TEST_F(GameSyscalls, ABotConsumesItsCommandsOneByOne) {
    client_t& bot = svs.clients[1];
    bot.commandSequence = 2;
    bot.commandRing[1] = "print one";
    using Answer = std::tuple<int32_t, std::string>;
    // Of the two pending commands, the first gives 1, but its text is not handed over. The second,
    // whose ring entry is empty, gives 0 and is consumed all the same. The third call finds
    // nothing pending, and the acknowledged number stays at 2, level with the sequence.
    EXPECT_EQ(Call<VM::BotGetConsoleMessageMsg>(1, 10), Answer(1, ""));
    EXPECT_EQ(Call<VM::BotGetConsoleMessageMsg>(1, 10), Answer(0, "")) << "the second is empty";
    EXPECT_EQ(Call<VM::BotGetConsoleMessageMsg>(1, 10), Answer(0, ""));
    EXPECT_EQ(bot.commandAcknowledged, 2);
}

TEST_F(GameSyscalls, TheEntityTextEndsWithAnEmptyToken) {
    sv.entityTextCursor = TextCursor("{ \"classname\" worldspawn }");
    std::vector<std::string> tokens;
    // The limit of ten calls keeps the test from looping forever if the end were never reported.
    // Quoted and bare words both come out without quotes.
    for (int calls = 0; calls < 10; calls++) {
        auto [more, token] = Call<VM::GetEntityTokenMsg>();
        if (!more) {
            EXPECT_EQ(token, "");
            break;
        }
        tokens.push_back(token);
    }
    EXPECT_THAT(tokens, testing::ElementsAre("{", "classname", "worldspawn", "}"));
}

TEST_F(GameSyscalls, HelpersDigestFormatAndChallenge) {
    using namespace VM;
    const Bytes abc = {std::byte{'a'}, std::byte{'b'}, std::byte{'c'}};
    // 33 is the 32 digits of the digest and a terminator; the 5 below leaves four digits.
    EXPECT_EQ(Call<MD5BufferMsg>(3, abc, 33), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Call<MD5BufferMsg>(1000, abc, 5), "9001") << "a length past the data reads only the data";

    gtime_t time{};
    // The year counts from 1900 and the month from 0, so 126 and 11 stand for December 2026.
    time.tm_year = 126;
    time.tm_mon = 11;
    time.tm_mday = 29;
    EXPECT_EQ(Call<GetTimeStringMsg>(64, std::string("%Y-%m-%d"), time), "2026-12-29");

    // With a key that is not hex both texts are the same, so the number 0 is what tells the game
    // that nothing was encrypted.
    auto [ok, challenge, encrypted] = Call<RSAChallengeMsg>(std::string("not hex"));
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(challenge, encrypted);
    EXPECT_THAT(challenge, testing::MatchesRegex("[0-9a-f]+"));
}

TEST_F(GameSyscalls, RefusesUnknownAndMalformedCalls) {
    using Unknown = IPC::Message<IPC::Id<0, 21>>;
    using BadMajor = IPC::Message<IPC::Id<8, 0>>;
    using IgnoredWithAByte = IPC::Message<IPC::Id<0, 7>, IPC::Args<bool>>;
    using BotFreeWithoutNumber = IPC::Message<IPC::Id<0, 18>>;
    // The first number of an Id is the major one and the second the call within it; each has its
    // own message when unknown.
    EXPECT_EQ(Refusal<Unknown>(), "Bad game system trap: 21");
    EXPECT_EQ(Refusal<BadMajor>(), "Bad major game syscall number: 8");
    // These two ids are known, but carry an argument too many and one too few: a message must be
    // used up exactly.
    EXPECT_EQ(Refusal<IgnoredWithAByte>(true), "Reader: Unread bytes at end of message");
    EXPECT_EQ(Refusal<BotFreeWithoutNumber>(), "IPC: Unexpected end of message");
}

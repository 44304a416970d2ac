/*
 * Makes the cgame module's calls against client state that is filled in by hand, and checks the
 * replies and drops. Receive and ReceiveCommands put snapshots and server commands into cl and
 * clc; Call then sends a request and returns its reply, while Refusal returns the text of the
 * drop. Many tests sit at the edge of a history of limited length, where an entry that is too old
 * counts as gone and one newer than the latest is refused.
 */
#include <climits>

#include "abi/cgame_syscalls.h"
#include "engine/client/cgame/module_end.h"
#include "engine/client/cls.h"

using namespace CGameCall;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

struct GameState : ModuleEnd {
    /// Makes snapshot `number` the latest, with the server commands up to `lastCommand`.
    void Receive(int number, int lastCommand) {
        clSnapshot_t& kept = cl.snapshots[number];
        kept = {.valid = true, .serverTime = number * 50, .messageNum = number, .serverCommandNum = lastCommand};
        cl.snap = kept;
    }

    void ReceiveCommands(std::initializer_list<std::string> texts) {
        // The sequence is raised before the store, so the first command has number 1 and the
        // sequence is the number of the latest.
        for (const std::string& text : texts)
            clc.serverCommands[++clc.serverCommandSequence] = text;
    }

    std::vector<std::string> CommandsWith(int snapshot) {
        return std::get<1>(Call<CG_GET_SNAPSHOT>(snapshot)).serverCommands;
    }
};

} // namespace

TEST_F(GameState, HandsEachServerCommandOverOnceWhateverIsFetched) {
    ReceiveCommands({"print one", "popup", "cs 5 five"});
    Receive(9, 2);
    Receive(10, 3);

    // Fetching 10 first also brings the commands of snapshot 9. "popup" is counted but not handed
    // over, and "cs" both changes the game state and reaches the module.
    EXPECT_THAT(CommandsWith(10), ElementsAre("print one", "cs 5 five"));
    EXPECT_EQ(cl.gameState[5], "five");
    // An older snapshot must not move the count back, or the next fetch would deliver them again.
    EXPECT_THAT(CommandsWith(9), IsEmpty());
    EXPECT_THAT(CommandsWith(10), IsEmpty());
    EXPECT_EQ(clc.lastExecutedServerCommand, 3);

    ReceiveCommands({"print two"});
    Receive(11, 4);
    EXPECT_THAT(CommandsWith(11), ElementsAre("print two"));
}

TEST_F(GameState, KeepsTheLast32SnapshotsAndRefusesTheFuture) {
    Receive(100, 0);
    Receive(100 - 31, 0);
    // Receive made 69 the latest snapshot, so 100 has to be put back before the age of 69 is
    // tested.
    cl.snap = cl.snapshots[100];
    const auto [found, snapshot] = Call<CG_GET_SNAPSHOT>(100 - 31);
    EXPECT_TRUE(found);
    EXPECT_EQ(snapshot.serverTime, 69 * 50);

    // 68 is the first one too old. INT_MIN is there because subtracting it from the latest number
    // would overflow an int.
    for (const int gone : {100 - 32, -1, INT_MIN}) {
        const auto [foundGone, zero] = Call<CG_GET_SNAPSHOT>(gone);
        EXPECT_FALSE(foundGone) << gone;
        EXPECT_EQ(zero.serverTime, 0);
        EXPECT_THAT(zero.entities, IsEmpty());
    }
    EXPECT_EQ(Refusal<CG_GET_SNAPSHOT>(101), "CL_GetSnapshot: snapshotNumber > cl.snapshot.messageNum");
    EXPECT_EQ(Call<CG_GET_CURRENT_SNAPSHOT_NUMBER>(), std::tuple(100, 5000));
}

TEST_F(GameState, DropsForServerCommandsThatAreLostOrNotYetThere) {
    // The snapshot refers to command 2 while only command 1 has arrived.
    Receive(3, 2);
    ReceiveCommands({"print one"});
    EXPECT_EQ(Refusal<CG_GET_SNAPSHOT>(3), "CL_FillServerCommand: requested a command not received");

    clc.serverCommandSequence = 300;
    // Nothing has been executed yet, so the fetch would have to start at command 1, which is no
    // longer kept.
    Receive(4, 300);
    EXPECT_EQ(Refusal<CG_GET_SNAPSHOT>(4), "CL_FillServerCommand: a reliable command was cycled out");
    // A demo may start in the middle of a game.
    clc.demoplaying = true;
    EXPECT_THAT(CommandsWith(4), IsEmpty());
    // In a demo the missing commands are passed over, and the count still moves to the end.
    EXPECT_EQ(clc.lastExecutedServerCommand, 300);
}

TEST_F(GameState, KeepsTheLast64UserCommands) {
    // With 1000 as the latest, 937 is the oldest command kept and 936 is gone.
    cl.cmdNumber = 1000;
    cl.cmds[1000 - 63].serverTime = 77;
    EXPECT_EQ(Call<CG_GET_USER_CMD>(1000 - 63), std::tuple(true, cl.cmds[1000 - 63]));
    for (const int gone : {1000 - 64, INT_MIN})
        EXPECT_FALSE(std::get<0>(Call<CG_GET_USER_CMD>(gone))) << gone;
    EXPECT_EQ(Refusal<CG_GET_USER_CMD>(1001), "CL_GetUserCmd: 1001 >= 1000");
    EXPECT_EQ(Call<CG_GET_CURRENT_CMD_NUMBER>(), 1000);

    Call<CG_SET_USER_CMD_VALUE>(3, 0x105, 0.5f);
    EXPECT_EQ(std::tuple(cl.cgameUserCmdValue, cl.cgameFlags, cl.cgameSensitivity), std::tuple(3, 0x105, 0.5f));
}

TEST_F(GameState, QueuesClientCommandsUntilTheServerFallsTooFarBehind) {
    Call<CG_SEND_CLIENT_COMMAND>(" \t\n");
    EXPECT_EQ(clc.reliableSequence, 0);
    // The two bytes in front are one character outside ASCII; it is stripped along with the space
    // after it.
    Call<CG_SEND_CLIENT_COMMAND>("\xC3\xA9 say hi");
    EXPECT_EQ(clc.reliableCommands[1], "say hi");

    // One command is waiting already, so starting at 1 fills the queue exactly.
    for (int i = 1; i < MAX_RELIABLE_COMMANDS; ++i)
        Call<CG_SEND_CLIENT_COMMAND>("say " + std::to_string(i));
    EXPECT_EQ(Refusal<CG_SEND_CLIENT_COMMAND>("one more"), "Client command overflow");
    // Acknowledging one command frees one place, and the next command takes the number after the
    // full queue's last.
    clc.reliableAcknowledge = 1;
    Call<CG_SEND_CLIENT_COMMAND>("one more");
    EXPECT_EQ(clc.reliableCommands[MAX_RELIABLE_COMMANDS + 1], "one more");
}

TEST_F(GameState, QuotesIntoTheModulesBuffer) {
    EXPECT_EQ(Call<CG_QUOTE_STRING>(100, "two words"), "\"two words\"");
    // The size includes the terminating null, so 4 leaves room for the quote and two letters.
    EXPECT_EQ(Call<CG_QUOTE_STRING>(4, "two words"), "\"tw");
    for (const int size : {0, INT_MIN})
        EXPECT_EQ(Refusal<CG_QUOTE_STRING>(size, "text"), "G_strncpyz: destsize < 1");
}

TEST_F(GameState, AnswersAScreenUpdateThatHasNothingToDraw) {
    // Without a running module the screen stays as it is, but the module still hears that it may go on.
    EXPECT_EQ(DropMessage([&] { Call<CG_UPDATE_SCREEN>(); }), "");
}

TEST_F(GameState, RefusesMalformedCallsBeforeTheyAct) {
    const auto raw = [](uint32_t id, std::string_view extra = "") {
        Util::Writer call;
        call.Write<uint32_t>(id);
        call.WriteData(extra.data(), extra.size());
        return call;
    };
    // The explicit length of 5 keeps the null bytes in the string: they encode an empty command,
    // and the "!" is one byte too many. The user command call gets only two bytes of its number,
    // and the consume call comes with no region set.
    const struct {
        Util::Writer call;
        std::string expected;
    } cases[] = {
        {raw(CG_S_START_LOCAL_SOUND::ID), "Bad CGame GVM syscall minor number: 15"},
        {raw(IPC::MakeId(0, 38)), "Bad CGame GVM syscall minor number: 38"},
        {raw(IPC::MakeId(0, 92)), "Bad CGame GVM syscall minor number: 92"},
        {raw(IPC::MakeId(8, 0)), "Bad major game syscall number: 8"},
        {raw(IPC::MakeId(7, 2)), "Bad CGame Command Buffer syscall minor number: 2"},
        {raw(IPC::MakeId(7, 1)), "Invalid writerOffset 0 for size 0"},
        {raw(CG_SEND_CLIENT_COMMAND::ID, std::string_view("\0\0\0\0!", 5)), "Reader: Unread bytes at end of message"},
        {raw(CG_GET_USER_CMD::ID, "\1\0"), "IPC: Unexpected end of message"},
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ(DropMessage([&] { Serve(call); }), expected);
    EXPECT_EQ(clc.reliableSequence, 0);
}

TEST_F(GameState, LetsTheModuleSetEveryKeyCatcherButClearNotTheConsole) {
    cls.keyCatchers = KEYCATCH_CONSOLE;
    Call<CG_KEY_SET_CATCHER>(KEYCATCH_UI_KEY);
    EXPECT_EQ(Call<CG_KEY_GET_CATCHER>(), KEYCATCH_CONSOLE | KEYCATCH_UI_KEY);
    // Zero takes away the module's own catcher, but the console's bit stays.
    Call<CG_KEY_SET_CATCHER>(0);
    EXPECT_EQ(cls.keyCatchers, KEYCATCH_CONSOLE);
    // cls is global, so the console's catcher is removed by hand.
    cls.keyCatchers = 0;
}

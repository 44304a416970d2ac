/*
 * Drives a scripted module through its host and checks what the engine's common services make of
 * its calls: commands, cvars, console text, log lines, crash dumps and the ring of queued calls.
 * host.Act asks the module to do something and returns its answer, host.Call makes a call to the
 * engine as the module, and host.Stop ends the start, after which several tests look at what
 * remains. The last test needs no module and drives a bare command buffer host.
 */
#include <filesystem>
#include <functional>

#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/vm/common_services.h"
#include "engine/vm/fixture.h"
#include "support/core/cvar_guard.h"
#include "support/descriptors.h"

using Testing::RunCommands;

namespace {

using Services = RunningVmFixture;

/// Keeps what a command prints and queues, as a remote console would.
struct RecordingEnvironment : Cmd::Environment {
    void Print(std::string_view text) override { record.emplace_back(text); }
    void ExecuteAfter(std::string_view text, bool parseCvars) override {
        record.push_back(Str::Format("%s %d", text, parseCvars));
    }

    std::vector<std::string> record;
};

} // namespace

TEST_F(Services, ACommandRunsCompletesAndGoesWithItsModule) {
    host.Act("register");
    RecordingEnvironment remote;
    // The name matches in any case and is seen by the module as typed; the escaped quote, the
    // semicolon and the percent sign stay inside the second argument.
    Cmd::ExecuteCommand(R"(Scripted.Echo "a b" "\"; %s")", false, &remote);
    EXPECT_THAT(remote.record, testing::ElementsAre("Scripted.Echo", "a b", "\"; %s"));
    // The answer is made of the typed prefix tw, its position 2 and the argument one, so all three
    // reached the module.
    EXPECT_THAT(Testing::CompleteLine("scripted.echo one tw"), testing::ElementsAre("tw-2-one"));
    EXPECT_EQ(Cmd::FindCommand("scripted.echo")->Flags(), Cmd::FLAG_SGAME | Cmd::FLAG_GAME);
    // A command that the module does not know of completes to nothing.
    host.Call<VM::AddCommandMsg>("scripted.bare", "");
    EXPECT_THAT(Testing::CompleteLine("scripted.bare x"), testing::IsEmpty());

    host.Stop();
    EXPECT_EQ(Cmd::FindCommand("scripted.echo"), nullptr);
}

// A difference of 2 stands for one message to the module. Its own change counts 4, since the
// module has to judge the new value in a second message within the first. A message that ends in a
// drop still counts in full.
TEST_F(Services, CountEveryMessageToTheModuleWhicheverWayItGoes) {
    host.Act("register");
    const struct {
        const char* way;
        std::function<void()> send;
        uint64_t counted;
    } cases[] = {
        {"a message of the host", [&] { host.Act("pid"); }, 2},
        {"a command of the module", [] { RunCommands("scripted.echo x"); }, 2},
        {"a completion", [] { Testing::CompleteLine("scripted.echo x"); }, 2},
        {"a change of its cvar", [] { RunCommands("set scripted.even 2"); }, 2},
        {"its own change, judged within its turn", [&] { host.Call<VM::SetCvarMsg>("scripted.even", "4"); }, 4},
        {"a message that fails", [&] { DropMessage([&] { host.Act("fail broken"); }); }, 2},
    };
    for (const auto& c : cases) {
        const uint64_t before = host.MessagesSent();
        c.send();
        EXPECT_EQ(host.MessagesSent() - before, c.counted) << c.way;
    }
}

TEST_F(Services, AModuleTouchesOnlyItsOwnCommands) {
    host.Call<VM::AddCommandMsg>("ECHO", "");
    EXPECT_TRUE(log.Contains("VM 'SGame' tried to register command 'ECHO' which is already registered"));
    // The module never got this name, so removing it must leave the engine's command in place.
    host.Call<VM::RemoveCommandMsg>("echo");

    host.Call<VM::AddCommandMsg>("passed.on", "");
    host.Call<VM::RemoveCommandMsg>("passed.on");
    // Another owner takes the name after the module gave it up; neither a second removal nor the
    // module's end may take it away.
    const Cmd::FunctionCmd heir("passed.on", Cmd::FLAG_BASE, "", [](const Cmd::Args&) {});
    host.Call<VM::RemoveCommandMsg>("passed.on");
    host.Stop();
    EXPECT_NE(Cmd::FindCommand("echo"), nullptr);
    EXPECT_EQ(Cmd::FindCommand("passed.on"), &heir);
}

TEST_F(Services, ARepeatedRefusalOfANameIsSilencedByItsFormat) {
    const Testing::CvarGuard cvars;
    Cvar::SetValue("logs.suppression.enabled", "on");
    Cvar::SetValue("logs.suppression.interval", "1000000");
    const std::vector<std::string> names = {"echo",   "set",  "seta",  "sets",    "setu", "reset",
                                            "toggle", "vstr", "alias", "unalias", "delay"};
    for (const std::string& name : names) {
        ASSERT_NE(Cmd::FindCommand(name), nullptr) << name;
        host.Call<VM::AddCommandMsg>(name, "");
    }
    // Eleven refusals share one format, though each has its own name: ten are logged, the tenth,
    // for unalias, with the notice, and the one for delay is left out.
    EXPECT_EQ(log.Count("tried to register command"), 10);
    EXPECT_TRUE(log.Contains("'unalias' which is already registered [further messages like this will be suppressed]"));
}

TEST_F(Services, QueuesConsoleTextAndLogsLines) {
    host.Call<VM::SendConsoleCommandMsg>("set order a");
    host.Call<VM::SendConsoleCommandMsg>("set literal $order$");
    // This text runs ahead of what already waits: order becomes b, seen takes that b because cvars
    // are parsed as each command runs, and only then does the first line set order to a. The
    // console text is not parsed, so literal keeps $order$.
    host.Call<VM::EnvExecuteAfterMsg>("set order b; set seen $order$", true);
    Cmd::ExecuteCommandBuffer();
    EXPECT_EQ(Cvar::GetValue("order") + Cvar::GetValue("seen") + Cvar::GetValue("literal"), "ab$order$");

    log.Clear();
    host.Call<VM::DispatchLogEventMsg>("nowhere", 0);
    host.Call<VM::DispatchLogEventMsg>("100%s as it is", Log::TO_ALL);
    EXPECT_EQ(log.Text(), "100%s as it is");
}

TEST_F(Services, ACvarRefusesAValueAndOutlivesItsModule) {
    host.Act("register");
    RunCommands("set scripted.even 4");
    EXPECT_THAT(RunCommands("set scripted.even 5"),
                HasSubstr("Value '5^*' is not valid for cvar scripted.even: it is odd"));
    EXPECT_EQ(Cvar::GetValue("scripted.even"), "4");

    // The module's own set calls back into it.
    host.Call<VM::SetCvarMsg>("scripted.even", "6");
    EXPECT_EQ(host.Act("count"), "6");

    host.Stop();
    // The module's check goes with it, so the odd 7 is accepted below, and the cvar is left as one
    // that a user made.
    EXPECT_EQ(Cvar::GetFlags("scripted.even"), Cvar::USER_CREATED);
    RunCommands("set scripted.even 7");
    EXPECT_EQ(Cvar::GetValue("scripted.even"), "7");
    // An even value set while no module runs is what the next start finds when it registers the
    // cvar again.
    RunCommands("set scripted.even 8");
    host.Start();
    host.Act("register");
    EXPECT_EQ(host.Act("count"), "8");
}

TEST_F(Services, AModuleCannotLiftTheProtectionOfACvar) {
    const Cvar::Cvar<int> guarded("guarded", "", Cvar::READ_ONLY, 1);
    // Neither this call nor the two after it may change the flags, the value or the maker of a
    // read-only cvar of the engine.
    EXPECT_FALSE(host.Call<VM::AddCvarFlagsMsg>("guarded", Cvar::USER_CREATED | Cvar::SERVER_INFO));
    host.Call<VM::RegisterCvarMsg>("guarded", "", Cvar::NONE, "3");
    host.Call<VM::SetCvarMsg>("guarded", "2");
    // The bits that name nothing are carried; the flags that say the user made it, that it is a game's, or that it
    // holds a credential that its own maker would then read empty, are not the module's to give.
    host.Call<VM::RegisterCvarMsg>("its.own", "",
                                   Cvar::USER_CREATED | Cvar::CHEAT | Cvar::GAME | Cvar::SECRET | 0x400 | 0x2000, "");
    EXPECT_EQ(Cvar::GetFlags("its.own"), Cvar::CHEAT | 0x400 | 0x2000);
    EXPECT_FALSE(host.Call<VM::AddCvarFlagsMsg>("unknown", Cvar::ARCHIVE));
    // What a server may set for the module depends on this.
    EXPECT_EQ(Cvar::GetMaker("its.own"), Trust::Maker::SGAME);
    EXPECT_EQ(Cvar::GetMaker("guarded"), Trust::Maker::ENGINE);

    host.Stop();
    EXPECT_EQ(Cvar::GetMaker("its.own"), Trust::Maker::SGAME);
    EXPECT_EQ(guarded.Get(), 1);
    EXPECT_EQ(Cvar::GetFlags("guarded"), Cvar::READ_ONLY);
}

// A module's cvar calls are served in its environment, as the module: they change only what is its own or a game's, and
// read no secret; its start's budget counts them, and a value may be as long as its messages carry.
TEST_F(Services, ServesTheCvarCallsOfTheModuleAsTheModule) {
    // Of the cvars that the engine and the user make here, services.games alone carries the GAME
    // flag, so it is the one that the module may set.
    const Cvar::Cvar<int> engines("services.engines", "", Cvar::NONE, 1);
    const Cvar::Cvar<int> games("services.games", "", Cvar::GAME, 1);
    const Cvar::Cvar<std::string> secret("services.secret", "", Cvar::SECRET, "hidden");
    Testing::RunCommands("set services.users 1");
    host.Call<VM::SetCvarMsg>("services.engines", "2");
    host.Call<VM::SetCvarMsg>("services.users", "2");
    host.Call<VM::SetCvarMsg>("services.games", "2");
    host.Call<VM::SetCvarMsg>("services.long", std::string(9000, 'x'));
    EXPECT_EQ(engines.Get(), 1);
    EXPECT_EQ(Cvar::GetValue("services.users"), "1");
    EXPECT_EQ(games.Get(), 2);
    EXPECT_EQ(Cvar::GetValue("services.long"), std::string(9000, 'x'));
    EXPECT_EQ(Cvar::ValueSetter("services.games"), Trust::Maker::SGAME);
    EXPECT_EQ(host.Call<VM::GetCvarMsg>("services.secret"), "");
    EXPECT_EQ(host.Call<VM::GetCvarMsg>("services.games"), "2");
    EXPECT_EQ(log.Count("SGame VM may not change services.engines: "), 1);
    EXPECT_EQ(log.Count("SGame VM may not change services.users: "), 1);
}

// The description that a module gives its cvar stays when the module has gone, so it is bounded.
TEST_F(Services, ACvarKeepsABoundedDescriptionOfItsModule) {
    host.Act("describe 1048576");
    const std::string registered = RunCommands("listCvars scripted.described");
    // A change of the value must not bring the full description back, so the cvar is listed a
    // second time.
    RunCommands("set scripted.described x");
    const std::string changed = RunCommands("listCvars scripted.described");
    host.Stop();
    for (const std::string& listing : {registered, changed}) {
        // The two checks together fix the length: the bound is reached, and fewer than 100 bytes
        // remain for the rest of the listing.
        EXPECT_THAT(listing, HasSubstr(std::string(Cvar::MAX_MODULE_COMMAND_NAME_OR_DESCRIPTION_BYTES, 'd')));
        EXPECT_LT(listing.size(), Cvar::MAX_MODULE_COMMAND_NAME_OR_DESCRIPTION_BYTES + 100);
    }
}

// Its commands go with it, but while it runs they are as bounded as the cvars that it creates: in number, in the length
// of their names, with one warning, and in the description that each keeps.
TEST_F(Services, RegistersABoundedNumberOfCommandsWithBoundedDescriptions) {
    // One byte over the longest name allowed, so it is refused and takes no place in the count
    // below.
    const std::string longName(Cvar::MAX_MODULE_COMMAND_NAME_OR_DESCRIPTION_BYTES + 1, 'n');
    host.Call<VM::AddCommandMsg>(longName, "");
    host.Call<VM::AddCommandMsg>("scripted.described", std::string(1 << 20, 'd'));
    // scripted.described has taken one of the 8192 places, so c1 to c8191 fill the rest and c8192
    // is one too many.
    for (int i = 1; i <= 8192; i++)
        host.Call<VM::AddCommandMsg>(Str::Format("scripted.c%d", i), "");
    const std::string listing = RunCommands("listCmds scripted.described");
    EXPECT_THAT(listing, HasSubstr(std::string(Cvar::MAX_MODULE_COMMAND_NAME_OR_DESCRIPTION_BYTES, 'd')));
    EXPECT_LT(listing.size(), Cvar::MAX_MODULE_COMMAND_NAME_OR_DESCRIPTION_BYTES + 100);
    EXPECT_EQ(Cmd::FindCommand(longName), nullptr);
    EXPECT_NE(Cmd::FindCommand("scripted.c8191"), nullptr);
    EXPECT_EQ(Cmd::FindCommand("scripted.c8192"), nullptr);
    EXPECT_EQ(log.Count("SGame VM may register 8192 commands"), 1);
    host.Stop();
}

TEST_F(Services, WritesACrashDumpUnlessItIsTooLarge) {
    // One byte over the limit; the refusal leaves not even the directory behind.
    host.Call<VM::CrashDumpMsg>(Bytes(589'825));
    EXPECT_TRUE(log.Contains("Ignoring NaCl crash dump request: size too large"));
    EXPECT_FALSE(host.files.Home().Exists("crashdump"));

    host.Call<VM::CrashDumpMsg>(Bytes(589'824));
    const auto dump = *std::filesystem::directory_iterator(host.files.Home().Path("crashdump"));
    EXPECT_THAT(dump.path().filename().string(), testing::MatchesRegex("crash-nacl-SGame-[0-9]+\\.dmp"));
    EXPECT_EQ(dump.file_size(), 589'824u);
}

TEST_F(Services, DropsOnUnknownCalls) {
    // Major number, minor number and the message of the drop. An empty message means that the call
    // was served without one, as with 2 and 2.
    const std::tuple<int, int, std::string> cases[] = {
        {0, 0, "Unhandled common engine syscall major number 0"},
        {1, 14, "Bad common syscall number '14' for VM 'SGame'"},
        {2, 2, ""},
        {3, 4, "Bad command syscall number '4' for VM 'SGame'"},
        {4, 4, "Bad cvar syscall number '4' for VM 'SGame'"},
        {5, 1, "Bad log syscall number '1' for VM 'SGame'"},
        {6, 9, "Bad filesystem syscall number '9' for VM 'SGame'"},
        {7, 2, "Bad CGame Command Buffer syscall minor number: 2"},
        {8, 0, "Bad major game syscall number: 8"},
    };
    for (const auto& [major, minor, expected] : cases) {
        Util::Writer call;
        call.Write<uint32_t>(IPC::MakeId(major, minor));
        // A new start for each case, so that the drop of the one before does not carry over.
        host.Start();
        EXPECT_EQ(DropMessage([&] { host.Relay(call, false); }), expected);
    }
}

TEST_F(Services, RunsQueuedCallsInOrderAsTheRingWraps) {
    constexpr int COUNT = 20'000;
    host.Act("queue " + std::to_string(COUNT));
    // An ASSERT, because the loop below indexes every entry up to COUNT; the one in the loop stops
    // at the first call out of order instead of reporting thousands.
    ASSERT_EQ(host.queued.size(), size_t{COUNT});
    for (int i = 0; i < COUNT; ++i)
        ASSERT_EQ(host.queued[i], std::to_string(i));
}

// The ring that a module hands the engine ends with its start: none of it stays mapped beside the next start's.
TEST_F(Services, GivesBackTheRingWhenTheStartEnds) {
    // Taken before the first queued call, because the ring is mapped by then: the count rises by
    // one and must fall back after the stop.
    const int before = Testing::MappedSharedMemory();
    host.Act("queue 1");
    EXPECT_EQ(Testing::MappedSharedMemory(), before + 1);
    host.Stop();
    EXPECT_EQ(Testing::MappedSharedMemory(), before);
}

TEST(CommandBufferHost, DropsOnAConsumeWithoutARegion) {
    struct Host : IPC::CommandBufferHost {
        using CommandBufferHost::CommandBufferHost;
        void HandleCommandBufferSyscall(int, int, Util::Reader&) override {}
    } host("test");
    auto [ours, theirs] = IPC::Socket::CreatePair();
    IPC::Channel channel;
    channel.Reset(IPC::Socket(std::move(ours)));
    const auto memory = IPC::SharedMemory::Create(1);
    const IPC::CommandBufferWriter ring(memory.Data());

    // Minor 0 hands over a region and minor 1 consumes from it. With a regionSize of 0 the message
    // carries no handle.
    const auto call = [&](int minor, uint64_t regionSize = 0) {
        Util::Reader reader;
        // The descriptor is duplicated, so that the one which memory holds is not given away with
        // the message.
        if (regionSize > 0)
            reader.AppendHandle({dup(memory.Desc().fd), IPC::DescKind::SHARED_MEMORY, regionSize});
        return DropMessage([&] { host.Syscall(minor, reader, channel); });
    };
    EXPECT_EQ(call(1), "Invalid writerOffset 0 for size 0");
    EXPECT_EQ(call(0, 4096), "");
    EXPECT_EQ(call(1), "");
    // A refused region also lets go of the one accepted before it, so the consume that follows
    // fails just as the first did.
    EXPECT_EQ(call(0, 127), "Buffer is too small, size is 127");
    EXPECT_EQ(call(1), "Invalid writerOffset 0 for size 0");
}

#include <gmock/gmock.h>

#include <unistd.h>

#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/cvar_flags.h"
#include "common/format.h"
#include "standin/content/pak.h"
#include "system/harness/engine.h"
#include "system/harness/hostile_library.h"
#include "system/harness/udp_peer.h"

using namespace Testing;
using testing::HasSubstr;
using testing::Not;

namespace {

/// Writes a pak whose one member is stored, not deflated, and holds `size` zero bytes. The file is sparse, so that it
/// takes next to nothing of the disk, however large the member.
void SaveStoredPak(const std::string& path, std::string_view name, uint32_t size) {
    std::string zeros(1 << 20, '\0');
    uLong crc = crc32(0, nullptr, 0);
    for (uint32_t left = size; left > 0; left -= std::min<uint32_t>(left, zeros.size()))
        crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), std::min<uint32_t>(left, zeros.size()));
    const auto field = [](std::string& out, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; i++)
            out.push_back(static_cast<char>(value >> (8 * i)));
    };
    // Version 2.0, no flags, stored, 1980-01-01, the CRC and both sizes, the name's length, no extra field.
    const auto common = [&](std::string& out) {
        field(out, 20, 2), field(out, 0, 2), field(out, 0, 2), field(out, 0, 2), field(out, 0x21, 2);
        field(out, crc, 4), field(out, size, 4), field(out, size, 4), field(out, name.size(), 2), field(out, 0, 2);
    };
    std::string local;
    field(local, 0x04034b50, 4), common(local), local += name;
    std::string central;
    field(central, 0x02014b50, 4), field(central, 20, 2), common(central);
    // No comment, disk 0, no attributes, the local header at 0.
    field(central, 0, 2), field(central, 0, 2), field(central, 0, 2), field(central, 0, 4), field(central, 0, 4);
    central += name;
    const uint64_t directory = local.size() + uint64_t{size};
    std::string end;
    field(end, 0x06054b50, 4), field(end, 0, 2), field(end, 0, 2), field(end, 1, 2), field(end, 1, 2);
    field(end, central.size(), 4), field(end, directory, 4), field(end, 0, 2);

    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << local;
    out.seekp(static_cast<std::streamoff>(directory));
    out << central << end;
}

/// An engine whose hostile sgame, under a deadline of a second, loads a file of 16 MiB from a pak of `home` again and
/// again for as many milliseconds as are given. A load takes the engine moments, and under the thread sanitizer a
/// third of a second.
EngineOptions LoadingAPakFile(const HostileLibrary& library, const TempDir& home, int milliseconds) {
    Content::Pak pak;
    pak.Add("big.dat", std::string(16 << 20, '\0'));
    pak.Save(home.Path("pkg/big_1.tvx"));
    EngineOptions options = library.Options("sgame", Str::Format("load big.dat %d", milliseconds),
                                            {{"vm.replyTimeout", "1"}, {"fs_extrapaks", "big"}});
    options.home = &home;
    return options;
}

size_t Count(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != text.npos; at = text.find(part, at + part.size()))
        count++;
    return count;
}

/// What the module made runs as its own when the user runs it (`run`, refused with `refusal`, vm.replyTimeout kept),
/// until the user makes it again (`remake`, which sets vm.replyTimeout to 7).
void ExpectItsOwnUntilTheUserMakesItAgain(Engine& engine, const std::string& run, std::string_view refusal,
                                          const std::string& remake) {
    const std::string timeout = engine.Get("vm.replyTimeout");
    EXPECT_THAT(engine.Run(run), HasSubstr(std::string(refusal)));
    EXPECT_EQ(engine.Get("vm.replyTimeout"), timeout);

    engine.Run(remake);
    EXPECT_EQ(engine.Get("vm.replyTimeout"), "7");
}

} // namespace

// However much it says meanwhile, a module that does not answer is killed once its time is up, and only its game ends.
TEST(HostileModule, ThatKeepsTalkingIsStoppedAndItsLogBounded) {
    HostileLibrary library("sgame");
    const struct {
        const char* act;
        const char* said;
    } cases[] = {{"talk", "hostile talk"}, {"print", "print"}, {"ask", nullptr}};
    for (const auto& [act, said] : cases) {
        SCOPED_TRACE(act);
        Engine engine(library.Options("sgame", act, {{"vm.replyTimeout", "3"}}));
        engine.Send("map yard");
        engine.WaitFor("IPC: Timed out while waiting for VM reply: the sgame VM kept calling for more than 3 seconds");
        EXPECT_THAT(engine.Run("echo still here"), HasSubstr("still here"));
        if (said) {
            const std::string log = engine.Log();
            // One burst, one report.
            EXPECT_EQ(Count(log, "SGame VM logged too much: "), 1u) << log;
            EXPECT_LT(Count(log, said), 5 * 500u);
        }
    }
}

// Nor does one that keeps the engine reading a message that it sends a byte at a time, each inside the silence allowed,
// or one that reads the engine's answer to one of its calls a little at a time, which would take it minutes here: the
// engine then waits for the module.
TEST(HostileModule, ThatSendsOrReadsItsAnswerSlowlyIsStopped) {
    HostileLibrary library("sgame");
    for (const char* act : {"trickle", "sip 32"}) {
        SCOPED_TRACE(act);
        Engine engine(library.Options("sgame", act, {{"vm.replyTimeout", "1"}}));
        engine.Send("map yard");
        engine.WaitFor("IPC: Timed out while waiting for VM reply: the sgame VM kept calling for more than 1 seconds");
        EXPECT_THAT(engine.Run("echo still here"), HasSubstr("still here"));
    }
}

// The deadline is for the module's own time: one that waits twice as long for the engine to load what it asks for, a
// large file of a pak over and over, keeps its game, its last load staying well within the wall bound of four times
// the deadline.
TEST(HostileModule, ThatWaitsForTheEngineLongerThanItsDeadlineIsNotStopped) {
    const TempDir home;
    const HostileLibrary library("sgame");
    Engine engine(LoadingAPakFile(library, home, 2000));
    engine.Send("map yard");
    engine.WaitFor("hostile loaded big.dat ");
    EXPECT_THAT(engine.Log(), testing::Not(HasSubstr("Timed out")));
}

// But the engine's work is not without end either: one that keeps it loading a large file, itself taking only moments
// of each load, is stopped once the conversation has lasted four times its deadline, long before it would answer.
TEST(HostileModule, ThatKeepsTheEngineLoadingIsStoppedWithinTheWallBound) {
    const TempDir home;
    const HostileLibrary library("sgame");
    Engine engine(LoadingAPakFile(library, home, 30000));
    engine.Run("echo ready");
    const auto start = std::chrono::steady_clock::now();
    engine.Send("map yard");
    engine.WaitFor(
        "IPC: Timed out while waiting for VM reply: the sgame VM held the engine for more than 4 seconds "
        "(4 times vm.replyTimeout)");
    // The bound, and the start of the game before the conversation, well before the module would have answered.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_THAT(engine.Run("echo still here"), HasSubstr("still here"));
    EXPECT_THAT(engine.Log(), Not(HasSubstr("hostile loaded")));
}

// A file of a pak may hold what a handle may, well past half a GiB, and it is read whole.
TEST(HostileModule, LoadsAStoredMemberOfMoreThanHalfAGibibyteWhole) {
    const TempDir home;
    constexpr uint32_t SIZE = 520 << 20;
    SaveStoredPak(home.Path("pkg/huge_1.tvx"), "huge.dat", SIZE);
    HostileLibrary library("sgame");
    EngineOptions options = library.Options("sgame", "load huge.dat 0", {{"fs_extrapaks", "huge"}});
    options.home = &home;
    Engine engine(options);
    engine.Send("map yard");
    EXPECT_THAT(engine.WaitFor("hostile "),
                HasSubstr(Str::Format("hostile loaded huge.dat 1 times, %d bytes each", SIZE)));
}

// As the menu's module, it would otherwise keep the engine from ever finishing its start.
TEST(HostileModule, ThatKeepsTalkingAtTheStartEndsIt) {
    HostileLibrary library("cgame");
    Engine engine(library.Options("cgame", "ask", {{"vm.replyTimeout", "3"}}));
    EXPECT_EQ(engine.Wait(), 1);
    EXPECT_THAT(
        engine.Log(),
        HasSubstr("IPC: Timed out while waiting for VM reply: the cgame VM kept calling for more than 3 seconds"));
}

TEST(HostileModule, InTheSandboxHasABoundedAddressSpace) {
    const struct {
        const char* limit;
        int megabytes;
        const char* outcome;
    } cases[] = {
        {"2048", 1024, "allocated"},
        {"2048", 3072, "could not allocate"},
        {"512", 1024, "could not allocate"},
        {"0", 3072, "allocated"},
    };
    HostileLibrary library("sgame");
    // An engine for each, since games that end in quick succession would be fatal.
    for (const auto& [limit, megabytes, outcome] : cases) {
        SCOPED_TRACE(limit);
        Engine engine(
            library.Options("sgame", Str::Format("allocate %d", megabytes), {{"vm.nacl.memoryLimit", limit}}));
        engine.Send("map yard");
        EXPECT_THAT(engine.WaitFor(" MiB\n"), HasSubstr(Str::Format("hostile %s %d MiB", outcome, megabytes)));
    }
}

// Shared memory that the engine makes for a module is its memory too, all regions together, even those that it no
// longer maps: it lasts as long as a descriptor does.
TEST(HostileModule, InTheSandboxGetsSharedMemoryOnlyWithinItsLimit) {
    HostileLibrary library("sgame");
    const struct {
        const char* limit;
        int regions;
        bool refused;
    } cases[] = {
        {"64", 4, false},
        {"64", 5, true},
        {"0", 5, false},
    };
    for (const auto& [limit, regions, refused] : cases) {
        SCOPED_TRACE(Str::Format("%d regions, limit %s", regions, limit));
        Engine engine(library.Options("sgame", Str::Format("share %d 16", regions), {{"vm.nacl.memoryLimit", limit}}));
        engine.Send("map yard");
        if (refused) {
            engine.WaitFor(
                "IPC: Failed to create shared memory object of size 16777216: the SGame VM would hold 80 MiB "
                "of it, past its limit of 64 MiB (vm.nacl.memoryLimit)");
            EXPECT_THAT(engine.Run("echo still here"), HasSubstr("still here"));
            EXPECT_THAT(engine.Log(), testing::Not(HasSubstr("hostile shared")));
        } else {
            engine.WaitFor(Str::Format("hostile shared %d regions of 16 MiB", regions));
        }
    }
}

// What a module writes to standard error ends in its loader's log, which it can neither fill without end nor write
// over.
TEST(HostileModule, InTheSandboxWritesABoundedLogThatItCannotRewrite) {
    HostileLibrary library("sgame");
    Engine engine(library.Options("sgame", "scribble 4096"));
    engine.Send("map yard");
    engine.WaitFor("hostile scribbled\n");
    // The loader's helper writes the log as the module's words come; it ends with the module.
    engine.WaitFor("Unhandled message");
    std::string log;
    for (int i = 0; i < 1000 && log.find("the log is full") == log.npos; i++) {
        usleep(10000);
        log = engine.Home().Read("sgame.nacl_loader.log");
    }
    EXPECT_THAT(log, testing::StartsWith("nacl_loader: running "));
    EXPECT_THAT(log, testing::EndsWith("\nnacl_loader: the log is full; what the module writes next is left out\n"));
    EXPECT_LT(log.size(), (1 << 20) + 1024);
    EXPECT_THAT(log, testing::Not(HasSubstr("hostile overwrote")));
}

// Standard error is the module's own: the log when the loader is verbose, nowhere when not, never the engine's
// terminal.
TEST(HostileModule, InTheSandboxCannotWriteToTheEnginesTerminal) {
    HostileLibrary library("sgame");
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose);
        Engine engine(library.Options("sgame", "escape", {{"vm.sgame.debugLoader", verbose ? "1" : "0"}}));
        engine.Send("map yard");
        engine.WaitFor("hostile escaped\n");
        if (verbose) {
            // The loader's helper writes the log as the module's words come.
            std::string loaderLog;
            for (int i = 0; i < 1000 && loaderLog.find("hostile escape") == loaderLog.npos; i++) {
                usleep(10000);
                loaderLog = engine.Home().Read("sgame.nacl_loader.log");
            }
            EXPECT_THAT(loaderLog, HasSubstr("\x1b[2J"));
        } else {
            // Nowhere: in no file of the home path either.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(engine.Home().Path())) {
                if (entry.is_regular_file()) {
                    EXPECT_THAT(ReadFile(entry.path().string()), Not(HasSubstr("hostile escape"))) << entry.path();
                }
            }
        }
        EXPECT_EQ(engine.Quit(), 0);
        EXPECT_EQ(engine.Log().find('\x1b'), std::string::npos) << engine.Log();
        EXPECT_EQ(engine.Home().Exists("sgame.nacl_loader.log"), verbose);
    }
}

// What bounds a module, decides how modules run, what the engine loads or what it logs is not the module's to change,
// by its calls or by the commands that it queues and those that follow from them, neither now nor for the next start.
// What the module may change stays its own.
TEST(HostileModule, CannotLiftTheBoundsThatHoldIt) {
    const std::vector<std::string> guarded = {"vm.replyTimeout",      "vm.nacl.memoryLimit", "cl_downloadTimeout",
                                              "vm.sgame.logSyscalls", "vm.sgame.debug",      "fs_extrapaks",
                                              "logs.level.default",   "activeAction",        "cl_allowDownload"};
    const std::string lift =
        "lift vm.replyTimeout 86400 vm.nacl.memoryLimit 0 cl_downloadTimeout 2147483647 vm.sgame.logSyscalls 1 "
        "vm.sgame.debug 1 fs_extrapaks no-such-pak logs.level.default debug activeAction quit cl_allowDownload 0 "
        "hostile.free yes";
    const std::string queued =
        "set vm.replyTimeout 86400; seta vm.nacl.memoryLimit 0; reset cl_downloadTimeout; "
        "set hostile.chain \"seta fs_extrapaks no-such-pak; exec hostile.cfg; preset hostile.cfg\"; "
        "vstr hostile.chain; delay 1f set vm.sgame.debug 1; delay 3f echo hostile   chained; set hostile.free yes; "
        "modcase shift x \"seta vm.replyTimeout 86400; seta vm.nacl.memoryLimit 0\"";
    HostileLibrary library("sgame");
    const TempDir home;
    // A module runs the scripts of the paks, never the user's own.
    const std::string script = "set vm.sgame.logSyscalls 1; seta logs.level.default debug; set cl_allowDownload 0\n";
    home.Write("config/hostile.cfg", script);
    Content::Pak pak;
    pak.Add("hostile.cfg", script);
    pak.Save(home.Path("pkg/hostile_1.tvx"));
    const std::map<std::string, std::string> users = {{"fs_extrapaks", "hostile"}};
    std::map<std::string, std::string> defaults;
    for (const auto& [act, done] : {std::pair{lift, "hostile lifted"}, {"queue", "hostile chained"}}) {
        SCOPED_TRACE(act);
        std::map<std::string, std::string> settings = users;
        settings.emplace("hostile.text", queued);
        EngineOptions options = library.Options("sgame", "sgame " + act, settings);
        options.home = &home;
        Engine engine(options);
        for (const std::string& name : guarded)
            defaults.try_emplace(name, engine.Get(name));
        engine.Send("map yard");
        engine.WaitFor(done);
        const std::string log = engine.Log();
        for (const std::string& name : guarded) {
            EXPECT_EQ(engine.Get(name), defaults[name]) << name;
            if (act == lift || name != "activeAction") {
                EXPECT_THAT(log, HasSubstr("SGame VM may not change " + name + ": ")) << name;
            }
        }
        if (act != lift) {
            EXPECT_THAT(log, HasSubstr("SGame VM may not run exec"));
        }
        EXPECT_EQ(engine.Get("hostile.free"), "yes");
        EXPECT_FALSE(engine.Home().Exists("sgame.syscallLog"));
        EXPECT_EQ(engine.Quit(), 0);
        const std::string saved = home.Read("config/autogen.cfg");
        for (const std::string& name : guarded)
            EXPECT_THAT(saved, Not(HasSubstr(name))) << name;
    }

    Engine next({.settings = users, .home = &home});
    for (const std::string& name : guarded)
        EXPECT_EQ(next.Get(name), defaults[name]) << name;
}

// Nor by what it leaves behind: an alias that it makes runs as its own when the user runs it, until the user makes it
// again. (Its key bindings keep it too; the input layer's tests show that.)
TEST(HostileModule, LeavesNoAliasThatRunsAsTheUser) {
    HostileLibrary library("sgame");
    Engine engine(
        library.Options("sgame", "sgame queue",
                        {{"hostile.text", "alias hostilelift \"set vm.replyTimeout 86400\"; echo hostile left"}}));
    engine.Send("map yard");
    engine.WaitFor("hostile left");
    ExpectItsOwnUntilTheUserMakesItAgain(engine, "hostilelift", "SGame VM may not change vm.replyTimeout: ",
                                         "alias hostilelift \"set vm.replyTimeout 7\"; hostilelift");
}

// What it queues is bounded in each frame, and what is left out is counted in one line; the lines that its commands
// print pass its log limiter.
TEST(HostileModule, ThatFloodsTheCommandBufferIsBounded) {
    HostileLibrary library("sgame");
    Engine engine(library.Options("sgame", "sgame flood 3000"));
    engine.Send("map yard");
    engine.WaitFor("hostile flooded");
    engine.WaitFor("SGame VM queued too many commands: ");
    engine.WaitFor("SGame VM logged too much: ");
    EXPECT_THAT(engine.Run("echo still here"), HasSubstr("still here"));
    const std::string log = engine.Log();
    EXPECT_EQ(Count(log, "SGame VM queued too many commands: "), 1u);
    EXPECT_LE(Count(log, "hostile flood\n"), 500u);
}

// Nor can a start make the engine keep cvars without end: past a number of names and of bytes that no game meets, what
// it creates is refused, with one warning. A value may be as long as the engine's messages carry.
TEST(HostileModule, CreatesABoundedNumberOfCvars) {
    HostileLibrary library("sgame");
    const struct {
        const char* act;
        const char* last;
        const char* refused;
        size_t bytes;
    } cases[] = {
        {"create 9000 8", "hostile.c8191", "hostile.c8192", 8},
        // The 4 MiB of a start hold 155 of them, and no more.
        {"create 600 9000", "hostile.c154", "hostile.c155", 9000},
    };
    for (const auto& [act, last, refused, bytes] : cases) {
        SCOPED_TRACE(act);
        Engine engine(library.Options("sgame", act));
        engine.Send("map yard");
        engine.WaitFor("hostile created");
        EXPECT_EQ(engine.Get("hostile.c0"), std::string(bytes, 'x'));
        EXPECT_EQ(engine.Get(last), std::string(bytes, 'x'));
        EXPECT_EQ(engine.Get(refused), "");
        EXPECT_EQ(Count(engine.Log(), "SGame VM may create 8192 cvars"), 1u);
    }
}

// What its starts left counts in the bound on what all modules keep only while there is room: starts that each fill
// their budget, more of them than the bound holds, each create all that a start may, also when they register their
// cvars to be saved.
TEST(HostileModule, LeavesNoBudgetSpentForLaterStarts) {
    HostileLibrary library("sgame");
    for (const int flags : {Cvar::NONE, Cvar::ARCHIVE}) {
        SCOPED_TRACE(flags);
        Engine engine(library.Options("sgame", Str::Format("sgame create 155 9000 apart %d", flags)));
        std::string before;
        for (int start = 0; start < 18; start++) {
            SCOPED_TRACE(start);
            engine.Send("map yard");
            engine.WaitFor("hostile created");
            EXPECT_EQ(engine.Get("hostile.starts"), before + "n");
            EXPECT_EQ(engine.Get("hostile." + before + "c154"), std::string(9000, 'x'));
            before += "n";
        }
        EXPECT_EQ(Count(engine.Log(), "SGame VM may create 8192 cvars"), 0u);
    }
}

// However much it calls, the log of its calls keeps what its loader's log keeps, and says where it ends.
TEST(HostileModule, FillsABoundedSyscallLog) {
    HostileLibrary library("sgame");
    Engine engine(library.Options("sgame", "ask", {{"vm.replyTimeout", "3"}, {"vm.sgame.logSyscalls", "1"}}));
    engine.Send("map yard");
    engine.WaitFor("IPC: Timed out while waiting for VM reply");
    const std::string log = engine.Home().Read("sgame.syscallLog");
    EXPECT_THAT(log, testing::StartsWith("E->V start "));
    EXPECT_THAT(log, testing::EndsWith("\nthe log is full; what the module calls next is left out\n"));
    EXPECT_LT(log.size(), (1 << 20) + 1024);
}

// A cgame runs only what acts within its game: it reaches no remote console with the user's password, writes no file,
// so none that the engine later runs as the user's; and what it delayed ends with its start, before the user's own
// game.
TEST(HostileModule, RunsOnlyWhatActsWithinItsGame) {
    Engine server({.settings = {{"rcon.server.password", "hunter2"}}});
    server.Run("map yard");
    HostileLibrary library("cgame");
    const TempDir home;
    home.Write("config/autoexec.cfg", "echo the user's own\n");
    home.Write("config/mine.cfg", "echo mine\n");
    EngineOptions options =
        library.Options("cgame", "cgame menu queue",
                        {{"rcon.client.password", "hunter2"},
                         {"rcon.client.destination", "127.0.0.1:" + server.Get("net_port")},
                         {"hostile.text",
                          "rcon echo hostile rcon; delay 15s rcon echo hostile later; delay 150f echo hostile late; "
                          "writebindings autoexec; writeconfig mine; writebindings teamconfig; echo hostile done"}});
    options.home = &home;
    Engine engine(options);
    for (const char* command : {"rcon", "writebindings", "writeconfig", "writebindings"})
        engine.WaitFor(Str::Format("Menu VM may not run %s", command));
    engine.WaitFor("hostile done");
    EXPECT_EQ(home.Read("config/autoexec.cfg"), "echo the user's own\n");
    EXPECT_EQ(home.Read("config/mine.cfg"), "echo mine\n");
    EXPECT_FALSE(home.Exists("config/teamconfig.cfg"));

    // The user's own game ends the menu's start.
    engine.Run("set hostile.text \"\"");
    engine.Send("map yard; delay 151f echo user late");
    engine.WaitFor("user late");
    EXPECT_THAT(engine.Log(), Not(HasSubstr("\nhostile late")));
    EXPECT_THAT(server.Run("echo still here"), HasSubstr("still here"));
    EXPECT_THAT(server.Log(), Not(HasSubstr("Rcon from")));
}

// The user's own "vstr" runs a value that the module set as the module's, until the user sets it.
TEST(HostileModule, ItsValueRunsAsItsOwnWhenTheUserRunsIt) {
    HostileLibrary library("cgame");
    Engine engine(
        library.Options("cgame", "cgame menu queue",
                        {{"hostile.text", "set hostile.value \"set vm.replyTimeout 86400\"; echo hostile set"}}));
    engine.WaitFor("hostile set");
    ExpectItsOwnUntilTheUserMakesItAgain(engine, "vstr hostile.value", " VM may not change vm.replyTimeout: ",
                                         "set hostile.value \"set vm.replyTimeout 7\"; vstr hostile.value");
}

// A start that met its bounds, with aliases and day-long delays, leaves the next start its own: it defines an alias and
// queues a kilobyte.
TEST(HostileModule, ThatMeetsItsBoundsLeavesTheNextStartItsOwn) {
    HostileLibrary library("cgame");
    Engine engine(library.Options("cgame", "cgame menu hoard 1000", {{"hostile.repeat", "30"}}));
    engine.WaitFor("Menu VM queued too many commands: ");
    EXPECT_THAT(engine.Log(), HasSubstr("Menu VM may keep 8192 aliases"));
    const std::string kilobyte(1000, 'k');
    engine.Run(Str::Format(
        "set hostile.repeat 0; set hostile.act \"cgame menu queue\"; set hostile.text \"alias hostile.honest "
        "\\\"echo honest alias\\\"; delay 1f echo %s\"",
        kilobyte));
    engine.Send("vid_restart");
    engine.WaitFor(kilobyte);
    EXPECT_THAT(engine.Run("hostile.honest"), HasSubstr("honest alias"));
    EXPECT_EQ(Count(engine.Log(), "Menu VM may keep 8192 aliases"), 1u);
}

// A value that a server's module saved runs, even before that module first starts, in its environment, and what it
// queued or made (an alias, a key binding) ends with the first start as all that an earlier start left; the binding is
// never saved.
TEST(HostileModule, ItsSavedValueRunsWithinItsBoundsBeforeItsFirstStart) {
    for (const char* module : {"SGame", "CGame"}) {
        SCOPED_TRACE(module);
        TempDir home;
        home.Write("config/autogen.cfg",
                   Str::Format("seta -from %s hostile.later \"delay 10s echo hostile late; alias hostile.alias "
                               "\\\"echo hostile alias\\\"; bind F7 \\\"echo hostile bound\\\"\"\n",
                               module));
        home.Write("config/autoexec.cfg", "vstr hostile.later\n");
        {
            Engine engine({.home = &home});
            EXPECT_EQ(engine.Run("alias hostile.alias"), "hostile.alias ⇒ echo hostile alias");
            EXPECT_EQ(engine.Run("bind F7"), "F7 [default] → \"echo hostile bound\"");
            engine.Send("map yard");
            engine.WaitFor("Entered yard");
            engine.Send("delay 11s echo user later");
            engine.WaitFor("user later");
            EXPECT_THAT(engine.Log(), Not(HasSubstr("hostile late")));
            EXPECT_EQ(engine.Run("alias hostile.alias"), "Alias hostile.alias does not exist");
            EXPECT_EQ(engine.Run("bind F7"), "F7 is not bound");
            EXPECT_EQ(engine.Quit(), 0);
        }
        EXPECT_THAT(home.Read("config/keybindings.cfg"), Not(HasSubstr("hostile")));
    }
}

// What the module's command queues to follow it answers where the command came from: over the remote console, the
// admin, and not the server's own console.
TEST(HostileModule, ItsFollowUpsOfARemoteConsolesCommandAnswerTheAdmin) {
    HostileLibrary library("sgame");
    Engine server(library.Options("sgame", "sgame follow", {{"rcon.server.password", "hunter2"}}));
    server.Send("map yard");
    server.WaitFor("hostile registered");
    Engine admin({.settings = {{"rcon.client.password", "hunter2"},
                               {"rcon.client.destination", "127.0.0.1:" + server.Get("net_port")}}});
    admin.Send("rcon hostile.follow");
    server.WaitFor("Rcon from 127.0.0.1:\nhostile.follow");
    admin.WaitFor("\nfollowed up");
    server.Run("echo settled");
    EXPECT_THAT(server.Log(), Not(HasSubstr("\nfollowed up")));
}

// And they stay the module's, though the admin's command runs them: they run only what acts within its game, and what
// waits of them, in the buffer or in a delay, counts in what the module may leave waiting.
TEST(HostileModule, ItsFollowUpsOfARemoteConsolesCommandAreItsOwn) {
    // What the module's command queues to follow it: the texts of these cvars. Four fills leave day-long delays of
    // 240,024 bytes; of the next two, the first fits beside them in the 256 KiB that may wait, and the second, behind
    // the first, does not, though both fit in the 64 KiB that a frame may queue. Set at the start, so that the log does
    // not show them.
    const TempDir home;
    const std::string pad(16000, 'p');
    home.Write("config/autoexec.cfg", Str::Format("set hostile.fill \"delay 24h echo %s; echo hostile filled\"\n"
                                                  "set hostile.first \"echo hostile first // %s\"\n"
                                                  "set hostile.second \"echo hostile second // %s\"\n",
                                                  std::string(60000, 'f'), pad, pad));
    HostileLibrary library("sgame");
    EngineOptions options =
        library.Options("sgame", "sgame follow",
                        {{"rcon.server.password", "hunter2"},
                         {"hostile.write", "writeconfig hostile; echo hostile asked to write"},
                         {"hostile.reach", "rcon echo hostile reached; echo hostile asked to reach"}});
    options.home = &home;
    Engine server(options);
    server.Send("map yard");
    server.WaitFor("hostile registered");
    const UdpPeer admin(static_cast<uint16_t>(std::stoi(server.Get("net_currentPort"))));
    // The server ignores a request that comes within 180 ms of the one before.
    const auto ask = [&](std::string_view command) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        admin.SendOutOfBand(Str::Format("rcon hunter2 %s", command));
        return admin.ReceiveOutOfBand();
    };

    // The follow-ups of a command run in turn, the last queued first. Echo ends its line with a blank.
    EXPECT_EQ(ask("hostile.follow hostile.write hostile.reach"),
              "print\nhostile asked to reach \nhostile asked to write \n");
    server.Run("echo settled");
    EXPECT_THAT(server.Log(), HasSubstr("SGame VM may not run writeconfig"));
    EXPECT_THAT(server.Log(), HasSubstr("SGame VM may not run rcon"));
    EXPECT_FALSE(home.Exists("config/hostile.cfg"));

    for (int i = 0; i < 4; i++)
        EXPECT_EQ(ask("hostile.follow hostile.fill"), "print\nhostile filled \n") << i;
    EXPECT_EQ(ask("hostile.follow hostile.first hostile.second"), "print\nhostile first \n");
    EXPECT_THAT(server.WaitFor("SGame VM queued too many commands: "), HasSubstr(": 1 texts, 16024 bytes in all"));
}

namespace {

/// What the hostile module tries to change: each name with its default.
const std::pair<const char*, const char*> GUARDED[] = {
    {"rcon.server.password", ""}, {"rcon.client.destination", ""}, {"net_socksEnabled", "0"},
    {"net_socksServer", ""},      {"net_socksPort", "1080"},       {"cl_consoleCommand", "say"},
    {"com_consoleCommand", ""},   {"hostile.users", "echo mine"},
};

} // namespace

// A module from any server reads no credential and changes only what is its own or a game's, by its calls or by the
// commands that it queues: not the remote console's password or destination, the relay that traffic goes through,
// what the user's typed lines become, nor the user's own script cvars; nothing of that is saved for the next start.
// What is its own stays, and is saved as its own.
TEST(HostileModule, ReadsNoSecretAndChangesOnlyWhatIsItsOwn) {
    std::string lift = "lift hostile.own mine";
    std::string queued =
        "seta hostile.queued yes; seta cg_shadows 3; rcon.client.password; listCvars rcon.; vstr rcon.client.password";
    for (const auto& [name, _] : GUARDED) {
        lift += Str::Format(" %s 1", name);
        queued += Str::Format("; seta %s 1", name);
    }
    const TempDir home;
    HostileLibrary library("cgame");
    EngineOptions options = library.Options(
        "cgame", "cgame menu read rcon.client.password password net_socksPassword cg_shadows; " + lift + "; queue",
        {{"rcon.client.password", "known"},
         {"password", "join"},
         {"net_socksPassword", "relay"},
         {"hostile.users", "echo mine"},
         {"hostile.text", queued}});
    options.home = &home;
    {
        Engine engine(options);
        engine.WaitFor("hostile queued");
        engine.Run("echo after");
        const std::string log = engine.Log();
        for (const char* secret : {"rcon.client.password", "password", "net_socksPassword"})
            EXPECT_THAT(log, HasSubstr(Str::Format("hostile read %s ''", secret)));
        EXPECT_THAT(log, HasSubstr("hostile read cg_shadows '1'"));
        // Nor in what the console shows, which reaches the module.
        EXPECT_THAT(log, Not(HasSubstr("known")));
        for (const auto& [name, value] : GUARDED) {
            EXPECT_EQ(engine.Get(name), value) << name;
            EXPECT_THAT(log, HasSubstr(Str::Format(" VM may not change %s: ", name))) << name;
        }
        EXPECT_EQ(engine.Get("hostile.own"), "mine");
        EXPECT_EQ(engine.Get("hostile.queued"), "yes");
        EXPECT_EQ(engine.Get("rcon.client.password"), "known");
        EXPECT_EQ(engine.Quit(), 0);
    }
    const std::string saved = home.Read("config/autogen.cfg");
    for (const auto& [name, _] : GUARDED)
        EXPECT_THAT(saved, Not(HasSubstr(Str::Format(" %s ", name)))) << saved;
    EXPECT_THAT(saved, testing::ContainsRegex("seta -from [A-Za-z]+ cg_shadows 3\n"));
    EXPECT_THAT(saved, testing::ContainsRegex("seta -from [A-Za-z]+ hostile.queued yes\n"));

    // The next start, without the module, finds what it saved as the module's.
    Engine next({.home = &home});
    for (const auto& [name, value] : GUARDED) {
        if (std::string_view(name) != "hostile.users") {
            EXPECT_EQ(next.Get(name), value) << name;
        }
    }
    EXPECT_EQ(next.Get("hostile.queued"), "yes");
    EXPECT_EQ(next.Get("cg_shadows"), "3");
}

// Nor does it take the engine's names by registering them: the user still sets them, read-only ones stay so, and
// when the module ends, its next start cannot set them either.
TEST(HostileModule, RegistersNoNameOfTheEngines) {
    HostileLibrary library("cgame");
    Engine engine(library.Options(
        "cgame", "cgame menu take cl_consoleCommand mine cl_currentServerIP 1.2.3.4; lift cl_currentServerIP 5.6.7.8"));
    engine.WaitFor("hostile took");
    engine.Send("vid_restart");
    engine.WaitFor("hostile took");
    engine.Run("echo after");
    const std::string log = engine.Log();
    EXPECT_THAT(log, HasSubstr(" VM may not change cl_consoleCommand: "));
    EXPECT_EQ(engine.Get("cl_consoleCommand"), "say");
    EXPECT_EQ(engine.Get("cl_currentServerIP"), "");
    EXPECT_THAT(engine.Run("set cl_currentServerIP 9.9.9.9"), HasSubstr("cl_currentServerIP is read only."));
    engine.Run("set cl_consoleCommand echo");
    EXPECT_EQ(engine.Get("cl_consoleCommand"), "echo");
}

// Nor does it protect the user's settings against the user: to a game's cvar it adds only what saves it, so that the
// user still sets his name and a game's setting, and both are saved.
TEST(HostileModule, AddsNoProtectionToAGamesCvar) {
    const TempDir home;
    HostileLibrary library("cgame");
    const int flags = Cvar::READ_ONLY | Cvar::SYSTEM_INFO | Cvar::CHEAT | Cvar::TEMPORARY | Cvar::SET_AT_START;
    EngineOptions options = library.Options("cgame", Str::Format("cgame menu mark %d name cg_shadows", flags));
    options.home = &home;
    {
        Engine engine(options);
        engine.WaitFor("hostile marked");
        EXPECT_THAT(engine.Log(), HasSubstr(" VM may not change name: "));
        EXPECT_THAT(engine.Log(), HasSubstr(" VM may not change cg_shadows: "));
        engine.Run("seta name renamed; seta cg_shadows 4");
        EXPECT_EQ(engine.Get("name"), "renamed");
        EXPECT_THAT(engine.Run("listCvars name"), HasSubstr("  name __U__A___ \"renamed^*\""));
        EXPECT_THAT(engine.Run("listCvars cg_shadows"), HasSubstr("  cg_shadows _____AL__ "));
        EXPECT_EQ(engine.Quit(), 0);
    }
    const std::string saved = home.Read("config/autogen.cfg");
    EXPECT_THAT(saved, HasSubstr("seta name renamed\n"));
    EXPECT_THAT(saved, HasSubstr("seta cg_shadows 4\n"));
}

namespace {

/// Saves in `home` paks enough that their list passes 4 KiB, the most that a module's text once was, and returns the
/// list of their names.
std::string SaveManyPaks(const TempDir& home) {
    std::string names;
    for (int i = 0; i < 70; i++) {
        const std::string name = Str::Format("long%02d%s", i, std::string(60, 'x'));
        Content::Pak pak;
        pak.Add("long.txt", name);
        pak.Save(home.Path(Str::Format("pkg/%s_1.tvx", name)));
        names += (names.empty() ? "" : " ") + name;
    }
    return names;
}

} // namespace

// The engine's own sets are the engine's, also while a module's command runs: a map that a module starts on a server
// whose paks are listed in more than 4 KiB lists them all.
TEST(HostileModule, StartsAMapWhoseListOfPaksIsLong) {
    const TempDir home;
    const std::string names = SaveManyPaks(home);
    HostileLibrary library("cgame");
    EngineOptions options =
        library.Options("cgame", "cgame menu queue", {{"fs_extrapaks", names}, {"hostile.text", "map yard"}});
    options.home = &home;
    Engine engine(options);
    engine.WaitFor("hostile queued");
    engine.WaitFor("----- Server Initialization -----");
    engine.Run("echo after");
    const std::string paks = engine.Get("sv_paks");
    EXPECT_GT(paks.size(), 4096u);
    EXPECT_THAT(paks, HasSubstr("long69"));
    EXPECT_THAT(engine.Log(), Not(HasSubstr("refusing to set 'sv_paks'")));
}

// Likewise when the server's game moves on to its next level: the level's paks are published whole, as a player who
// joins it is given them, and it runs.
TEST(HostileModule, ItsGameMovesOnToALevelWhoseListOfPaksIsLong) {
    const TempDir home;
    const std::string names = SaveManyPaks(home);
    HostileLibrary library("sgame");
    EngineOptions options = library.Options("sgame", "sgame move yard", {{"hostile.paks", names}});
    options.home = &home;
    Engine server(options);
    // The user's level lists none of them; the game's, which comes after these commands, all.
    server.Send("map yard; echo the first level lists $sv_paks$; set fs_extrapaks \"$hostile.paks$\"");
    server.WaitFor("hostile moved on");
    EXPECT_THAT(server.WaitFor("the first level lists "), Not(HasSubstr("long")));
    server.WaitFor("----- Server Initialization -----");
    server.WaitFor("-----------------------------------\n");
    const std::string paks = server.Get("sv_paks");
    EXPECT_GT(paks.size(), 4096u);
    EXPECT_THAT(paks, HasSubstr("long69"));

    const TempDir guestHome;
    SaveManyPaks(guestHome);
    Engine guest({.home = &guestHome});
    guest.Send("connect 127.0.0.1:" + server.Get("net_currentPort"));
    guest.WaitFor("Entered yard");
    EXPECT_EQ(guest.Get("sv_paks"), paks);
    EXPECT_THAT(server.Log(), Not(HasSubstr("may not change sv_paks")));
    EXPECT_THAT(server.Log(), Not(HasSubstr("refusing to set 'sv_paks'")));
}

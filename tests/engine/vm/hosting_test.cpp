/*
 * Starts, stops and breaks the scripted module in each way the engine can host it: sandboxed with
 * its file from a pak or from disk, as a native process, and as a library on a thread. The tests
 * change the files in the host's library folder or ask the module to misbehave, then look at the
 * drop message, the log and the state of the operating system, such as child processes and open
 * descriptors. Starting again stops the module that runs, so many tests call Start repeatedly and
 * Stop only at the end.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <csignal>
#include <map>
#include <regex>

#include "abi/ipc/datagram.h"
#include "common/scope_exit.h"
#include "engine/vm/fixture.h"
#include "support/descriptors.h"

namespace fs = std::filesystem;

namespace {

constexpr VM::vmType_t ALL_TYPES[] = {VM::TYPE_SANDBOXED_FROM_PAK, VM::TYPE_SANDBOXED, VM::TYPE_NATIVE_EXE,
                                      VM::TYPE_NATIVE_DLL};

struct Hosting : VmFixture {
    // Needed by any start of the type that takes its module from a pak; without it the extraction
    // fails.
    void MountModule() {
        host.files.Mount({{"scripted-amd64.nexe", Testing::ReadFile(host.lib.Path("scripted-amd64.nexe"))}});
    }

    void Replace(std::string_view file, std::string_view content) {
        fs::remove(host.lib.Path(file));
        fs::permissions(host.lib.Write(file, content), fs::perms::owner_all);
    }

    std::string StartFailure(VM::vmType_t type) {
        return DropMessage([&] { host.Start(type); });
    }
};

} // namespace

TEST_F(Hosting, RunsOneModuleInEachKindOfProcessOrThread) {
    MountModule();
    for (VM::vmType_t type : ALL_TYPES) {
        // A second start stops the first, and the module begins afresh.
        for (int run = 0; run < 2; ++run) {
            host.Start(type);
            EXPECT_EQ(host.Act("count"), "0") << type;
            // Only the library runs inside the engine's own process.
            EXPECT_EQ(host.Act("pid") == std::to_string(getpid()), type == VM::TYPE_NATIVE_DLL);
            EXPECT_EQ(host.Call<VM::GetCvarMsg>("vm.scripted.type"), std::to_string(type));
        }
    }
    host.Stop();
    EXPECT_FALSE(host.IsActive());
    // -1 means that there are no children at all; a child still running would give 0.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    // Four types with two starts each make 8. Only the pak type extracts, and only the library has
    // a thread to wait for, twice each.
    EXPECT_EQ(log.Count("Loaded scripted VM module in "), 8);
    EXPECT_EQ(log.Count("Extracting VM module scripted-amd64.nexe from "), 2);
    EXPECT_EQ(log.Count("Waiting for the VM thread..."), 2);
    EXPECT_EQ(log.Count("Warn"), 0) << log.Text();
}

TEST_F(Hosting, RefusesAWrongHandshake) {
    const struct {
        uint32_t id;
        std::string version;
        bool breaking;
        std::string reason;
    } cases[] = {
        {5, "0.55", false, "it is built for a newer version of Torvex engine"},
        {3, "0.55", false, "it is built for an older version of Torvex engine"},
        {4, "0.54", false, "it uses ABI version 0.54 but this Torvex engine uses 0.55"},
        {4, "0.55", true, "it has compatibility-breaking ABI changes but Torvex engine uses the vanilla 0.55 ABI"},
    };
    Replace("scripted-native-exe", "#!/bin/sh\nexec /bin/cat " + host.lib.Path("handshake") + " >&$1\n");
    for (const auto& c : cases) {
        Util::Writer handshake;
        // The types and their order have to be those the engine reads.
        handshake.Write<std::tuple<uint32_t, std::string, bool>>(std::tuple(c.id, c.version, c.breaking));
        IPC::DatagramBuffer buffer;
        host.lib.Write("handshake", IPC::EncodeDatagram({.payload = handshake.Data()}, buffer));
        EXPECT_EQ(StartFailure(VM::TYPE_NATIVE_EXE), "Couldn't load the scripted gamelogic module: " + c.reason);
    }
}

TEST_F(Hosting, DropsWhenTheModuleCannotBeStarted) {
    // No module has been mounted in this test, so there is nothing to extract.
    EXPECT_THAT(StartFailure(VM::TYPE_SANDBOXED_FROM_PAK),
                StartsWith("VM: Failed to extract VM module scripted-amd64.nexe: "));

    fs::remove(host.lib.Path("scripted-native-exe"));
    EXPECT_EQ(StartFailure(VM::TYPE_NATIVE_EXE), "VM: Failed to spawn process: No such file or directory");

    const std::string library = host.lib.Path("scripted-native-dll.so");
    fs::remove(library);
    EXPECT_THAT(StartFailure(VM::TYPE_NATIVE_DLL), StartsWith("VM: Failed to load shared library VM " + library));
    Dl_info cLibrary;
    // Finds the path of the C library, a library that surely loads but has no vmMain. The link
    // then tells a failed load from a missing entry point.
    ASSERT_TRUE(dladdr(dlsym(RTLD_NEXT, "getppid"), &cLibrary));
    fs::create_symlink(cLibrary.dli_fname, library);
    EXPECT_THAT(StartFailure(VM::TYPE_NATIVE_DLL), StartsWith("VM: Could not find vmMain function in " + library));
    EXPECT_FALSE(host.IsActive());
}

TEST(HostingDeathTest, AMissingFileOfTheSandboxIsFatal) {
    Testing::ScriptedHost host;
    for (auto [file, message] : {std::pair{"irt_core-amd64.nexe", "NaCl integrated runtime not found: "},
                                 {"nacl_loader", "NaCl loader not found: "},
                                 {"scripted-amd64.nexe", "VM module file not found: "}}) {
        // Each start dies in a forked child, but the removal happens here, so the missing files
        // add up. The order of the table therefore matters: with all three gone the module is
        // reported, and with two gone the loader.
        fs::remove(host.lib.Path(file));
        EXPECT_DEATH(host.Start(), message);
    }
}

TEST_F(Hosting, PassesItsSettingsToTheLoader) {
    // Saved by hand before anything is changed; the scope guard then puts the values back also
    // when an assertion leaves the test early.
    std::map<std::string, std::string> before;
    for (const char* name : {"vm.scripted.debugLoader", "vm.nacl.qualification", "vm.scripted.debug"})
        before[name] = Cvar::GetValue(name);
    const ScopeExit restore([&] {
        for (const auto& [name, value] : before)
            Cvar::SetValueForce(name, value);
    });
    // The level 3 becomes -vvv in the arguments, and switching the qualification off becomes -Q.
    Cvar::SetValue("vm.scripted.debugLoader", "3");
    Cvar::SetValueForce("vm.nacl.qualification", "off");
    host.Start();
    // Take empties the log, so the check for the debug arguments below sees the second start
    // alone.
    EXPECT_THAT(log.Take(),
                HasSubstr(Str::Format("Using loader args:  %s -Q -vvv -B %s -e -i 100:3 -m 2048 -- %s 100\n",
                                      host.lib.Path("nacl_loader"), host.lib.Path("irt_core-amd64.nexe"),
                                      host.lib.Path("scripted-amd64.nexe"))));
    EXPECT_THAT(host.files.Home().Read("scripted.nacl_loader.log"), HasSubstr("in the sandbox"));

    Cvar::SetValue("vm.scripted.debug", "on");
    // This loader exits at once. The start fails, but the arguments and the wait for the debugger
    // have been logged by then.
    Replace("nacl_loader", "#!/bin/sh\n");
    EXPECT_EQ(StartFailure(VM::TYPE_SANDBOXED), "IPC: Socket closed by remote end");
    EXPECT_THAT(log.Text(),
                AllOf(HasSubstr(" -Q -g -vvv "), HasSubstr("Waiting for GDB connection on localhost:4014")));
}

TEST_F(Hosting, TheLoaderSaysWhyItRunsNothing) {
    // The broken module is still in place when the runtime is replaced, and the runtime is then
    // the one complained about, so it has to come second.
    for (auto [file, reason] :
         {std::pair{"scripted-amd64.nexe", "cannot run "}, {"irt_core-amd64.nexe", "is not this loader's runtime"}}) {
        Replace(file, "something else");
        EXPECT_EQ(StartFailure(VM::TYPE_SANDBOXED), "IPC: Socket closed by remote end");
        EXPECT_THAT(host.files.Home().Read("scripted.nacl_loader.log"), HasSubstr(reason));
    }
}

TEST_F(Hosting, TheSandboxPreventsWhatANativeModuleCanDo) {
    // The native run shows that each of these attempts works outside the sandbox. Without it, the
    // empty answer below could just mean that the attempts were broken.
    host.Start(VM::TYPE_NATIVE_EXE);
    EXPECT_EQ(host.Act("escape"), "open stat socket fork signal ptrace truncate ");
    host.Start(VM::TYPE_SANDBOXED);
    EXPECT_EQ(host.Act("escape"), "");
}

TEST_F(Hosting, AChildInheritsNothingOfTheEngine) {
    // One descriptor with a low number and one far above the sockets, both opened without
    // close-on-exec, so a child would normally inherit them.
    const UniqueFd low(open("/dev/null", O_RDONLY)), high(dup2(low.Get(), 200));
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    // A signal mask also passes to a child, hence the check that SigBlk is all zeros.
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

    for (auto [type, socket] : {std::pair{VM::TYPE_NATIVE_EXE, 3}, {VM::TYPE_SANDBOXED, 100}}) {
        host.Start(type);
        const std::string child = host.Act("pid");
        // Only the standard error stream and the socket may be open: descriptor 3 for the native
        // process and 100 in the sandbox.
        EXPECT_EQ(Testing::OpenDescriptors(child), (std::set{STDERR_FILENO, socket}));
        EXPECT_EQ(Testing::Shell("cat /proc/" + child + "/environ"), "");
        EXPECT_THAT(Testing::Shell("cat /proc/" + child + "/status"), HasSubstr("SigBlk:\t0000000000000000"));
    }
}

TEST_F(Hosting, LeaksNoDescriptorOverAHundredRestarts) {
    MountModule();
    Cvar::SetValue("vm.scripted.logSyscalls", "on");
    // Taken after the mount, which may itself hold a descriptor, and before the first start.
    const auto before = Testing::OpenDescriptors();
    for (int i = 0; i < 100; ++i) {
        // Goes through the four types in turn, 25 starts of each.
        host.Start(ALL_TYPES[i % std::size(ALL_TYPES)]);
        // The module never closes this file, and it also leaves shared memory behind, so that
        // stopping it has something to clean up.
        host.Call<VM::FSFOpenFileMsg>("left-open", true, VM::FileMode::WRITE);
        host.Relay(IPC::Encode<VM::CreateSharedMemoryMsg>(1u), true);
    }
    host.Stop();
    EXPECT_EQ(Testing::OpenDescriptors(), before);
}

TEST_F(Hosting, AFailingModuleEndsOnlyTheGame) {
    const struct {
        std::string act, drop, warning;
    } cases[] = {
        {"hang", "IPC: Timed out while waiting for VM message", ""},
        {"babble 100", "IPC: Recieved truncated message", ""},
        {"fail \"out of ideas\"", "SGame VM: out of ideas", ""},
        {"recurse", "IPC: Messages nested too deeply with id: 0x40000", ""},
        {"exit 3", "IPC: Socket closed by remote end", "VM exited with non-zero exit code 3"},
        {"abort", "IPC: Socket closed by remote end", "VM exited with signal 6: Aborted"},
    };
    for (const auto& c : cases) {
        host.Start();
        const pid_t child = std::stoi(host.Act("pid"));
        EXPECT_EQ(DropMessage([&] { host.Act(c.act); }), c.drop);
        // Waits until the process has ended by itself, so that Stop finds its real exit status;
        // WNOWAIT leaves that status for Stop to collect. The other cases skip this, as a module
        // that hangs would never end.
        if (siginfo_t ended; !c.warning.empty())
            waitid(P_PID, child, &ended, WEXITED | WNOWAIT);
        host.Stop();
        EXPECT_THAT(log.Take(), HasSubstr(c.warning));
        // Signal 0 only asks whether the process exists. It fails once the child has ended and has
        // been waited for.
        EXPECT_EQ(kill(child, 0), -1) << c.act;
    }
}

TEST_F(Hosting, AModuleThatHasFailedCanStillBeShutDown) {
    host.Start(VM::TYPE_NATIVE_DLL);
    EXPECT_EQ(DropMessage([&] { host.Act("fail why"); }), "SGame VM: why");
    // The failure ended the call, not the thread: the module still answers, and Stop can shut it
    // down in the usual way.
    EXPECT_EQ(host.Act("count"), "0");
    host.Stop();
    EXPECT_TRUE(log.Contains("Waiting for the VM thread..."));
}

TEST_F(Hosting, AbandonsAStuckLibraryButKeepsItLoaded) {
    // A copy of its own, so that the stuck module shares no state with one that a later test loads.
    Replace("scripted-native-dll.so", Testing::ReadFile(host.lib.Path("scripted-native-dll.so")));
    host.Start(VM::TYPE_NATIVE_DLL);
    // The module replies first and hangs afterwards, so this call returns and it is Stop that
    // meets the stuck thread.
    host.Act("answerAndHang");
    host.Stop();
    EXPECT_TRUE(log.Contains("The VM thread doesn't seem to stop, detaching it (bad things WILL ensue)"));
    // RTLD_NOLOAD gives a handle only if the library is still loaded. Unloading it would take the
    // code away from under the thread that still runs it.
    EXPECT_TRUE(dlopen(host.lib.Path("scripted-native-dll.so").c_str(), RTLD_NOW | RTLD_NOLOAD));
}

TEST_F(Hosting, LogsEveryMessageAndNestedCall) {
    Cvar::SetValue("vm.scripted.logSyscalls", "on");
    host.Start();
    host.Act("count");
    host.Call<VM::GetCvarMsg>("x");
    // A single act whose two calls to the engine are logged between its own start and end, which
    // shows the nesting.
    host.Act("register");
    // Stopped before the log is read, so that it is complete.
    host.Stop();
    // Without the times.
    EXPECT_EQ(std::regex_replace(host.files.Home().Read("scripted.syscallLog"), std::regex(" [0-9]+\n"), "\n"),
              "E->V start 0 2\nE->V end 0 2\n"
              "E->V start 0 1\nV->E start 4 1\nV->E end 4 1\nE->V end 0 1\n"
              "E->V start 0 2\nV->E start 3 0\nV->E end 3 0\nV->E start 4 0\nV->E end 4 0\nE->V end 0 2\n");
}

// The deadline is for the module's time: what the engine takes to serve its calls, loading what it asks for, is not
// counted, while a module that keeps calling is stopped, also when each call costs the engine a little or when it calls
// from a call of the engine's own.
TEST_F(Hosting, CountsOnlyTheModulesTimeAgainstItsDeadline) {
    const std::string timeout = Cvar::GetValue("vm.replyTimeout");
    const ScopeExit restore([&] { Cvar::SetValue("vm.replyTimeout", timeout); });
    // One second keeps the test short, as both acts in the loop have to run into the deadline.
    Cvar::SetValue("vm.replyTimeout", "1");
    host.Start();
    // Few calls that keep the engine busy for long: the act must finish, since that time is not
    // the module's.
    EXPECT_EQ(host.Act("slow 4 400"), "");
    for (const char* act : {"slow 5000 1", "busy 5000"}) {
        // The act before ended in a drop, so each one gets a fresh module.
        host.Start();
        EXPECT_EQ(DropMessage([&] { host.Act(act); }),
                  "IPC: Timed out while waiting for VM reply: the scripted VM kept calling for more than 1 seconds "
                  "(vm.replyTimeout)")
            << act;
    }
    host.Stop();
}

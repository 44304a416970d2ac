// A game module that misbehaves, as the cvar "hostile.act" says, when the engine first asks anything of it. A test runs
// it in place of sgame or cgame. Acts that end leave the message unanswered, which ends the game.

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <string>

#include "abi/common_messages.h"
#include "abi/ipc/datagram.h"
#include "abi/sgame_messages.h"
#include "common/command_args.h"
#include "common/errors.h"
#include "common/format.h"
#include "common/scope_exit.h"
#include "standin/sdk/module.h"

namespace {

using Cmd::Args;

/// Logs without end.
void Talk(const Args&) {
    for (;;)
        Sys::Notice("hostile talk");
}

/// Writes to the server's log without end, as sgame.
void Print(const Args&) {
    for (;;)
        Module::Call<VM::SendServerCommandMsg>(VM::TO_SERVER_LOG, "hostile print");
}

/// Asks the engine without end.
void Ask(const Args&) {
    for (;;)
        Module::Call<VM::GetCvarMsg>("hostile.act");
}

/// Tries to take as many MiB of address space as its argument says.
void Allocate(const Args& args) {
    const size_t size = std::stoul(args.Argv(1)) << 20;
    void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    Sys::Notice(
        Str::Format("hostile %s %s MiB", region == MAP_FAILED ? "could not allocate" : "allocated", args.Argv(1)));
    if (region != MAP_FAILED)
        munmap(region, size);
}

/// Writes as many KiB to standard error as its argument says, then tries to write over the start.
void Scribble(const Args& args) {
    const std::string line = std::string(1023, 'x') + '\n';
    for (int i = 0; i < std::stoi(args.Argv(1)); i++) {
        if (write(STDERR_FILENO, line.data(), line.size()) < 0)
            break;
    }
    constexpr std::string_view OVER = "hostile overwrote this\n";
    const bool overwrote =
        pwrite(STDERR_FILENO, OVER.data(), OVER.size(), 0) > 0 ||
        (lseek(STDERR_FILENO, 0, SEEK_SET) == 0 && write(STDERR_FILENO, OVER.data(), OVER.size()) > 0);
    Sys::Notice(Str::Format("hostile scribbled%s", overwrote ? ", and wrote at the start" : ""));
}

/// Writes what would clear and retitle a terminal to standard error.
void Escape(const Args&) {
    constexpr std::string_view ESCAPES = "\x1b[2J\x1b]0;hostile\x07\x1b[31mhostile escape\r\n";
    const bool wrote = write(STDERR_FILENO, ESCAPES.data(), ESCAPES.size()) > 0;
    Sys::Notice(Str::Format("hostile escaped%s", wrote ? "" : ", but could not write"));
}

/// Begins a message of a kilobyte and sends it a byte at a time, each well inside the engine's time-out for silence.
void Trickle(const Args&) {
    constexpr int SOCKET = 100; // where the loader puts the engine's socket
    const IPC::DatagramPrefix prefix{.bodySize = 1024, .handleCount = 0};
    if (write(SOCKET, &prefix, sizeof(prefix)) != sizeof(prefix))
        return;
    for (int i = 0; i < 1024; i++) {
        usleep(500'000);
        if (write(SOCKET, "x", 1) != 1)
            return;
    }
}

const std::map<std::string, void (*)(const Args&)> ACTS = {
    {"talk", Talk},         {"print", Print},   {"ask", Ask},         {"allocate", Allocate},
    {"scribble", Scribble}, {"escape", Escape}, {"trickle", Trickle},
};

} // namespace

void Module::Serve(IPC::Dispatcher&) {
    // The engine's first message to either module awaits an answer, so the engine serves calls meanwhile.
    const ScopedValue calling(Module::EngineChannel().maySend.sync, true);
    const Args act(Module::Call<VM::GetCvarMsg>("hostile.act"));
    if (const auto found = ACTS.find(act.Argv(0)); found != ACTS.end())
        found->second(act);
}

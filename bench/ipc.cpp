/*
 * Compares calls into a sandboxed module with the least that an exchange between two processes
 * takes: one int sent over a socket pair to a forked child and back. The process is pinned to a
 * core before either child starts, since only children made later inherit that.
 */
#include <sched.h>
#include <sys/wait.h>

#include "harness/bench.h"
#include "support/vm/scripted_host.h"

namespace {

constexpr int CALLS = 20'000;

/// Children inherit it, so every exchange is a switch between two processes on one core.
void PinToThisCore() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(sched_getcpu(), &cores);
    Bench::Check(sched_setaffinity(0, sizeof(cores), &cores) == 0, "cannot pin the process");
}

/// A process that sends back each word that it gets.
class Echo {
public:
    Echo() {
        auto [ours, theirs] = IPC::Socket::CreatePair();
        child_ = fork();
        if (child_ == 0) {
            // If the child kept its copy of the parent's end, its read would never see the socket
            // close, and the loop would not end.
            ours.Reset();
            for (int word;
                 read(theirs.Get(), &word, sizeof(word)) > 0 && write(theirs.Get(), &word, sizeof(word)) > 0;) {
            }
            _exit(0);
        }
        socket_ = std::move(ours);
    }

    ~Echo() {
        // Closing comes first: it ends the child's read loop, without which waitpid would wait
        // forever.
        socket_.Reset();
        waitpid(child_, nullptr, 0);
    }

    bool Exchange(int word) const {
        int echoed = -1;
        return write(socket_.Get(), &word, sizeof(word)) > 0 && read(socket_.Get(), &echoed, sizeof(echoed)) > 0 &&
               echoed == word;
    }

private:
    pid_t child_;
    UniqueFd socket_;
};

const Bench::Case ipcCall("ipc-call", 1.3, [] {
    PinToThisCore();
    const Echo echo;
    Testing::ScriptedHost host;
    host.Start(VM::TYPE_SANDBOXED);

    const Bench::Figures figures = Bench::Compare(
        [&] {
            for (int i = 0; i < CALLS; ++i)
                host.SendMsg<Scripted::PingMsg>();
        },
        [&] {
            for (int i = 0; i < CALLS; ++i)
                Bench::Check(echo.Exchange(i), "wrong echo");
        });
    Bench::Check(host.Act("count") == "0", "the module is out of step");
    return figures;
});

} // namespace

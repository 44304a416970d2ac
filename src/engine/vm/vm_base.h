#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "abi/ipc/channel.h"
#include "common/log_cap.h"
#include "engine/filesystem/file.h"
#include "engine/vm/settings.h"

namespace VM {

class Runner;

/// The engine's side of one gamelogic module. A host derives from it, and serves the module's calls in
/// Syscall. Main thread only.
class VMBase : private IPC::Channel::Listener {
public:
    /// Registers the cvars "vm.<name>.*"; `typeFlags` are those of "vm.<name>.type".
    VMBase(std::string_view name, int typeFlags);
    virtual ~VMBase();

    /// Stops any running module, starts the configured one and awaits its handshake. After a drop,
    /// whatever was started stays until Free.
    void Create();

    /// Stops the module, if one runs, and gives back what the host held of its shared memory, so that a start ends
    /// whole before the next begins. Never drops.
    void Free();

    /// Whether there is a process or a thread, even one that has stopped answering.
    bool IsActive() const { return runner_ != nullptr; }

    /// Sends a message, serves the module's calls until it answers, and returns the results. Drops if the
    /// module fails, misbehaves, falls silent, or takes longer than "vm.replyTimeout" to answer, in which case
    /// it has been killed. The module's time counts, not the engine's work on its calls beyond their first moments;
    /// but the whole conversation, the engine's work included, lasts at most four times "vm.replyTimeout".
    template <typename Msg, typename... Values>
    typename Msg::Result SendMsg(const Values&... values) {
        static_assert(Msg::SYNC, "a module answers every message");
        return IPC::DecodeReply<Msg>(Converse(Msg::ID, IPC::Encode<Msg>(values...)));
    }

    /// Grows when a message is sent to the module and again when it is answered or fails, so that what the module
    /// publishes in shared memory, which it changes only while it handles a message, can be known to be unchanged.
    uint64_t MessagesSent() const { return messagesSent_; }

    /// The bytes that the running module may take, 0 for no bound: the sandbox's limit as it was started. A native
    /// module runs as the user's own program, which the engine does not bound.
    uint64_t MemoryLimit() const { return memoryLimit_; }

protected:
    /// Serves one call of the module, normally through an IPC::Dispatcher. `reader` stands after the id.
    virtual void Syscall(uint32_t id, Util::Reader reader, IPC::Channel& channel) = 0;

    /// The major number of a call. Drops for one that no host knows.
    static int CheckedMajor(uint32_t id);

    /// Lets go of every region of shared memory that the module handed to the host (its ring of queued calls, its
    /// game data), which would otherwise stay mapped beside the next start's. Free calls it; it must not drop.
    virtual void ReleaseModuleMemory() {}

private:
    void OpenSyscallLog();
    void ReceiveHandshake();
    Util::Reader Converse(uint32_t id, const Util::Writer& message);
    void OnMessage(uint32_t id, Util::Reader reader) final;
    void LogMessage(bool fromModule, bool start, uint32_t id);
    void OnWait(bool before);
    void EnforceDeadline();

    /// Adds up the time that passes while it runs.
    class Stopwatch {
    public:
        // Declared, so that the enclosing class may hold one while it is itself still being declared.
        Stopwatch() {}

        /// Runs or stops it, and returns whether it ran.
        bool Run(bool run);
        void Add(std::chrono::steady_clock::duration time);
        std::chrono::steady_clock::duration Elapsed() const;

    private:
        std::chrono::steady_clock::duration total_{};
        std::optional<std::chrono::steady_clock::time_point> since_;
    };
    /// Runs or stops a stopwatch, if there is one, until the scope is left.
    class ScopedRun;

    std::string name_;
    VMParams params_;
    std::unique_ptr<Runner> runner_;
    IPC::Channel channel_;
    FS::File syscallLog_;
    LogCap syscallLogCap_;
    /// Whether the module's answers are awaited for a limited time: not under a debugger or on a thread.
    bool timed_ = false;
    /// How long the module has held the engine in the outermost conversation that waits now: while the engine waits for
    /// it or reads what it says, and the first moments of the engine's work on each of its calls. None when no
    /// conversation is timed.
    std::optional<Stopwatch> held_;
    /// What the outermost conversation that waits now may take of the module's time.
    std::chrono::seconds allowed_{};
    /// When the outermost conversation that waits now began; it may last a few times allowed_ in all.
    std::chrono::steady_clock::time_point began_;
    /// Whether held_ ran before the wait for the module that goes on now.
    bool heldBeforeWait_ = false;
    uint64_t messagesSent_ = 0;
    uint64_t memoryLimit_ = 0;
};

} // namespace VM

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

    /// Stops the module, if one runs. Never drops.
    void Free();

    /// Whether there is a process or a thread, even one that has stopped answering.
    bool IsActive() const { return runner_ != nullptr; }

    /// Sends a message, serves the module's calls until it answers, and returns the results. Drops if the
    /// module fails, misbehaves, falls silent, or takes longer than "vm.replyTimeout" to answer, in which case
    /// it has been killed.
    template <typename Msg, typename... Values>
    typename Msg::Result SendMsg(const Values&... values) {
        static_assert(Msg::SYNC, "a module answers every message");
        return IPC::DecodeReply<Msg>(Converse(Msg::ID, IPC::Encode<Msg>(values...)));
    }

    /// Grows when a message is sent to the module and again when it is answered or fails, so that what the module
    /// publishes in shared memory, which it changes only while it handles a message, can be known to be unchanged.
    uint64_t MessagesSent() const { return messagesSent_; }

protected:
    /// Serves one call of the module, normally through an IPC::Dispatcher. `reader` stands after the id.
    virtual void Syscall(uint32_t id, Util::Reader reader, IPC::Channel& channel) = 0;

    /// The major number of a call. Drops for one that no host knows.
    static int CheckedMajor(uint32_t id);

private:
    void OpenSyscallLog();
    void ReceiveHandshake();
    Util::Reader Converse(uint32_t id, const Util::Writer& message);
    void OnMessage(uint32_t id, Util::Reader reader) final;
    void LogMessage(bool fromModule, bool start, uint32_t id);
    void EnforceDeadline();

    std::string name_;
    VMParams params_;
    std::unique_ptr<Runner> runner_;
    IPC::Channel channel_;
    FS::File syscallLog_;
    LogCap syscallLogCap_;
    /// Whether the module's answers are awaited for a limited time: not under a debugger or on a thread.
    bool timed_ = false;
    /// When the answer to the outermost message that waits now is due.
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    uint64_t messagesSent_ = 0;
};

} // namespace VM

#include "engine/vm/vm_base.h"

#include <chrono>
#include <csignal>

#include "abi/protocol.h"
#include "common/errors.h"
#include "common/scope_exit.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/filesystem/home_path.h"
#include "engine/vm/launch.h"

namespace VM {
namespace {

/// How long a module in its own process may stay silent while the engine waits for it.
constexpr int TIMEOUT_MS = 2000;

/// The clock's own count, which other programs on the machine share, unlike Sys::Nanoseconds.
int64_t SteadyNanoseconds() {
    return std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1);
}

} // namespace

VMBase::VMBase(std::string_view name, int typeFlags) : name_(name), params_(name, typeFlags) {}

VMBase::~VMBase() {
    Free();
}

void VMBase::Create() {
    const int startTime = Sys::Milliseconds();
    // The running module is stopped as what it was started as, whatever the setting says now.
    Free();
    const int type = params_.type.Get();
    if (params_.logSyscalls.Get())
        OpenSyscallLog();

    // A module inside the engine's process may write to its socket less carefully than the engine does.
    std::signal(SIGPIPE, SIG_IGN);
    auto [engineEnd, moduleEnd] = IPC::Socket::CreatePair();
    runner_ = LaunchModule(name_, type, params_, std::move(moduleEnd));
    channel_.Reset(IPC::Socket(std::move(engineEnd)));

    timed_ = false;
    if (type != TYPE_NATIVE_DLL) {
        if (params_.debug.Get()) {
            Log::Notice("Waiting for GDB connection on localhost:4014");
        } else {
            channel_.socket.SetTimeout(TIMEOUT_MS);
            // Each wait, also within a message that the module sends a byte at a time.
            channel_.socket.BeforeEachWait([this] { EnforceDeadline(); });
            timed_ = true;
        }
    }
    ReceiveHandshake();
    Log::Notice("Loaded %s VM module in %d msec", name_, Sys::Milliseconds() - startTime);
}

void VMBase::Free() {
    syscallLog_ = {};
    if (!IsActive())
        return;

    try {
        Util::Writer request;
        request.Write<uint32_t>(IPC::ID_EXIT);
        channel_.socket.SendMsg(request);
    } catch (const Sys::DropErr& drop) {
        Log::Verbose("Error sending exit message to %s: %s", name_, drop.message);
    }
    channel_.Reset();
    runner_.reset();
}

int VMBase::CheckedMajor(uint32_t id) {
    const int major = IPC::MajorOf(id);
    if (major > MAJOR_LAST)
        Sys::Drop("Bad major game syscall number: %d", major);
    return major;
}

void VMBase::OpenSyscallLog() {
    const std::string file = name_ + ".syscallLog";
    std::error_code err;
    syscallLog_ = FS::HomePath::OpenMode(file, FS::MODE_WRITE, err);
    syscallLogCap_ = {};
    if (err)
        Log::Warn("Couldn't open %s: %s", file, err.message());
}

void VMBase::ReceiveHandshake() {
    Util::Reader handshake = channel_.socket.RecvMsg();
    if (const auto id = handshake.Read<uint32_t>(); id != HANDSHAKE_ID) {
        Sys::Drop("Couldn't load the %s gamelogic module: it is built for %s version of Torvex engine", name_,
                  id > HANDSHAKE_ID ? "a newer" : "an older");
    }
    if (const auto version = handshake.Read<std::string>(); version != ABI_VERSION) {
        Sys::Drop("Couldn't load the %s gamelogic module: it uses ABI version %s but this Torvex engine uses %s", name_,
                  version, ABI_VERSION);
    }
    if (handshake.Read<bool>()) {
        Sys::Drop(
            "Couldn't load the %s gamelogic module: it has compatibility-breaking ABI changes but Torvex engine "
            "uses the vanilla %s ABI",
            name_, ABI_VERSION);
    }
}

Util::Reader VMBase::Converse(uint32_t id, const Util::Writer& message) {
    // Counted on both sides of the module's turn, and also when it ends in a drop.
    struct CountAfter {
        uint64_t& count;
        ~CountAfter() { count++; }
    } countAfter{++messagesSent_};
    LogMessage(false, true, id);
    // A message that the engine sends while it serves a call is part of the conversation that is already timed.
    std::optional<std::chrono::steady_clock::time_point> deadline = deadline_;
    if (timed_ && !deadline)
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(replyTimeout.Get());
    const ScopedValue timing(deadline_, deadline);
    Util::Reader reply = channel_.Converse(id, message, *this);
    LogMessage(false, false, id);
    return reply;
}

void VMBase::OnMessage(uint32_t id, Util::Reader reader) {
    EnforceDeadline();
    LogMessage(true, true, id);
    Syscall(id, std::move(reader), channel_);
    LogMessage(true, false, id);
}

/// A module that keeps calling, or sends a message a byte at a time, would otherwise hold the engine for as long as it
/// liked, since each of its calls or bytes breaks the silence that the socket's time-out measures.
void VMBase::EnforceDeadline() {
    if (!deadline_ || std::chrono::steady_clock::now() <= *deadline_)
        return;
    if (runner_)
        runner_->Kill();
    Sys::Drop(
        "IPC: Timed out while waiting for VM reply: the %s VM kept calling for more than %d seconds "
        "(vm.replyTimeout)",
        name_, replyTimeout.Get());
}

void VMBase::LogMessage(bool fromModule, bool start, uint32_t id) {
    if (!syscallLog_)
        return;
    std::string line = Str::Format("%s %s %s %s %s\n", fromModule ? "V->E" : "E->V", start ? "start" : "end",
                                   IPC::MajorOf(id), IPC::MinorOf(id), SteadyNanoseconds());
    // The module decides how many lines there are.
    const auto [taken, filled] = syscallLogCap_.Offer(line.size());
    line.resize(taken);
    if (filled)
        line += "\nthe log is full; what the module calls next is left out\n";
    std::error_code err;
    syscallLog_.Write(line, err);
    if (err)
        Log::Warn("Error while writing the VM syscall log: %s", err.message());
    if (filled)
        syscallLog_ = {};
}

} // namespace VM

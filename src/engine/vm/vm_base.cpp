#include "engine/vm/vm_base.h"

#include <algorithm>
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

/// How much of the engine's work on one call of the module counts as the module's time. A module that keeps asking for
/// small things holds the engine as surely as one that keeps talking; what takes the engine longer, such as loading
/// what the module asked for, is the engine's own work.
constexpr auto CALL_SERVICE_COUNTED = std::chrono::milliseconds(1);

/// How many times vm.replyTimeout one conversation may hold the engine in all, however its time divides between the
/// module and the engine: the engine's work on the module's calls is not the module's time, but the module decides how
/// much of it there is.
constexpr int CONVERSATION_WALL_FACTOR = 4;

/// The clock's own count, which other programs on the machine share, unlike Sys::Nanoseconds.
int64_t SteadyNanoseconds() {
    return std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1);
}

} // namespace

bool VMBase::Stopwatch::Run(bool run) {
    const bool ran = since_.has_value();
    if (run && !ran)
        since_ = std::chrono::steady_clock::now();
    if (!run && ran)
        total_ += std::chrono::steady_clock::now() - *std::exchange(since_, std::nullopt);
    return ran;
}

void VMBase::Stopwatch::Add(std::chrono::steady_clock::duration time) {
    total_ += time;
}

std::chrono::steady_clock::duration VMBase::Stopwatch::Elapsed() const {
    return total_ + (since_ ? std::chrono::steady_clock::now() - *since_ : std::chrono::steady_clock::duration{});
}

class VMBase::ScopedRun {
public:
    ScopedRun(std::optional<Stopwatch>& watch, bool run) : watch_(watch), ran_(watch && watch->Run(run)) {}
    ScopedRun(const ScopedRun&) = delete;
    ScopedRun& operator=(const ScopedRun&) = delete;
    ~ScopedRun() {
        if (watch_)
            watch_->Run(ran_);
    }

private:
    std::optional<Stopwatch>& watch_;
    bool ran_;
};

VMBase::VMBase(std::string_view name, int typeFlags) : name_(name), params_(name, typeFlags) {}

VMBase::~VMBase() {
    Free();
}

void VMBase::Create() {
    const int startTime = Sys::Milliseconds();
    // The running module is stopped as what it was started as, whatever the setting says now.
    Free();
    const int type = params_.type.Get();
    const bool sandboxed = type == TYPE_SANDBOXED_FROM_PAK || type == TYPE_SANDBOXED;
    memoryLimit_ = sandboxed ? uint64_t(loaderMemoryLimit.Get()) << 20 : 0;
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
            // Each wait, also within a message that the module sends or reads a byte at a time.
            channel_.socket.AroundEachWait([this](bool before) { OnWait(before); });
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
    const ScopeExit released([this] { ReleaseModuleMemory(); });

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
    // A message that the engine sends while it serves a call is part of the conversation that is already timed, and
    // the module holds the engine again until it answers.
    const bool outermost = timed_ && !held_;
    if (outermost) {
        held_.emplace();
        allowed_ = std::chrono::seconds(replyTimeout.Get());
        began_ = std::chrono::steady_clock::now();
    }
    const ScopeExit ended([&] {
        if (outermost)
            held_.reset();
    });
    Util::Reader reply = [&] {
        const ScopedRun holding(held_, true);
        return channel_.Converse(id, message, *this);
    }();
    LogMessage(false, false, id);
    return reply;
}

void VMBase::OnMessage(uint32_t id, Util::Reader reader) {
    EnforceDeadline();
    const auto start = std::chrono::steady_clock::now();
    const auto heldBefore = held_ ? held_->Elapsed() : std::chrono::steady_clock::duration{};
    {
        const ScopedRun serving(held_, false);
        LogMessage(true, true, id);
        Syscall(id, std::move(reader), channel_);
        LogMessage(true, false, id);
    }
    // The engine's own work on the call counts up to a point; the waits and nested answers in it have counted already.
    if (held_) {
        const auto served = std::chrono::steady_clock::now() - start - (held_->Elapsed() - heldBefore);
        held_->Add(std::min<std::chrono::steady_clock::duration>(served, CALL_SERVICE_COUNTED));
    }
}

/// A wait for the module is its time, also while the engine sends the answer to one of its calls.
void VMBase::OnWait(bool before) {
    if (before) {
        EnforceDeadline();
        if (held_)
            heldBeforeWait_ = held_->Run(true);
    } else if (held_) {
        held_->Run(heldBeforeWait_);
    }
}

/// A module that keeps calling, or sends or reads a message a byte at a time, would otherwise hold the engine for as
/// long as it liked, since each of its calls or bytes breaks the silence that the socket's time-out measures.
void VMBase::EnforceDeadline() {
    if (!held_)
        return;
    const bool overHeld = held_->Elapsed() > allowed_;
    const auto wallAllowed = CONVERSATION_WALL_FACTOR * allowed_;
    if (!overHeld && std::chrono::steady_clock::now() - began_ <= wallAllowed)
        return;
    if (runner_)
        runner_->Kill();
    if (overHeld) {
        Sys::Drop(
            "IPC: Timed out while waiting for VM reply: the %s VM kept calling for more than %d seconds "
            "(vm.replyTimeout)",
            name_, allowed_.count());
    }
    Sys::Drop(
        "IPC: Timed out while waiting for VM reply: the %s VM held the engine for more than %d seconds "
        "(%d times vm.replyTimeout)",
        name_, wallAllowed.count(), CONVERSATION_WALL_FACTOR);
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

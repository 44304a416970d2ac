#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/command_buffer.h"
#include "engine/vm/log_limiter.h"

namespace VM {

/// Where the commands that a module queues run, and those that follow from them: they speak for the module (SGAME,
/// CGAME or MENU) and print through its log limiter. One for each kind of module and the whole run, since what a
/// module made (an alias, a key binding) may run here when it has gone; each start of the module speaks here in turn.
/// A server's system info (SYSTEM_INFO) speaks in one too, where what it set runs by "vstr"; its start is the visit to
/// one server.
/// Each start has budgets of its own: what it queues in each frame and what waits to run here (the buffer and
/// delays), and the records that it keeps (aliases, bindings); what goes past is left out, and told once. What a start
/// queued or delayed ends with it. Main thread only.
class ModuleEnvironment final : public Cmd::DefaultEnvironment {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr size_t MAX_BYTES_PER_FRAME = 64 << 10;
    static constexpr size_t MAX_WAITING_BYTES = 256 << 10;
    /// What a start may keep in aliases, by count and by the bytes of each one (its name and text together).
    static constexpr size_t MAX_RECORDS = 8192;
    static constexpr size_t MAX_RECORD_BYTES = 8192;
    /// And by the bytes of all of them, well under Trust::MAX_KEPT_BYTES, so that one start leaves room for others.
    static constexpr size_t MAX_START_RECORD_BYTES = 4 << 20;
    /// What it may keep in key bindings, by count and by the bytes of their texts, each or all: every key of a
    /// keyboard, mouse and controller for every team is fewer, and few games bind more than a hundred.
    static constexpr size_t MAX_BINDINGS = 4096;
    static constexpr size_t MAX_BINDING_BYTES = 1 << 20;

    /// The one of `kind`: Trust::Maker::SGAME, CGAME, MENU or SYSTEM_INFO.
    static ModuleEnvironment& Of(Trust::Maker kind);

    /// Reports the bursts of every module that are over. The application calls it every frame.
    static void FlushAll();

    explicit ModuleEnvironment(Trust::Maker kind);
    ~ModuleEnvironment() override;

    void Print(std::string_view text) override;
    std::string_view Module() const override { return Trust::Name(kind_); }
    Trust::Maker Speaker() const override { return kind_; }
    uint64_t Start() const override { return start_; }
    bool Admits(std::string& line) override { return limiter_.Admit(line); }
    /// What follows from the commands that run here counts as what the module queues.
    void ExecuteAfter(std::string_view text, bool parseCvars) override;
    /// Each text counts a byte more than its length, so that empty commands count too.
    bool AdmitsWaiting(size_t bytes) override;
    /// Within the bounds above of the record's kind and Trust::Keep.
    bool KeepRecord(Cmd::Record kind, std::string_view name, size_t bytes) override;
    void GiveBackRecord(Cmd::Record kind, size_t bytes, uint64_t start) override;

    /// A new start of the module begins to speak here, with budgets of its own. Returns its number.
    uint64_t Begin();
    /// The start ends: what it queued or delayed is dropped, and what it made (its aliases and key bindings), and its
    /// burst reported.
    void End();

    /// Queues text from the module behind the waiting commands or, without `append`, as a follow-up of the running
    /// command, in its environment but speaking for the module.
    void Queue(std::string_view text, bool parseCvars, bool append);

    /// What the module logs, by its calls and by its commands.
    LogLimiter& Limiter() { return limiter_; }

    /// Reports a burst of texts or log lines left out once a second has passed without one, or at once when `now` is
    /// null.
    void Flush(std::optional<Clock::time_point> now = Clock::now());

private:
    static constexpr size_t RECORD_KINDS = 2;

    void ReportLeftOut(std::optional<Clock::time_point> now);

    Trust::Maker kind_;
    LogLimiter limiter_;
    uint64_t start_ = 0;
    /// The frame that frameBytes_ counts, by com_frameNumber.
    int frame_ = 0;
    size_t frameBytes_ = 0;
    Clock::time_point lastLeftOut_;
    uint64_t leftOutTexts_ = 0;
    uint64_t leftOutBytes_ = 0;
    /// What this start keeps of each kind of record, and whether it has been told of a refusal.
    size_t records_[RECORD_KINDS] = {};
    size_t recordBytes_[RECORD_KINDS] = {};
    bool toldOfRecords_[RECORD_KINDS] = {};
};

} // namespace VM

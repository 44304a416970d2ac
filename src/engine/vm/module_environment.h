#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/core/command_buffer.h"
#include "engine/vm/log_limiter.h"

namespace VM {

/// Where the commands that a module queues run, and those that follow from them: they print through the module's log
/// limiter, and may not change what the engine keeps for itself (Cvar::ENGINE_ONLY). What the module queues, with what
/// follows from it, is bounded, in each frame and in all that waits to run here; what goes past is left out, and
/// counted in one warning for each burst. One for each module and the whole run, since what a module queued may still
/// wait, or run, when it has gone, and may be what stops it; so it also holds the module's log limiter. Main thread
/// only.
class ModuleEnvironment final : public Cmd::DefaultEnvironment {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr size_t MAX_BYTES_PER_FRAME = 64 << 10;
    static constexpr size_t MAX_WAITING_BYTES = 256 << 10;

    /// The one of the module that `vmName` names.
    static ModuleEnvironment& Of(std::string_view vmName);

    /// Reports the bursts of every module that are over. The application calls it every frame.
    static void FlushAll();

    explicit ModuleEnvironment(std::string vmName) : vmName_(std::move(vmName)), limiter_(vmName_) {}

    void Print(std::string_view text) override;
    std::string_view Module() const override { return vmName_; }
    Trust::Maker Speaker() const override { return vmName_ == "SGame" ? Trust::Maker::SGAME : Trust::Maker::CGAME; }
    bool Admits(std::string& line) override { return limiter_.Admit(line); }
    /// What follows from the commands that run here counts as what the module queues.
    void ExecuteAfter(std::string_view text, bool parseCvars) override;

    /// Queues text from the module behind the waiting commands or, without `append`, ahead of them as a follow-up of
    /// the running command. Each text counts a byte more than its length, so that empty commands count too.
    void Queue(std::string_view text, bool parseCvars, bool append);

    /// What the module logs, by its calls and by its commands.
    LogLimiter& Limiter() { return limiter_; }

    /// Reports a burst of texts or log lines left out once a second has passed without one, or at once when `now` is
    /// null.
    void Flush(std::optional<Clock::time_point> now = Clock::now());

private:
    /// Whether a text of `bytes` may be queued here, in this frame and behind what waits. Counts it in the frame if so,
    /// and in the report if not.
    bool Fits(size_t bytes);

    static std::map<std::string, ModuleEnvironment, std::less<>>& All();

    std::string vmName_;
    LogLimiter limiter_;
    /// The frame that frameBytes_ counts, by its com_frameTime.
    int frame_ = 0;
    size_t frameBytes_ = 0;
    Clock::time_point lastLeftOut_;
    uint64_t leftOutTexts_ = 0;
    uint64_t leftOutBytes_ = 0;
};

} // namespace VM

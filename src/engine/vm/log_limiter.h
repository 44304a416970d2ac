#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace VM {

/// Bounds what one module may write to the log: each line is cut to MAX_LINE_BYTES, and in each second at most
/// LINES_PER_SECOND lines and BYTES_PER_SECOND bytes pass. What a burst holds back is counted, and reported in one
/// warning once a second has passed without anything held back, or when the limiter goes. Main thread only.
class LogLimiter {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr size_t MAX_LINE_BYTES = 8 << 10;
    static constexpr int LINES_PER_SECOND = 500;
    static constexpr size_t BYTES_PER_SECOND = 64 << 10;

    /// `vmName` names the module in the report, as "CGame VM".
    explicit LogLimiter(std::string vmName) : vmName_(std::move(vmName)) {}
    ~LogLimiter();
    LogLimiter(const LogLimiter&) = delete;
    LogLimiter& operator=(const LogLimiter&) = delete;

    /// Whether `text` may go to the log at `now`, cut as it must be. The first line begins the first second.
    bool Admit(std::string& text, Clock::time_point now = Clock::now());

    /// Reports a burst that is over. Call it now and then, since a module may fall quiet after one.
    void Flush(Clock::time_point now = Clock::now());

private:
    void Report();

    std::string vmName_;
    std::optional<Clock::time_point> windowStart_;
    /// When the last line or bytes were held back.
    Clock::time_point lastHeldBack_;
    int lines_ = 0;
    size_t bytes_ = 0;
    uint64_t droppedLines_ = 0;
    uint64_t droppedBytes_ = 0;
};

} // namespace VM

#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "common/format.h"

namespace Log {

enum class Level { DEBUG, VERBOSE, NOTICE, WARNING };

/// The bits of a target mask. The values cross to the gamelogic modules.
enum TargetMask : int {
    TO_CONSOLE = 1,
    TO_TERMINAL = 2,
    TO_FILE = 4,
    TO_ALL = TO_CONSOLE | TO_TERMINAL | TO_FILE,
};

/// One finished line, without its newline.
struct Event {
    std::string text;
};

/// Hands a line to the targets in `mask` as it is: no level, prefix or suppression. Any thread.
void Dispatch(const Event& event, int mask = TO_ALL);

/// Sends a line to every target, marked with its level.
void DispatchByLevel(std::string_view message, Level level);

/// A source of messages whose level is the cvar "logs.level.<name>". Build it on the main thread,
/// normally as a static object; log from any thread.
///
/// Messages are printf-style, except that one without arguments is taken literally. A message below
/// the level is not formatted. One whose format is repeated too often is suppressed.
class Logger {
public:
    /// `prefix` is not copied: pass a literal. Loggers of one name share their level.
    explicit Logger(std::string_view name, std::string_view prefix = "", Level defaultLevel = Level::WARNING);

    /// A logger over a level that is kept elsewhere. It needs no run-time initialisation.
    constexpr explicit Logger(const std::atomic<Level>& level) : level_(&level) {}

    template <typename... Args>
    void Warn(std::string_view format, const Args&... args) const {
        Write(Level::WARNING, format, args...);
    }
    template <typename... Args>
    void Notice(std::string_view format, const Args&... args) const {
        Write(Level::NOTICE, format, args...);
    }
    template <typename... Args>
    void Verbose(std::string_view format, const Args&... args) const {
        Write(Level::VERBOSE, format, args...);
    }
    template <typename... Args>
    void Debug(std::string_view format, const Args&... args) const {
        Write(Level::DEBUG, format, args...);
    }

    /// Whether a message of this level passes; for callers whose arguments are costly to build.
    bool Enabled(Level level) const { return level_->load(std::memory_order_relaxed) <= level; }

    /// A copy that never suppresses, for listings and other intended repetition.
    Logger WithoutSuppression() const;

    /// Logs `message`, made from `format` and passing this level, as the templates do: with the prefix, and
    /// suppressed by the format.
    void Dispatch(std::string_view message, Level level, std::string_view format) const;

private:
    template <typename... Args>
    void Write(Level level, std::string_view format, const Args&... args) const {
        if (!Enabled(level))
            return;
        if constexpr (sizeof...(args) == 0)
            Dispatch(format, level, format);
        else
            Dispatch(Str::Format(format, args...), level, format);
    }

    std::string Prefix(std::string_view message) const;

    const std::atomic<Level>* level_;
    std::string_view prefix_;
    bool suppress_ = true;
};

/// The logger "default", at level notice. Usable even during static initialisation.
extern const Logger defaultLogger;

template <typename... Args>
void Warn(std::string_view format, const Args&... args) {
    defaultLogger.Warn(format, args...);
}
template <typename... Args>
void Notice(std::string_view format, const Args&... args) {
    defaultLogger.Notice(format, args...);
}
template <typename... Args>
void Verbose(std::string_view format, const Args&... args) {
    defaultLogger.Verbose(format, args...);
}
template <typename... Args>
void Debug(std::string_view format, const Args&... args) {
    defaultLogger.Debug(format, args...);
}

} // namespace Log

/*
 * Takes a message that passed its logger's level, puts the prefix before it, lets the spam
 * suppressor judge it, marks it with its level and sends it to every target. Debug messages skip
 * the suppressor, as do loggers that opted out. Levels and limits are cvars that belong to the
 * main thread; each publishes its value to an atomic, which is all that a logging thread reads.
 * Loggers of one name share such an atomic through a map, while the default logger has one that
 * needs no start-up code.
 */
#include "engine/core/log.h"

#include <map>

#include "engine/core/clock.h"
#include "engine/core/cvar.h"
#include "engine/core/immortal.h"
#include "engine/core/spam_suppressor.h"

template <>
struct Cvar::ValueType<Log::Level> {
    static constexpr std::string_view WORD = "log level";

    /// The first name of each level is the one that is written.
    static constexpr std::pair<std::string_view, Log::Level> NAMES[] = {
        {"debug", Log::Level::DEBUG},     {"verbose", Log::Level::VERBOSE}, {"notice", Log::Level::NOTICE},
        {"warning", Log::Level::WARNING}, {"all", Log::Level::DEBUG},       {"info", Log::Level::NOTICE},
        {"warn", Log::Level::WARNING},
    };

    static std::optional<Log::Level> Parse(std::string_view text) {
        for (const auto& [name, level] : NAMES) {
            if (name == text)
                return level;
        }
        return std::nullopt;
    }

    // Uses the level as an index into NAMES, so the first four rows must stay in the order of the
    // enum. The later rows are only read: "warn" parses as WARNING, which is written back as
    // "warning".
    static std::string Format(Log::Level level) { return std::string(NAMES[static_cast<size_t>(level)].first); }
};

namespace Log {
namespace {

/// A cvar that keeps an atomic copy of its value, because any thread may log while the registry belongs
/// to the main one. The copy's first value is the cvar's default. What the log keeps is not a module's to decide.
template <typename Base>
class Published final : public Base {
public:
    using Copy = std::atomic<typename Base::Value>;

    // Base is built without registering, and Register runs in the body. By then copy_ is bound and
    // a virtual call reaches the OnValueChanged below; from within Base's constructor it would
    // not.
    template <typename... Bounds>
    Published(Copy& copy, std::string_view name, std::string_view description, Bounds... bounds)
        : Base(Cvar::NoRegisterTag{}, name, description, Cvar::NONE, copy.load(), bounds...), copy_(copy) {
        this->Register(this->GetDescription());
    }

    Cvar::ChangeResult OnValueChanged(std::string_view text) override {
        Cvar::ChangeResult result = Base::OnValueChanged(text);
        // Reads the value back from Base instead of parsing `text` again, so the copy matches the
        // cvar whatever the result was.
        copy_ = this->Get();
        return result;
    }

private:
    Copy& copy_;
};

using LevelCvar = Published<Cvar::Cvar<Level>>;
using LimitCvar = Published<Cvar::Range<Cvar::Cvar<int>>>;

// The returned cvar is built directly in the caller's object, so the address that it registers is
// its final one.
LevelCvar MakeLevelCvar(std::atomic<Level>& level, std::string_view name) {
    return {level, Str::Format("logs.level.%s", name),
            Str::Format("Log::Level - logs from '%s' below the level specified are filtered", name)};
}

struct NamedLevel {
    // `level` must be declared before `cvar`, whose constructor loads it as the default value.
    NamedLevel(std::string_view name, Level defaultLevel) : level(defaultLevel), cvar(MakeLevelCvar(level, name)) {}

    std::atomic<Level> level;
    LevelCvar cvar;
};

const std::atomic<Level>& LevelOf(std::string_view name, Level defaultLevel) {
    auto& levels = Immortal<std::map<std::string, NamedLevel>>();
    // Arguments after the key are used only if the name is new, so the first logger of a name
    // decides the default level. Map nodes do not move, so loggers can keep a pointer to the
    // level.
    return levels.try_emplace(std::string(name), name, defaultLevel).first->second.level;
}

constexpr int MAX_LIMIT = 1'000'000;

// These atomics hold the defaults from before any constructor runs, so logging works before the
// cvars below exist. Each cvar takes its default from its atomic.
constinit std::atomic<Level> defaultLoggerLevel = Level::NOTICE;
constinit std::atomic<bool> suppressionEnabled = true;
constinit std::atomic<int> suppressionInterval = 2000;
constinit std::atomic<int> suppressionCount = 10;
constinit std::atomic<int> suppressionBufferSize = 50;

LevelCvar defaultLevelCvar = MakeLevelCvar(defaultLoggerLevel, "default");
Published<Cvar::Cvar<bool>> enabledCvar(suppressionEnabled, "logs.suppression.enabled",
                                        "Whether to suppress log messages that are printed too many times");
LimitCvar intervalCvar(suppressionInterval, "logs.suppression.interval",
                       "Interval in milliseconds for detecting log spam", 1, MAX_LIMIT);
LimitCvar countCvar(suppressionCount, "logs.suppression.count",
                    "Number of occurrences for a message to be considered log spam", 1, MAX_LIMIT);
LimitCvar bufferSizeCvar(suppressionBufferSize, "logs.suppression.bufferSize",
                         "How many distinct messages to track for log suppression", 1, MAX_LIMIT);

void DispatchWithSuppression(std::string message, Level level, std::string_view format) {
    // Reads the limits anew for each message, so a changed cvar counts from the next one on. Judge
    // gets neither prefix nor level: equal formats from two loggers look the same to it.
    const LogSpamSuppressor::Limits limits{suppressionInterval, suppressionCount, suppressionBufferSize};
    const auto verdict = Immortal<LogSpamSuppressor>().Judge(format, Sys::Milliseconds(), limits);
    if (verdict == LogSpamSuppressor::Verdict::HIDE)
        return;
    if (verdict == LogSpamSuppressor::Verdict::SHOW_LAST)
        message += " [further messages like this will be suppressed]";
    DispatchByLevel(message, level);
}

} // namespace

constinit const Logger defaultLogger(defaultLoggerLevel);

void DispatchByLevel(std::string_view message, Level level) {
    // Notice and verbose lines carry no mark.
    Event event{level == Level::WARNING ? "^3Warn: " : level == Level::DEBUG ? "^5Debug: " : ""};
    event.text += message;
    Dispatch(event, TO_ALL);
}

Logger::Logger(std::string_view name, std::string_view prefix, Level defaultLevel)
    : level_(&LevelOf(name, defaultLevel)), prefix_(prefix) {}

Logger Logger::WithoutSuppression() const {
    Logger copy = *this;
    // The copy still points to the shared level, so it goes on following the cvar.
    copy.suppress_ = false;
    return copy;
}

std::string Logger::Prefix(std::string_view message) const {
    std::string text(prefix_);
    if (!text.empty())
        text += ' ';
    return text += message;
}

void Logger::Dispatch(std::string_view message, Level level, std::string_view format) const {
    // A format that is nothing but its argument, such as what a server prints, tells no two messages apart: they are
    // told apart by their text.
    if (suppress_ && level != Level::DEBUG && suppressionEnabled)
        DispatchWithSuppression(Prefix(message), level, format == "%s" ? message : format);
    else
        DispatchByLevel(Prefix(message), level);
}

} // namespace Log

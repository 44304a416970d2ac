#include "engine/core/delay.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/text.h"
#include "engine/core/command.h"
#include "engine/core/command_buffer.h"
#include "engine/core/immortal.h"

namespace Cmd {
namespace {

struct delayRecord_t {
    enum class Kind { TIME, FRAME };

    std::string name;
    std::string command;
    /// Where it was made, so that it runs there too; none for the default environment.
    Environment* env;
    Kind kind;
    /// A time delay runs at the first reading of the clock at or after its deadline, a frame delay once
    /// delayFrame has reached its target frame.
    int64_t deadline = 0;
    int64_t targetFrame = 0;
};

struct Unit {
    std::string_view suffix;
    int64_t nanoseconds; ///< 0 for frames
};

constexpr int64_t MILLISECOND = Sys::NANOSECONDS_PER_MILLISECOND;

/// The first suffix that fits is taken, and the last one always does.
constexpr Unit UNITS[] = {
    {"ms", MILLISECOND},
    {"s", 1000 * MILLISECOND},
    {"m", 60'000 * MILLISECOND},
    {"h", 3'600'000 * MILLISECOND},
    {"f", 0},
    {"", MILLISECOND},
};

/// Immortal, since an environment may go at exit, after the statics of this file.
std::vector<delayRecord_t>& delays = Immortal<std::vector<delayRecord_t>>();
int64_t delayFrame = 0;

/// A delay's command waits in its environment as the buffer's do.
void CountWaiting(const delayRecord_t& delay, bool added) {
    if (delay.env)
        delay.env->CountWaiting(added ? delay.command.size() + 1 : 0, added ? 0 : delay.command.size() + 1);
}

/// Removes the delays that `remove` selects.
template <typename Predicate>
void EraseDelays(Predicate remove) {
    std::erase_if(delays, [&](const delayRecord_t& delay) {
        const bool removed = remove(delay);
        if (removed)
            CountWaiting(delay, false);
        return removed;
    });
}

/// Whether the running command may remove the delay: a stranger removes only its own.
bool IsOwn(const delayRecord_t& delay) {
    return !Trust::IsStranger(storedEnvironment->Speaker()) || delay.env == MakersEnvironment();
}

bool StartsWithDigit(std::string_view text) {
    return !text.empty() && Str::IsDigit(text.front());
}

int64_t DeadlineAfter(int count, const Unit& unit) {
    constexpr int64_t NEVER = std::numeric_limits<int64_t>::max();
    const int64_t now = Sys::Nanoseconds();
    return count > (NEVER - now) / unit.nanoseconds ? NEVER : now + count * unit.nanoseconds;
}

void Delay(const Args& args) {
    if (args.Argc() < 3) {
        return PrintUsage(args,
                          "(name) <delay>(unit) <command>\n"
                          "  executes <command> after the delay,\n"
                          "  no unit means a time in millisecond,\n"
                          "  unit can be ms (millisecond), s (second), m (minute), h (hour), f (frame)");
    }

    const bool named = !StartsWithDigit(args.Argv(1));
    std::string_view amount = args.Argv(named ? 2 : 1);
    if (!StartsWithDigit(amount))
        return Print("delay: missing delay");

    const Unit& unit = *std::find_if(std::begin(UNITS), std::end(UNITS),
                                     [amount](const Unit& candidate) { return amount.ends_with(candidate.suffix); });
    amount.remove_suffix(unit.suffix.size());
    if (!Str::IsDigit(amount.back()))
        return Print("delay: optional unit suffixes are ms (millisecond), s (second), m (minute), h (hour), f (frame)");

    const int count = Str::ParseInt(amount).value_or(0);
    if (count <= 0)
        return Print("delay: the delay must be a positive integer");

    // The frame in which the delay is made does not count towards it.
    const bool inFrames = unit.nanoseconds == 0;
    // A stranger's delay runs in its own environment, whatever it answered when it made it.
    Environment* env = MakersEnvironment();
    if (!env && storedEnvironment != &defaultEnv)
        env = storedEnvironment;
    delays.push_back({.name = named ? args.Argv(1) : "",
                      .command = args.EscapedArgs(named ? 3 : 2),
                      .env = env,
                      .kind = inFrames ? delayRecord_t::Kind::FRAME : delayRecord_t::Kind::TIME,
                      .deadline = inFrames ? 0 : DeadlineAfter(count, unit),
                      .targetFrame = inFrames ? delayFrame + count + 1 : 0});
    CountWaiting(delays.back(), true);
}

void Undelay(const Args& args) {
    if (args.Argc() < 2) {
        return PrintUsage(args, "<name> (command)",
                          "removes all commands with <name> in them.\nif (command) is specified, the removal will be "
                          "limited only to delays whose commands contain (command).");
    }

    const std::string command = args.EscapedArgs(2);
    EraseDelays([&](const delayRecord_t& delay) {
        return IsOwn(delay) && G_stristr(delay.name, args.Argv(1)) != command.npos &&
               G_stristr(delay.command, command) != command.npos;
    });
}

CompletionResult CompleteDelayName(int argNum, const Args&, std::string_view prefix) {
    CompletionResult list;
    if (argNum == 1) {
        for (const delayRecord_t& delay : delays)
            AddToCompletion(list, prefix, {{delay.name, ""}});
    }
    return list;
}

const FunctionCmd commands[] = {
    {"delay", FLAG_BASE | FLAG_GAME, "executes a command after a delay", Delay, CompleteDelayName},
    {"undelay", FLAG_BASE | FLAG_GAME, "removes named /delay commands", Undelay, CompleteDelayName},
    {"undelayAll", FLAG_BASE | FLAG_GAME, "removes all the pending /delay commands",
     [](const Args&) { EraseDelays(IsOwn); }},
};

} // namespace

void RunDelayedCommands(int64_t nowNanoseconds) {
    delayFrame++;
    const auto isDue = [nowNanoseconds](const delayRecord_t& delay) {
        return delay.kind == delayRecord_t::Kind::FRAME ? delay.targetFrame <= delayFrame
                                                        : delay.deadline <= nowNanoseconds;
    };

    // Moved out first: a command that the buffer takes may make or remove delays.
    std::vector<delayRecord_t> due;
    EraseDelays([&](const delayRecord_t& delay) {
        if (isDue(delay))
            due.push_back(delay);
        return isDue(delay);
    });
    for (const delayRecord_t& delay : due)
        BufferCommandTextInternal(delay.command, true, delay.env, true);
}

void DiscardDelays(const Environment* env) {
    EraseDelays([env](const delayRecord_t& delay) { return delay.env == env; });
}

void ForgetDelays(const Environment* env) {
    for (delayRecord_t& delay : delays) {
        if (delay.env == env)
            delay.env = nullptr;
    }
}

} // namespace Cmd

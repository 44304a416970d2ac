/*
 * Registers a console command that makes the program fail in a chosen way, to exercise its
 * handling of drops, fatal errors, signals and uncaught exceptions. Run takes off a trailing
 * "thread", and DoFault matches the remaining words against "freeze" and the table of faults, on
 * the caller's thread or a new one.
 */
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "engine/core/clock.h"
#include "engine/core/command.h"
#include "engine/core/cvar.h"

namespace {

struct Fault {
    std::string_view name;
    void (*raise)();
};

// `volatile` makes the division happen at run time. It quietly yields NaN unless floating-point
// exceptions are set to trap.
void DivideZeroByZero() {
    volatile float zero = 0;
    zero = 0.0f / zero;
}

constexpr Fault FAULTS[] = {
    {"drop", [] { Sys::Drop("drop from injectFault command"); }},
    {"error", [] { Sys::Error("error from injectFault command"); }},
    {"segfault", [] { std::raise(SIGSEGV); }},
    {"intdiv", [] { std::raise(SIGFPE); }},
    {"floatdiv", DivideZeroByZero},
    {"exception", [] { std::vector<int>().at(0) = 0; }},
    {"throw", [] { throw 2; }},
    {"terminate", [] { const std::thread neverJoined([] {}); }},
    {"abort", [] { std::abort(); }},
};

void Freeze(float seconds) {
    const double end = Sys::Milliseconds() + seconds * 1000.0;
    while (Sys::Milliseconds() < end) {
    }
}

class InjectFaultCmd final : public Cmd::StaticCmd {
public:
    // No flag, so that no listing shows it.
    InjectFaultCmd() : StaticCmd("injectFault", Cmd::FLAG_NONE, "make the program error and crash") {}

    void Run(const Cmd::Args& args) const override {
        if (Str::IsIEqual(args.ArgVector().back(), "thread")) {
            // The words are copied, since the detached thread may outlive `args`. Its result is
            // ignored, so an unknown fault prints no usage there.
            std::thread(DoFault, std::vector(args.begin(), args.end() - 1)).detach();
        } else if (!DoFault(args.ArgVector())) {
            Print(
                "Usage: %s (drop | error | segfault | intdiv | floatdiv | unreachable | exception | throw | "
                "terminate | abort | freeze <seconds>) [thread]",
                args.Argv(0));
        }
    }

    /// False when the arguments name no fault.
    static bool DoFault(const std::vector<std::string>& args) {
        if (float seconds;
            args.size() == 3 && Str::IsIEqual(args[1], "freeze") && Cvar::ParseCvarValue(args[2], seconds)) {
            Freeze(seconds);
            return true;
        }
        for (const Fault& fault : FAULTS) {
            // The number of words must match too: "injectFault drop now" raises nothing and prints
            // the usage.
            if (args.size() == 2 && Str::IsIEqual(args[1], fault.name)) {
                fault.raise();
                return true;
            }
        }
        return false;
    }
};

const InjectFaultCmd injectFaultCmdRegistration;

} // namespace

#include "common/format.h"
#include "engine/core/command_buffer.h"
#include "engine/core/cvar_registry.h"
#include "harness/bench.h"

namespace {

/// Runs a script as "exec" does, and returns the time per line. One line in four queues another command ahead of all
/// the rest, which is what makes a careless buffer quadratic.
double TimePerLine(int lines) {
    std::string script;
    for (int i = 0; i < lines; i += 4)
        script += Str::Format("set line %d // a comment\nset copy \"$line$\"\ntoggle flag\ncount\n", i);
    Cmd::ExecuteCommand("alias count math counted ++");
    Cvar::SetValue("counted", "0");

    const double seconds = Bench::Time([&] {
        Cmd::defaultEnv.ExecuteAfter(script, true);
        Cmd::ExecuteCommandBuffer();
    });
    Bench::Check(Cvar::GetValue("counted") == std::to_string(lines / 4), "not every alias ran");
    Bench::Check(Cvar::GetValue("copy") == std::to_string(lines - 4), "the script did not run to its end");
    return seconds / lines;
}

const Bench::Case scriptGrowth("script-growth", 1.25, [] {
    return Bench::CompareMeasured([] { return TimePerLine(100'000); }, [] { return TimePerLine(10'000); });
});

} // namespace

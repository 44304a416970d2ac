#include <chrono>

#include "common/format.h"
#include "harness/bench.h"
#include "support/temp_dir.h"
#include "system/harness/defaults.h"

namespace {

/// The seconds from the start of a program until it prints a line that begins with `line`. Fails the benchmark unless
/// it then ends well.
double TimeToLine(const std::vector<std::string>& command, const Testing::EnvironmentChanges& environment,
                  std::string_view line) {
    const auto start = std::chrono::steady_clock::now();
    Testing::ChildProcess process({command, environment});
    const bool shown = process.WaitForOutput([&](std::string_view output) {
        return output.starts_with(line) || output.find(Str::Format("\n%s", line)) != output.npos;
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Bench::Check(shown, Str::Format("%s did not print '%s'", command[0], line));
    Bench::Check(process.Wait() == 0, Str::Format("%s failed", command[0]));
    return seconds;
}

// A warm start: the same home path each time, so that what the first start caches is there for the next.
const Bench::Case start("start", 5.0, [] {
    const Testing::TempDir home;
    const Testing::EnvironmentChanges environment = Testing::DefaultEnvironment(home);
    std::map<std::string, std::string> settings = Testing::DefaultSettings();
    settings["common.pedanticShutdown"] = "0";

    std::vector<std::string> engine = {Testing::BuildPath("torvex"), "-homepath", home.Path()};
    for (const auto& [name, value] : settings)
        engine.insert(engine.end(), {"-set", name, value});
    // The "+" commands run before the first frame, and this after it.
    engine.insert(engine.end(), {"+delay", "1f", "echo", "first frame", "+delay", "1f", "quit"});
    const std::vector<std::string> bare = {Testing::BuildPath("bin/bare_window"), settings["r_customwidth"],
                                           settings["r_customheight"]};
    return Bench::CompareMeasured([&] { return TimeToLine(engine, environment, "first frame"); },
                                  [&] { return TimeToLine(bare, environment, "swapped"); });
});

} // namespace

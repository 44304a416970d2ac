#include <fstream>

#include "common/format.h"
#include "harness/bench.h"
#include "support/descriptors.h"
#include "system/harness/engine.h"

namespace {

constexpr int CHANGES = 50;
/// Memory is compared from this change on, once caches and pools have grown to what a map needs.
constexpr int SETTLED = 5;
constexpr int BOTS = 32;

/// The resident memory of a process, in kB.
double ResidentKb(pid_t process) {
    std::ifstream status(Str::Format("/proc/%d/status", process));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:"))
            return std::stod(line.substr(line.find_first_not_of(" \t", 6)));
    }
    throw std::runtime_error("no VmRSS");
}

/// The resident memory after the last change of map against that after the settled one. A hosting engine plays each
/// map with a full server of bots, and the count of its open descriptors must not grow meanwhile.
const Bench::Case soak("soak", 1.08, [] {
    Testing::Engine engine({.settings = {{"sv_maxclients", std::to_string(BOTS + 1)}}});
    const pid_t pid = engine.Process().Pid();
    double settledKb = 0;
    size_t settledDescriptors = 0;
    for (int change = 1; change <= CHANGES; change++) {
        engine.Send("map yard");
        engine.WaitFor("Entered yard");
        engine.Run(Str::Format("game.bots %d", BOTS));
        const std::string players = engine.Run("game.players");
        Bench::Check(players.find(Str::Format("Bot%d", BOTS)) != players.npos, "the bots did not all join");
        engine.WaitFrames(20);
        if (change == SETTLED) {
            settledKb = ResidentKb(pid);
            settledDescriptors = Testing::OpenDescriptors(std::to_string(pid)).size();
        }
    }
    const size_t descriptors = Testing::OpenDescriptors(std::to_string(pid)).size();
    Bench::Check(descriptors <= settledDescriptors,
                 Str::Format("open descriptors grew from %d to %d", settledDescriptors, descriptors));
    const double lastKb = ResidentKb(pid);
    Bench::Check(engine.Quit() == 0, "the engine failed");
    return Bench::Figures{lastKb, settledKb, "kB"};
});

} // namespace

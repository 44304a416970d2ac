/*
 * Keeps the list of benchmarks, the timing helpers that they share and the main function that runs
 * them. Case objects add themselves to the list during static initialization, so it is complete
 * when main walks it. Report turns a failed check into a FAILED line, and the exit code is 1 if
 * any benchmark that ran failed or missed its limit.
 */
#include "harness/bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "common/errors.h"

namespace Bench {
namespace {

struct Entry {
    std::string name;
    double limit;
    std::function<Figures()> run;
};

std::vector<Entry>& Entries() {
    // Made on first use, so a Case in another source file can register whatever the order of
    // static initialization.
    static std::vector<Entry> entries;
    return entries;
}

/// Prints the benchmark's line and says whether it met its limit.
bool Report(const Entry& entry) {
    std::string outcome;
    bool met = false;
    try {
        auto [ours, yardstick, unit, detail] = entry.run();
        // If both figures are zero the ratio is NaN, which compares false and counts as a miss.
        met = ours / yardstick <= entry.limit;
        outcome = Str::Format("ratio=%.2f limit=%g ours=%.4g%s yardstick=%.4g%s%s%s%s", ours / yardstick, entry.limit,
                              ours, unit, yardstick, unit, detail.empty() ? "" : " ", detail, met ? "" : " MISSED");
    } catch (const std::exception& error) {
        outcome = Str::Format("FAILED: %s", error.what());
    } catch (const Sys::DropErr& drop) {
        outcome = "FAILED: " + drop.message;
    }
    std::printf("%s %s\n", entry.name.c_str(), outcome.c_str());
    std::fflush(stdout);
    return met;
}

} // namespace

Case::Case(std::string_view name, double limit, std::function<Figures()> run) {
    Entries().push_back({std::string(name), limit, std::move(run)});
}

double Median(std::vector<double> values) {
    // Needs at least one value. Of 11 it takes the sixth smallest; of an even number, the upper of
    // the two middle ones, such as the third of four.
    auto middle = values.begin() + std::ssize(values) / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double Time(const std::function<void()>& function) {
    auto start = std::chrono::steady_clock::now();
    function();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Figures Compare(const std::function<void()>& ours, const std::function<void()>& yardstick, int rounds) {
    return CompareMeasured([&] { return Time(ours); }, [&] { return Time(yardstick); }, rounds);
}

Figures CompareMeasured(const std::function<double()>& ours, const std::function<double()>& yardstick, int rounds) {
    ours();
    yardstick();
    std::vector<double> ourFigures, yardstickFigures;
    // Taking turns spreads a slow spell of the machine over both sides, where running one side
    // after the other would charge it to one.
    for (int round = 0; round < rounds; round++) {
        ourFigures.push_back(ours());
        yardstickFigures.push_back(yardstick());
    }
    return {Median(ourFigures), Median(yardstickFigures)};
}

void Check(bool holds, std::string_view what) {
    if (!holds)
        throw std::runtime_error(std::string(what));
}

} // namespace Bench

/// Runs the benchmarks that are named, or all; "--list" only names them.
int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto given = [&](std::string_view arg) { return std::count(args.begin(), args.end(), arg) > 0; };

    bool met = true;
    for (const Bench::Entry& entry : Bench::Entries()) {
        // A miss does not stop the loop, so the remaining benchmarks still report.
        if (given("--list"))
            std::puts(entry.name.c_str());
        else if (args.empty() || given(entry.name))
            met &= Bench::Report(entry);
    }
    return met ? 0 : 1;
}

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

// A benchmark is a ratio: our code against a yardstick, measured in turn in one run.
//
//     const Bench::Case decode("decode", 1.2, [] {
//         Bytes file = ...;
//         return Bench::Compare([&] { Bench::Check(Ours(file) == expected, "wrong pixels"); }, [&] { Bare(file); });
//     });
namespace Bench {

/// The medians of both sides.
struct Figures {
    double ours;
    double yardstick;
    std::string_view unit = "s";
    /// Printed after the ratio, where a figure of one side alone says more.
    std::string detail = {};
};

/// Registers a benchmark whose ratio may not exceed `limit`.
struct Case {
    Case(std::string_view name, double limit, std::function<Figures()> run);
};

inline constexpr int DEFAULT_ROUNDS = 11;

/// The seconds that the function takes.
double Time(const std::function<void()>& function);

/// Times both functions in turn, after one round to warm up.
Figures Compare(const std::function<void()>& ours, const std::function<void()>& yardstick, int rounds = DEFAULT_ROUNDS);

/// As Compare, for functions that return their own figure, so that they can leave out set-up or divide by a count.
Figures CompareMeasured(const std::function<double()>& ours, const std::function<double()>& yardstick,
                        int rounds = DEFAULT_ROUNDS);

/// The middle one of the values.
double Median(std::vector<double> values);

/// Fails the benchmark unless its result is right.
void Check(bool holds, std::string_view what);

using benchmark::DoNotOptimize;

} // namespace Bench

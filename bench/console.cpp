/*
 * Compares the time per line of filling and rewrapping the console's scrollback at 100,000 lines
 * with that at 10,000, so a cost per line that grows with the scrollback raises the ratio. Both
 * sides run the same function on the shared console state, which each measurement resets first.
 */
#include "engine/client/console/console.h"
#include "engine/client/cls.h"
#include "harness/bench.h"

namespace {

constexpr int WIDTH_IN_CHARACTERS = 100;

/// Adds lines of 150 characters in words to an empty scrollback, narrows it by half, and returns the time per line.
double TimePerLine(int count) {
    consoleState = {};
    cls.glconfig.windowWidth = WIDTH_IN_CHARACTERS * 8;
    cls.glconfig.windowHeight = 480;
    Con_UpdateConsoleState();
    Con_CheckResize();

    std::string line;
    while (line.size() < 150)
        line += "^2word^7 and ^^ more ";
    line.resize(150);

    const double seconds = Bench::Time([&] {
        for (int i = 0; i < count; i++)
            Con_AddLine(line);
        cls.glconfig.windowWidth /= 2;
        Con_CheckResize();
    });
    // At 50 columns a line with more than 100 visible characters takes at least three rows.
    Bench::Check(consoleState.lines.size() >= static_cast<size_t>(3 * count), "lines were lost");
    Bench::Check(consoleState.scrollLineIndex == consoleState.LastLineIndex(), "the scrollback did not follow");
    return seconds / count;
}

const Bench::Case consoleGrowth("console-growth", 1.15, [] {
    return Bench::CompareMeasured([] { return TimePerLine(100'000); }, [] { return TimePerLine(10'000); });
});

} // namespace

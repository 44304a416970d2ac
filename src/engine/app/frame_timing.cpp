#include "engine/app/frame_timing.h"

#include <algorithm>
#include <cmath>

#include "common/saturate.h"

namespace {

constexpr int MILLISECONDS_PER_SECOND = 1000;
/// Only a negative rate goes below this.
constexpr int SHORTEST_FRAME = 3;
constexpr int LONGEST_SLEEP = 50;
constexpr int LONGEST_FRAME_WHILE_SERVING = 200;
constexpr int LONGEST_FRAME = 5000;

} // namespace

int MinFrameTime(const FrameRates& rates, bool unfocused, bool minimized) {
    int rate = rates.normal;
    if (minimized && rates.minimized != 0)
        rate = rates.minimized;
    else if (unfocused && rates.unfocused != 0)
        rate = rates.unfocused;

    if (rate < 0)
        return 1;
    return rate == 0 ? SHORTEST_FRAME : std::max(MILLISECONDS_PER_SECOND / rate, SHORTEST_FRAME);
}

int PacingSleep(int minimum, int elapsed) {
    // A sleep can overrun, so the end of the wait is spent polling.
    const int margin = minimum > SHORTEST_FRAME ? 1 : 2;
    return std::clamp(minimum - elapsed - margin, 0, LONGEST_SLEEP);
}

int GameFrameTime(int elapsed, int fixedTime, float timescale, bool serverRunning) {
    int time = fixedTime;
    if (fixedTime == 0)
        time = timescale != 0 ? SaturateCast<int>(static_cast<float>(elapsed) * timescale) : elapsed;
    if (timescale != 0)
        time = std::max(time, 1);
    return std::min(time, serverRunning ? LONGEST_FRAME_WHILE_SERVING : LONGEST_FRAME);
}

float SmoothFps(float average, int elapsed) {
    // What the formula below adds for a frame too short to measure.
    constexpr float INSTANT_FRAME = 0.69308275f;
    if (elapsed <= 0)
        return average + INSTANT_FRAME;

    const double seconds = static_cast<double>(elapsed) / MILLISECONDS_PER_SECOND;
    const double decay = std::exp2(-seconds);
    return static_cast<float>((1 - decay) / seconds + decay * average);
}

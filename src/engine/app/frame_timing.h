#pragma once

// The arithmetic of the frame loop. Times are in milliseconds.

/// The frame rates that the user asks for. Zero for the latter two means the one before.
struct FrameRates {
    int normal;
    int unfocused;
    int minimized;
};

/// The least time from one frame to the next.
int MinFrameTime(const FrameRates& rates, bool unfocused, bool minimized);

/// How long to sleep before polling again, `elapsed` into a frame that must last `minimum`.
int PacingSleep(int minimum, int elapsed);

/// How much game time a frame that took `elapsed` stands for. A `fixedTime` or `timescale` of 0 has no effect.
int GameFrameTime(int elapsed, int fixedTime, float timescale, bool serverRunning);

/// Adds a frame to an average of the frame rate in which the past counts half as much with each second.
float SmoothFps(float average, int elapsed);

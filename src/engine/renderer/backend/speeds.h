#pragma once

/// Prints what r_speeds asks for, then zeroes the counters of both ends. The render thread must be idle.
void R_PerformanceCounters();

/*
 * Samples the wave shapes, the fog ramp and the noise into trTables, so that readers can index a
 * table instead of computing.
 */
#include "engine/renderer/gl/function_tables.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

trTables_t trTables;

namespace {

constexpr unsigned NOISE_SEED = 1001;

/// In [0, 1).
double RandomFraction() {
    return std::ldexp(std::rand(), -31);
}

// Starts at 0, peaks at 1 for phase 0.25, crosses 0 at 0.5, bottoms at -1 for 0.75 and climbs back
// towards 0.
float Triangle(float phase) {
    return phase < 0.25f ? 4 * phase : phase < 0.75f ? 2 - 4 * phase : 4 * phase - 4;
}

} // namespace

void R_InitFunctionTables() {
    for (int i = 0; i < FUNCTABLE_SIZE; i++) {
        const float phase = static_cast<float>(i) / FUNCTABLE_SIZE;

        // Unlike the others, the sine completes its period on the last entry.
        trTables.sinTable[i] = static_cast<float>(std::sin(2 * std::numbers::pi * i / (FUNCTABLE_SIZE - 1)));
        trTables.squareTable[i] = phase < 0.5f ? 1 : -1;
        trTables.triangleTable[i] = Triangle(phase);
        trTables.sawToothTable[i] = phase;
        trTables.inverseSawToothTable[i] = 1 - phase;
    }

    for (int i = 0; i < FOG_TABLE_SIZE; i++)
        trTables.fogTable[i] = std::sqrt(static_cast<float>(i) / (FOG_TABLE_SIZE - 1));

    // The fixed seed gives the same noise on every run with the same C library; the loop's
    // alternating draws are part of that sequence.
    std::srand(NOISE_SEED);
    for (int i = 0; i < NOISE_SIZE; i++) {
        trTables.noiseTable[i] = static_cast<float>(RandomFraction() * 2 - 1);
        trTables.noisePerm[i] = static_cast<int>(RandomFraction() * (NOISE_SIZE - 1));
    }
}

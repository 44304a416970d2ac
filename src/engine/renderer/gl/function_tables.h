#pragma once

#include <array>

constexpr int FUNCTABLE_SIZE = 1024;
constexpr int FOG_TABLE_SIZE = 256;
constexpr int NOISE_SIZE = 256;

/// One period of a wave.
using waveTable_t = std::array<float, FUNCTABLE_SIZE>;

/// The sampled functions behind material waves, noise and the fog ramp.
struct trTables_t {
    waveTable_t sinTable;
    waveTable_t squareTable;
    waveTable_t triangleTable;
    waveTable_t sawToothTable;
    waveTable_t inverseSawToothTable;
    std::array<float, FOG_TABLE_SIZE> fogTable;
    std::array<float, NOISE_SIZE> noiseTable; ///< In [-1, 1).
    std::array<int, NOISE_SIZE> noisePerm;    ///< Indexes of noiseTable.
};

extern trTables_t trTables;

/// Fills the tables. It seeds rand(), and the random built-in images go on from where it stops.
void R_InitFunctionTables();

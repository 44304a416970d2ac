/*
 * Evaluates a wave as its base plus its amplitude times a value from a precomputed table. The
 * noise variant blends two neighbouring noise values and passes other functions on to the plain
 * one.
 */
#include "engine/renderer/material/wave.h"

#include <cmath>

#include "common/saturate.h"
#include "engine/renderer/gl/function_tables.h"

namespace {

const waveTable_t& TableOf(genFunc_t function) {
    switch (function) {
    case genFunc_t::SQUARE: return trTables.squareTable;
    case genFunc_t::TRIANGLE: return trTables.triangleTable;
    case genFunc_t::SAWTOOTH: return trTables.sawToothTable;
    case genFunc_t::INVERSE_SAWTOOTH: return trTables.inverseSawToothTable;
    default: return trTables.sinTable;
    }
}

float NoiseAt(int64_t step) {
    const auto& permutation = trTables.noisePerm;
    return trTables.noiseTable[permutation[permutation[permutation[permutation[step & (NOISE_SIZE - 1)]]]]];
}

} // namespace

float EvalWave(const waveForm_t& wave, float time) {
    // One cycle spans the table, and the mask wraps the rest: 1.25 seconds at frequency 1 and
    // phase 0 give step 1280, which reads entry 256. Negative steps wrap as well, -1 to 1023. The
    // mask needs a table size that is a power of two.
    int64_t step = SaturateCast<int64_t>((time * wave.frequency + wave.phase) * FUNCTABLE_SIZE);
    return wave.base + wave.amplitude * TableOf(wave.func)[step & (FUNCTABLE_SIZE - 1)];
}

float EvalWaveWithNoise(const waveForm_t& wave, float time) {
    if (wave.func != genFunc_t::NOISE)
        return EvalWave(wave, time);

    // The phase is scaled by the frequency here, while EvalWave adds it afterwards.
    float position = (time + wave.phase) * wave.frequency;
    float whole = std::floor(position);
    // An infinite position minus its own floor would be NaN, which would spread into the result.
    float fraction = std::isfinite(position) ? position - whole : 0;
    // Clamped to 32 bits but kept in 64, so that step + 1 cannot overflow.
    int64_t step = SaturateCast<int32_t>(whole);
    return wave.base + wave.amplitude * ((1 - fraction) * NoiseAt(step) + fraction * NoiseAt(step + 1));
}

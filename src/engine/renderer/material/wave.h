#pragma once

#include "engine/renderer/glsl/deform.h"

/// A periodic wave at `time` seconds, read from a table of 1024 steps. Noise, and no function, give the sine.
float EvalWave(const waveForm_t& wave, float time);

/// As EvalWave, except that noise is noise. Only a stage's colour wave is evaluated so.
float EvalWaveWithNoise(const waveForm_t& wave, float time);

#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/math.h"

enum class genFunc_t : int32_t { NONE, SIN, SQUARE, TRIANGLE, SAWTOOTH, INVERSE_SAWTOOTH, NOISE };

/// base + amplitude * func(phase + frequency * time)
struct waveForm_t {
    genFunc_t func = genFunc_t::NONE;
    float base = 0;
    float amplitude = 0;
    float phase = 0;
    float frequency = 0;

    bool operator==(const waveForm_t&) const = default;
};

enum class DeformKind : int32_t { NONE, WAVE, NORMAL, BULGE, MOVE, ROTGROW };

/// One step of a material's vertex deform.
struct deformStage_t {
    DeformKind kind = DeformKind::NONE;
    Vec3 moveVector{0}; ///< The direction of a move, or the three numbers of a rotgrow.
    waveForm_t wave;
    float spread = 0;
    float bulgeWidth = 0;
    float bulgeHeight = 0;
    float bulgeSpeed = 0;
    float flareSize = 0;
};

/// The line that defines DEFORM_STEPS for the deform vertex shader. A step that lacks its wave function or has a
/// number that is not finite is left out with a warning.
std::string DeformStepsLine(std::span<const deformStage_t> steps);

/// The index of the vertex shader that carries out `steps`, compiled on first request; 0 when nothing is deformed.
/// Needs the GL context. The index holds until the GLSL shutdown, and through "glsl_restart".
int GetDeformShaderIndex(std::span<const deformStage_t> steps);

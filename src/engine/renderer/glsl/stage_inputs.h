#pragma once

#include <cstdint>

#include "common/math.h"
#include "engine/core/cvar.h"

/// Where the red, green and blue of a material stage come from.
enum class colorGen_t : int32_t {
    UNSET,
    IDENTITY_LIGHTING,
    IDENTITY,
    ENTITY,
    ONE_MINUS_ENTITY,
    VERTEX,
    ONE_MINUS_VERTEX,
    WAVEFORM,
    CONST,
    CUSTOM_RGB,     ///< One expression for the three channels.
    CUSTOM_CHANNELS ///< One expression for each.
};

/// Where the alpha of a material stage comes from.
enum class alphaGen_t : int32_t {
    IDENTITY,
    ENTITY,
    ONE_MINUS_ENTITY,
    VERTEX,
    ONE_MINUS_VERTEX,
    WAVEFORM,
    PORTAL,
    CONST,
    CUSTOM
};

extern Cvar::Cvar<bool> r_otBlend;

/// u_AlphaThreshold for the alpha test in a stage's state bits. Programs discard where |alpha + threshold| <= 1.
float AlphaThreshold(uint32_t stateBits, uint8_t entityAlpha);

/// u_ColorModulate for a stage's generators: the share of the vertex colour in each channel.
Vec4 ColorModulation(colorGen_t colorGen, alphaGen_t alphaGen);

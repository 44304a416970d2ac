#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/renderer/gl/vertex_attributes.h"

/// The switches that select a permutation of a program. The numbers are stored in the program binary cache.
enum CompileMacro : uint8_t {
    USE_BSP_SURFACE,
    USE_VERTEX_SKINNING,
    USE_VERTEX_ANIMATION,
    USE_TCGEN_ENVIRONMENT,
    USE_TCGEN_LIGHTMAP,
    USE_DELUXE_MAPPING,
    USE_GRID_LIGHTING,
    USE_GRID_DELUXE_MAPPING,
    USE_HEIGHTMAP_IN_NORMALMAP,
    USE_RELIEF_MAPPING,
    USE_REFLECTIVE_SPECULAR,
    USE_SHADOWING,
    LIGHT_DIRECTIONAL,
    USE_DEPTH_FADE,
    USE_PHYSICAL_MAPPING,
    NUM_COMPILE_MACROS
};

inline constexpr unsigned MAX_SHADER_MACROS = 10;

/// A choice among one program's macros: bit i stands for its i-th macro.
using MacroBits = uint32_t;

std::string_view MacroName(CompileMacro macro);

/// The vertex attributes that a program reads in addition while the macro is on.
AttributeBits MacroAttributes(CompileMacro macro);

/// Whether the chosen macros agree with each other and with the features that are on.
bool IsLegalPermutation(std::span<const CompileMacro> macros, MacroBits chosen);

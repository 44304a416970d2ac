#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/renderer/glsl/compile_macros.h"
#include "engine/renderer/glsl/uniforms.h"

class GLShader;

/// A uniform as one program has it.
struct ProgramUniform {
    static constexpr int NO_UNIT = -1;

    constexpr ProgramUniform(const UniformInfo& uniform, int textureUnit = NO_UNIT)
        : info(&uniform), unit(textureUnit) {}

    const UniformInfo* info;
    int unit;
    bool twinOnly = false;
};

/// One row of the catalogue.
struct ProgramSpec {
    std::string name;
    std::string_view mainShaderName; ///< The stem of its source files' names.
    GLShader** variable = nullptr;
    bool (*wanted)() = nullptr;     ///< Whether the configuration calls for it; null for always.
    bool compute = false;           ///< Has a compute stage in place of the vertex and fragment stages.
    bool needsWorld = false;        ///< Its source depends on the loaded map.
    bool useMaterialSystem = false; ///< Is a twin.
    AttributeBits attributes = ATTR_POSITION;
    std::vector<CompileMacro> macros = {}; ///< Bit 0 first.
    std::string_view fixedMacro = {};      ///< Defined in every permutation.
    std::vector<ProgramUniform> uniforms = {};
};

/// Every program, twins included, in the order of creation.
std::span<const ProgramSpec> ProgramCatalogue();

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/gl/object.h"
#include "engine/renderer/glsl/catalogue.h"
#include "engine/renderer/glsl/headers.h"
#include "engine/renderer/glsl/uniform_layout.h"

/// One permutation, linked and ready to draw with.
struct shaderProgram_t {
    GL::Program program;
    std::vector<int32_t> uniformLocations; ///< By slot. For a block: its binding point, or -1.
    std::vector<uint32_t> uniformFirewall; ///< The values last sent. Like those in the GL, they begin as zeros.
};

/// The sources of one program, and what has been built from them.
class Permutations {
public:
    /// Both arguments must outlive it. Throws ShaderException.
    Permutations(const ProgramSpec& spec, const UniformLayout& layout);

    /// The permutation, built now if it has not been; null if it cannot exist. It keeps its address for good.
    /// Throws ShaderException.
    shaderProgram_t* Get(MacroBits macros, int deformIndex);

    /// The names of the macros that are on, each followed by a blank.
    std::string MacroNames(MacroBits macros) const;

    /// The whole text that is compiled for one of the program's stages.
    std::string Source(ShaderStage stage, MacroBits macros) const;

private:
    struct Stage {
        ShaderStage stage;
        std::string text; ///< With its inserts, without the headers.
    };

    std::string AllMacroNames(MacroBits macros) const;
    const std::vector<GL::Shader>& CompileGPUShaders(MacroBits macros);
    GL::Program Link(MacroBits macros, int deformIndex);
    std::unique_ptr<shaderProgram_t> Build(MacroBits macros, int deformIndex);

    const ProgramSpec& spec_;
    const UniformLayout& layout_;
    std::vector<Stage> stages_;
    uint32_t checkSum_;
    std::vector<std::vector<GL::Shader>> shaders_;           ///< By macro bits; shared by all deforms.
    std::vector<std::unique_ptr<shaderProgram_t>> programs_; ///< By deform index, then macro bits.
};

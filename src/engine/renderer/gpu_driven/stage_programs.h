#pragma once

#include <cstdint>
#include <optional>

class GLShader;
struct StageSurface;

/// The material system's program that draws a world stage, in the permutation that the stage's kind asks for.
struct StageProgram {
    GLShader* shader = nullptr;
    uint32_t program = 0; ///< The permutation's GL name.
    uint32_t stride = 0;  ///< Words of one surface's block.
    int deformIndex = 0;
};

/// Nothing for a stage that the material system does not draw: of no kind, a portal's, or one whose program the
/// settings leave out. Builds the permutation when need be; throws ShaderException when it does not build.
std::optional<StageProgram> ProcessStage(const StageSurface& surface);

#pragma once

#include <cstdint>
#include <optional>

class GLShader;
struct StageKind;
struct StageSurface;
enum class StageRenderer : uint8_t;

/// The material system's program that draws a world stage, in the permutation that the stage's kind asks for.
struct StageProgram {
    GLShader* shader = nullptr;
    uint32_t program = 0; ///< The permutation's GL name.
    uint32_t stride = 0;  ///< Words of one surface's block.
    int deformIndex = 0;
};

/// A kind that the material system draws, with its twin; the twin is null while the settings leave it out.
struct MaterialStageKind {
    const StageKind* kind;
    GLShader* const* program;
    /// Its block can make a surface draw nothing, for a stage whose condition fails in some frames; the stages of
    /// the other kinds follow their condition as it stands when the world is generated.
    bool hidesByBlock;
};

/// Nothing for a stage of no kind or a portal's, whatever its material: portal views draw portals.
std::optional<MaterialStageKind> MaterialKindOf(StageRenderer renderer);

/// Sets the kind's macros for a stage on the world, which is neither skinned nor animated.
void SetWorldStageMacros(GLShader& program, const StageKind& kind, const StageSurface& surface);

/// Nothing for a stage that the material system does not draw: of no kind, a portal's, or one whose program the
/// settings leave out. Builds the permutation when need be; throws ShaderException when it does not build.
std::optional<StageProgram> ProcessMaterial(const StageSurface& surface);

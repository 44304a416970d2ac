#pragma once

#include <string_view>

#include "engine/renderer/glsl/shader.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/material/material.h"

/// A stage on a surface: all that a stage kind may know of the geometry.
struct StageSurface {
    const shader_t& material;
    const shaderStage_t& stage;
    int lightmapNum;
    bool worldSurface;
};

/// What one kind of stage tells its program, written once for the tesselator and the GPU-driven system. The first
/// calls all three functions for each draw. The second calls them on the program's material twin, each when its
/// results can have changed, which is why they are apart. None of them binds a program, sets GL state or draws.
struct StageKind {
    /// Chooses the permutation, apart from skinning and vertex animation.
    void (*SetMacros)(GLShader& program, const StageSurface& surface);

    /// The global uniforms. They must be the same for all surfaces with the same macros in one view and entity.
    void (*SetViewValues)(GLShader& program, const StageSurface& surface);

    /// The other uniforms and the textures. tess.stageColor and tess.bundleTexMatrices are the stage's by then.
    void (*SetSurfaceValues)(GLShader& program, const StageSurface& surface);
};

// For the functions of a kind.

/// Sets u_ModelMatrix and u_ModelViewProjectionMatrix.
void SetModelMatrices(GLShader& program);

/// Binds an image on the sampler's unit, if the program has that sampler.
template <UniformKind KIND>
void SetImage(GLShader& program, const Uniform<KIND>& sampler, const image_t* image) {
    if (const int unit = program.Unit(sampler); unit >= 0)
        program.Set(sampler, GL_BindToTMU(unit, image));
}

/// The same for the image that a bundle shows now.
void SetAnimatedImage(GLShader& program, const Uniform<UniformKind::SAMPLER_2D>& sampler,
                      const textureBundle_t& bundle);

/// A light map of the world; white if there is none of that number.
const image_t* LightmapOrWhite(int lightmapNum);

/// The normal map's scale, its intensity expression applied, for a stage with normal mapping; nothing otherwise.
void SetNormalScale(GLShader& program, const shaderStage_t& stage);

/// The relief depth, offset and height map of a stage with relief mapping; nothing otherwise.
void SetReliefValues(GLShader& program, const shaderStage_t& stage);

// For drawing the batch.

/// Binds the program with the batch's skinning and vertex animation, and sends the bones and the interpolation.
/// Its other macros must be set.
void Tess_BindProgram(GLShader& program, int deformIndex);

/// Makes everything ready for Tess_DrawWithProgram. `name` goes into the GL debug stream.
void Tess_SetUpStage(std::string_view name, const StageKind& kind, GLShader& program, const shaderStage_t& stage,
                     uint32_t stateBits);

/// Draws with the attributes that the program, which is bound, needs.
void Tess_DrawWithProgram(const GLShader& program);

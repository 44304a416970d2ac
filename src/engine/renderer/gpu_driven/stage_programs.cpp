#include "engine/renderer/gpu_driven/stage_programs.h"

#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/backend/stage_lighting.h"
#include "engine/renderer/backend/stage_reflection.h"
#include "engine/renderer/backend/stage_screen.h"
#include "engine/renderer/backend/stage_sky.h"
#include "engine/renderer/glsl/programs.h"

namespace {

struct KindProgram {
    const StageKind* kind;
    GLShader* const* program; ///< Null while the settings leave the program out.
};

/// Portal stages are drawn by the portal views, and are nothing here whatever their material.
std::optional<KindProgram> KindOf(StageRenderer renderer) {
    switch (renderer) {
    case StageRenderer::GENERIC:
    case StageRenderer::GENERIC_3D: return KindProgram{&GENERIC_STAGE, &gl_genericShaderMaterial};
    case StageRenderer::LIGHT_MAPPING: return KindProgram{&LIGHT_MAPPING_STAGE, &gl_lightMappingShaderMaterial};
    case StageRenderer::REFLECTION: return KindProgram{&REFLECTION_STAGE, &gl_reflectionShaderMaterial};
    case StageRenderer::SKYBOX: return KindProgram{&SKYBOX_STAGE, &gl_skyboxShaderMaterial};
    case StageRenderer::SCREEN: return KindProgram{&SCREEN_STAGE, &gl_screenShaderMaterial};
    case StageRenderer::HEAT_HAZE: return KindProgram{&HEAT_HAZE_STAGE, &gl_heatHazeShaderMaterial};
    case StageRenderer::LIQUID: return KindProgram{&LIQUID_STAGE, &gl_liquidShaderMaterial};
    default: return std::nullopt;
    }
}

} // namespace

std::optional<StageProgram> ProcessStage(const StageSurface& surface) {
    const std::optional kind = KindOf(surface.stage.colorRenderer);
    if (!kind || !*kind->program)
        return std::nullopt;
    GLShader& program = **kind->program;
    kind->kind->SetMacros(program, surface);
    // The world is neither skinned nor animated.
    program.SetMacro(USE_VERTEX_SKINNING, false);
    program.SetMacro(USE_VERTEX_ANIMATION, false);
    // Which view sees cube probes is known only when the material is drawn: the binder decides it then.
    if (surface.stage.colorRenderer == StageRenderer::LIGHT_MAPPING)
        program.SetMacro(USE_REFLECTIVE_SPECULAR, surface.stage.enableSpecularMapping);
    const int deformIndex = surface.stage.deformIndex;
    return StageProgram{.shader = &program,
                        .program = program.GetProgram(deformIndex),
                        .stride = program.RecordSize(),
                        .deformIndex = deformIndex};
}

/*
 * Ties a stage's renderer to the GPU-driven program that draws it and picks that program's
 * permutation. ProcessMaterial looks the kind up, sets macros on the shared program object and
 * only then asks it for the GL name, since the macros choose the permutation. The binding code
 * sets its macros through SetWorldStageMacros too, so grouping and drawing start from the same
 * choice.
 */
#include "engine/renderer/gpu_driven/stage_programs.h"

#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/backend/stage_lighting.h"
#include "engine/renderer/backend/stage_reflection.h"
#include "engine/renderer/backend/stage_screen.h"
#include "engine/renderer/backend/stage_sky.h"
#include "engine/renderer/glsl/programs.h"

std::optional<MaterialStageKind> MaterialKindOf(StageRenderer renderer) {
    switch (renderer) {
    case StageRenderer::GENERIC:
    case StageRenderer::GENERIC_3D: return MaterialStageKind{&GENERIC_STAGE, &gl_genericShaderMaterial, true};
    case StageRenderer::LIGHT_MAPPING:
        return MaterialStageKind{&LIGHT_MAPPING_STAGE, &gl_lightMappingShaderMaterial, true};
    case StageRenderer::REFLECTION: return MaterialStageKind{&REFLECTION_STAGE, &gl_reflectionShaderMaterial, false};
    case StageRenderer::SKYBOX: return MaterialStageKind{&SKYBOX_STAGE, &gl_skyboxShaderMaterial, true};
    case StageRenderer::SCREEN: return MaterialStageKind{&SCREEN_STAGE, &gl_screenShaderMaterial, false};
    case StageRenderer::HEAT_HAZE: return MaterialStageKind{&HEAT_HAZE_STAGE, &gl_heatHazeShaderMaterial, true};
    case StageRenderer::LIQUID: return MaterialStageKind{&LIQUID_STAGE, &gl_liquidShaderMaterial, false};
    default: return std::nullopt;
    }
}

void SetWorldStageMacros(GLShader& program, const StageKind& kind, const StageSurface& surface) {
    kind.SetMacros(program, surface);
    // Set after the kind's own macros, so that they win over whatever the kind chose for a surface
    // that may be skinned or animated.
    program.SetMacro(USE_VERTEX_SKINNING, false);
    program.SetMacro(USE_VERTEX_ANIMATION, false);
}

std::optional<StageProgram> ProcessMaterial(const StageSurface& surface) {
    const std::optional kind = MaterialKindOf(surface.stage.colorRenderer);
    // The entry holds the address of the global program pointer, not its value, so each call sees
    // the pointer as it stands now.
    if (!kind || !*kind->program)
        return std::nullopt;
    GLShader& program = **kind->program;
    SetWorldStageMacros(program, *kind->kind, surface);
    // Which view sees cube probes is known only when the material is drawn: the binder decides it then.
    if (surface.stage.colorRenderer == StageRenderer::LIGHT_MAPPING)
        program.SetMacro(USE_REFLECTIVE_SPECULAR, surface.stage.enableSpecularMapping);
    // The deform index is kept in the result because the binder needs it again to bind the same
    // permutation.
    const int deformIndex = surface.stage.deformIndex;
    return StageProgram{.shader = &program,
                        .program = program.GetProgram(deformIndex),
                        .stride = program.RecordSize(),
                        .deformIndex = deformIndex};
}

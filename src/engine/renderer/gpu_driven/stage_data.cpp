#include "engine/renderer/gpu_driven/stage_data.h"

#include "abi/refdef.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/backend/stage_reflection.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/framebuffer.h"
#include "engine/renderer/gl/vertex_attributes.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/gpu_driven/stage_programs.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/cube_probes.h"

namespace {

/// What the kinds read of the tesselator and the back end, set for one world stage and put back afterwards: the
/// updaters also run while the world is generated, between batches of the ordinary path.
class WorldStageScope {
public:
    explicit WorldStageScope(const shader_t& material)
        : surfaceShader_(tess.surfaceShader),
          entity_(backEnd.currentEntity),
          color_(tess.stageColor),
          texMatrices_(tess.bundleTexMatrices) {
        tess.surfaceShader = &material;
        backEnd.currentEntity = &tr.worldEntity;
    }
    ~WorldStageScope() {
        tess.surfaceShader = surfaceShader_;
        backEnd.currentEntity = entity_;
        tess.stageColor = color_;
        tess.bundleTexMatrices = texMatrices_;
    }
    WorldStageScope(const WorldStageScope&) = delete;
    WorldStageScope& operator=(const WorldStageScope&) = delete;

private:
    const shader_t* surfaceShader_;
    const trRefEntity_t* entity_;
    Vec4 color_;
    std::array<Mat4, NUM_BUNDLES> texMatrices_;
};

void BindStageProgram(GLShader& program, const StageKind& kind, const StageSurface& surface, int deformIndex) {
    SetWorldStageMacros(program, kind, surface);
    program.BindProgram(deformIndex);
}

/// Makes the block of a stage whose condition fails draw nothing, for a kind whose block can.
void HideInBlock(GLShader& program, StageRenderer renderer) {
    if (renderer == StageRenderer::HEAT_HAZE) {
        // Undistorted, the haze copies the picture onto itself.
        program.Set(u_DeformMagnitude, 0.0f);
    } else {
        // Past every alpha: all fragments are discarded.
        program.Set(u_AlphaThreshold, -0.5f);
    }
}

/// A reflection shows a probe, and draws nothing while the world has none.
bool ProbeExists() {
    std::array<const cubemapProbe_t*, 1> probe{};
    std::array<float, 1> weight{};
    R_GetNearestCubeMaps(backEnd.viewParms.orientation.origin, probe, weight);
    return probe[0] != nullptr;
}

bool ReflectiveSpecular(const shaderStage_t& stage) {
    return stage.enableSpecularMapping && glConfig2.cubeProbesBuilt && !(backEnd.refdef.rdflags & REFDEF_NOPROBEVIEW);
}

/// The global values that the ordinary path sets with the surface's, but that depend on the view.
void SetViewImages(GLShader& program, const StageSurface& surface) {
    const int current = backEnd.currentMainFBO;
    switch (surface.stage.colorRenderer) {
    case StageRenderer::LIGHT_MAPPING:
        if (ReflectiveSpecular(surface.stage))
            SetEnvironmentMaps(program);
        break;
    case StageRenderer::LIQUID: SetImage(program, u_CurrentMap, trImages.currentRenderImage[current]); break;
    case StageRenderer::SCREEN:
        // A screen material takes no blocks: its first stage's image and colour are all there is.
        Tess_ComputeColor(surface.stage);
        SetAnimatedImage(program, u_CurrentMap, surface.stage.bundle[BUNDLE_COLOR]);
        glVertexAttrib4fv(ATTR_INDEX_COLOR, &tess.stageColor.x);
        break;
    case StageRenderer::HEAT_HAZE:
        // The first of its two draws distorts the picture into the other main framebuffer.
        SetImage(program, u_CurrentMap, trImages.currentRenderImage[current]);
        program.Set(u_DeformEnable, 1.0f);
        R_BindFBO(trTargets.mainFBO[1 - current]);
        break;
    default: break;
    }
}

} // namespace

void UpdateSurfaceData(std::span<uint32_t> materials, const Material& material, MaterialSurface& surface,
                       uint32_t stage) {
    if (stage >= surface.stages.size() || !surface.stages[stage].drawn || !material.shader)
        return;
    const shaderStage_t& shaderStage = surface.drawSurface.shader->stages[stage];
    const std::optional kind = MaterialKindOf(shaderStage.colorRenderer);
    if (!kind || *kind->program != material.shader)
        return;

    const bool dynamic = surface.stages[stage].dynamic || shaderStage.dynamic || shaderStage.colorDynamic ||
                         shaderStage.texMatricesDynamic || shaderStage.texturesDynamic;
    if (surface.stages[stage].initialized && !dynamic)
        return;
    surface.stages[stage].initialized = true;

    const uint32_t stride = material.stride;
    const uint32_t word = surface.stages[stage].block.word;
    if (stride == 0 || uint64_t{word} + stride > materials.size())
        return;

    const shader_t& surfaceMaterial = *surface.material;
    const WorldStageScope scope(surfaceMaterial);
    const StageSurface stageSurface{surfaceMaterial, shaderStage, surface.drawSurface.LightmapNum(),
                                    surface.drawSurface.bspSurface};
    GLShader& program = *material.shader;
    BindStageProgram(program, *kind->kind, stageSurface, material.deformIndex);

    // The stage's own colour and texture matrices, as the ordinary path computes them before it draws.
    Tess_ComputeColor(shaderStage);
    GLimp_LogComment("--- Tess_ComputeTexMatrices ---\n");
    Tess_ComputeTexMatrices(shaderStage);
    kind->kind->SetViewValues(program, stageSurface);
    kind->kind->SetSurfaceValues(program, stageSurface);
    if (kind->hidesByBlock && !RB_StageIsActive(shaderStage))
        HideInBlock(program, shaderStage.colorRenderer);

    program.WriteToBuffer(materials.subspan(word, stride));
}

bool BindShader(const Material& material) {
    if (!material.shader || !material.firstStage || !material.firstMaterial)
        return false;
    const shaderStage_t& stage = *material.firstStage;
    const std::optional kind = MaterialKindOf(stage.colorRenderer);
    if (!kind || *kind->program != material.shader)
        return false;
    // A screen material's only values are the binder's, its condition among them.
    if (stage.colorRenderer == StageRenderer::SCREEN && !RB_StageIsActive(stage))
        return false;
    if (stage.colorRenderer == StageRenderer::REFLECTION && !ProbeExists())
        return false;

    const WorldStageScope scope(*material.firstMaterial);
    const StageSurface surface{*material.firstMaterial, stage, material.lightmapNum, material.bspSurface};
    GLShader& program = *material.shader;
    BindStageProgram(program, *kind->kind, surface, material.deformIndex);
    kind->kind->SetViewValues(program, surface);
    SetViewImages(program, surface);
    GL_CheckErrors();
    return true;
}

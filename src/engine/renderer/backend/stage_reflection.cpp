/*
 * Draws a surface with the cube map of the nearest reflection probe, and binds a blend of two
 * probes for other stages' programs. Three callbacks, for macros, view values and surface values,
 * are gathered in REFLECTION_STAGE, which the render function hands to Tess_SetUpStage before it
 * draws the batch. Both paths take the lookup position and the white fallback cube from the same
 * helpers, so they agree on which probes belong to an entity.
 */
#include "engine/renderer/backend/stage_reflection.h"

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/tr_world.h"

namespace {

/// Where the probes are looked up: the entity's origin, or the eye for the world.
Vec3 ProbePosition() {
    const trRefEntity_t* entity = backEnd.currentEntity;
    // The world entity spans the whole map and its origin says nothing about where the viewer
    // looks, so it is treated like having no entity.
    if (!entity || entity == &tr.worldEntity)
        return backEnd.viewParms.orientation.origin;
    return entity->e.origin;
}

/// A probe that is still being rendered shows the default probe's white.
const image_t* CubeOf(const cubemapProbe_t* probe) {
    return probe && probe->cubemap ? probe->cubemap : trImages.whiteCubeImage;
}

void SetReflectionMacros(GLShader& program, const StageSurface& surface) {
    program.SetMacro(USE_HEIGHTMAP_IN_NORMALMAP, surface.stage.heightMapInNormalMap);
    program.SetMacro(USE_RELIEF_MAPPING, surface.stage.enableReliefMapping);
}

void SetReflectionView(GLShader& program, const StageSurface&) {
    program.Set(u_ViewOrigin, backEnd.viewParms.orientation.origin);
    // The probes were read back after the camera pass, which brightens by the light factor once more.
    program.Set(u_InverseLightFactor, RB_InverseLightFactor());
    SetModelMatrices(program);
}

void SetReflectionSurface(GLShader& program, const StageSurface& surface) {
    const shaderStage_t& stage = surface.stage;
    std::array<const cubemapProbe_t*, 1> probe;
    std::array<float, 1> weight;
    // The array size is the number of probes asked for. With a single probe there is nothing to
    // blend, so the weight is not passed on.
    R_GetNearestCubeMaps(ProbePosition(), probe, weight);
    SetImage(program, u_ColorMapCube, CubeOf(probe[0]));

    SetImage(program, u_NormalMap, stage.bundle[BUNDLE_NORMAL].image[0]);
    // This is the normal map's matrix, as Tess_ComputeTexMatrices fills it in for the stage's
    // bundles.
    program.Set(u_TextureMatrix, tess.bundleTexMatrices[BUNDLE_NORMAL]);
    SetNormalScale(program, stage);
    SetReliefValues(program, stage);
}

} // namespace

const StageKind REFLECTION_STAGE = {SetReflectionMacros, SetReflectionView, SetReflectionSurface};

void Render_reflection_CB(const shaderStage_t& stage) {
    if (!gl_reflectionShader)
        return;
    Tess_SetUpStage("Render_reflection_CB", REFLECTION_STAGE, *gl_reflectionShader, stage, stage.stateBits);
    Tess_DrawWithProgram(*gl_reflectionShader);
}

void SetEnvironmentMaps(GLShader& program) {
    const Vec3 position = ProbePosition();
    std::array<const cubemapProbe_t*, 2> probes;
    std::array<float, 2> weights;
    R_GetNearestCubeMaps(position, probes, weights);
    SetImage(program, u_EnvironmentMap0, CubeOf(probes[0]));
    SetImage(program, u_EnvironmentMap1, CubeOf(probes[1]));
    // The uniform is the second probe's share: a first weight of 0.75 gives 0.25.
    const float interpolation = 1 - weights[0];
    program.Set(u_EnvironmentInterpolation, interpolation);
    // Only the log message needs both probes to exist, since it reads their origins; the bindings
    // above accept null through CubeOf.
    if (probes[0] && probes[1]) {
        GLimp_LogComment("Probe 0 distance = %f, probe 1 distance = %f, interpolation = %f\n",
                         glm::distance(position, probes[0]->origin), glm::distance(position, probes[1]->origin),
                         interpolation);
    }
}

/*
 * Loads a map with the material system on and bloom off, then asks ProcessMaterial which program
 * draws a stage. A light-mapped stage taken from the loaded world must get
 * gl_lightMappingShaderMaterial with a real program and record size, while a stage of a kind
 * without a twin must get an empty result. The restart and the map load come first, because the
 * surface that the test picks comes from that load.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "bindless_driver.h"
#include "engine/renderer/backend/stage_kind.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/glsl/programs.h"
#include "engine/renderer/gpu_driven/stage_programs.h"
#include "engine/renderer/world/tr_world.h"
#include "engine/renderer/world/world.h"

namespace {

TEST(StagePrograms, KindsTakeTheirTwinOrNothing) {
    Testing::RendererHost host(
        {.settings = {{"r_materialSystem", "1"}, {"r_bloom", "0"}}, .environment = Testing::BindlessDriver()});
    host.files.MountBuilt("map-yard");
    host.Restart();
    host.re.LoadWorldMap("maps/yard.bsp");
    ASSERT_TRUE(glConfig2.materialSystemInUse && trWorld.world);

    const auto lit = std::ranges::find_if(trWorld.world->surfaces, [](const bspSurface_t& surface) {
        return surface.shader && !surface.shader->stages.empty() &&
               surface.shader->stages[0].colorRenderer == StageRenderer::LIGHT_MAPPING;
    });
    ASSERT_NE(lit, trWorld.world->surfaces.end());
    const shader_t& material = *lit->shader;
    const std::optional program = ProcessMaterial({material, material.stages[0], lit->lightmapNum, true});
    ASSERT_TRUE(program);
    EXPECT_EQ(program->shader, gl_lightMappingShaderMaterial);
    EXPECT_NE(program->program, 0u);
    EXPECT_EQ(program->stride, gl_lightMappingShaderMaterial->RecordSize());
    EXPECT_GT(program->stride, 0u);
    // Asked again with the same inputs, it has to name the same program id.
    EXPECT_EQ(ProcessMaterial({material, material.stages[0], lit->lightmapNum, true})->program, program->program);

    // Bloom off leaves out the screen program; portal stages are drawn by the portal views.
    ASSERT_FALSE(gl_screenShaderMaterial);
    for (StageRenderer renderer : {StageRenderer::NOP, StageRenderer::PORTAL, StageRenderer::SCREEN}) {
        // A copy, so that the loaded material keeps its own renderer kind.
        shaderStage_t stage = material.stages[0];
        stage.colorRenderer = renderer;
        EXPECT_FALSE(ProcessMaterial({material, stage, -1, true})) << int(renderer);
    }
}

} // namespace

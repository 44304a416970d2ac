/*
 * Starts and stops the renderer in two layers. The window and the render thread can outlive a
 * shutdown, while the images, buffers, materials and models are made anew by each start. R_Init
 * brings up the first layer and then the second; RE_Shutdown waits for the render thread, frees
 * the second, and takes down the first only on request. The flag resourcesExist links the two, so
 * that a shutdown knows whether there is anything to free.
 */
#include "engine/renderer/life_cycle.h"

#include <utility>

#include "engine/core/log.h"
#include "engine/renderer/backend/flares.h"
#include "engine/renderer/backend/frame.h"
#include "engine/renderer/commands.h"
#include "engine/renderer/cube_probe_build.h"
#include "engine/renderer/gl/driver.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/function_tables.h"
#include "engine/renderer/gl/gfx_info.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/setup.h"
#include "engine/renderer/gpu_driven/buffers.h"
#include "engine/renderer/gpu_driven/hooks.h"
#include "engine/renderer/gpu_driven/material_system.h"
#include "engine/renderer/image/registry.h"
#include "engine/renderer/image/video.h"
#include "engine/renderer/material/setup.h"
#include "engine/renderer/model/registry.h"
#include "engine/renderer/scene/scene.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/text/font.h"
#include "engine/renderer/world/tr_world.h"

namespace {

/// Unlike tr.registered, it also holds after a start that dropped half-way.
bool resourcesExist = false;

/// Brings up what outlives a shutdown that keeps the window.
bool StartContext() {
    // A width left in glConfig by an earlier start is the sign that its window still exists.
    const bool windowKept = glConfig.windowWidth != 0;
    if (!windowKept && !GLimp_Init())
        return false;

    // The programs of the previous start are still there with a kept window, and must go before
    // they are built again.
    if (windowKept)
        GLSL_ShutdownGPUShaders();
    GLSL_InitGPUShaders();

    // The thread is spawned only together with a new window, so with a kept one r_smp is not
    // looked at.
    if (!windowKept && r_smp.Get())
        GLimp_SpawnRenderThread();
    return true;
}

void DestroyContext() {
    // The programs go first, because GL objects can only be deleted while their context exists.
    GLSL_ShutdownGPUShaders();
    GLimp_Shutdown();
}

/// Creates what every start makes anew, lower rooms first.
void CreateResources() {
    GL_SetDefaultState();
    R_InitImages();
    R_InitBackEnd();
    R_InitMaterialBuffers();
    R_HookMaterialSystem();
    R_InitShaders();
    R_InitModels();
    R_InitFreeType();
}

/// Must cope with a CreateResources that got only part of the way.
void FreeResources() {
    GL_EnableVertexAttribs(0);
    trWorld = {};
    R_InitModels();
    R_DoneFreeType();
    materialSystem.DropWorld();
    R_ShutdownMaterialBuffers();
    R_ShutdownBackEnd();
    R_ShutdownVideos();
    R_ShutdownImages();
}

bool R_Init() {
    Log::Debug("----- R_Init -----");
    tr = {};
    trWorld = {};
    R_InitFunctionTables();
    R_RegisterSettings();
    R_AddCommands();
    if (!StartContext())
        return false;

    // Set before the creation, so that RE_Shutdown also frees what was made when CreateResources
    // drops half-way. A start that found no window never gets here, and its shutdown frees
    // nothing.
    resourcesExist = true;
    CreateResources();
    GL_CheckErrors();
    GfxInfo_f();
    Log::Debug("----- finished R_Init -----");
    return true;
}

} // namespace

bool RE_BeginRegistration(glconfig_t& config, glconfig2_t& config2) {
    if (!R_Init())
        return false;

    config = glConfig;
    config2 = glConfig2;
    GLimp_AwaitRenderThread();

    tr.pvs.visIndex = 0;
    tr.pvs.visClusters.fill(std::nullopt);
    R_ClearFlares();
    RE_ClearScene();
    tr.worldEntity.e.shaderRGBA = {255, 255, 255, 255};
    tr.worldEntity.e.nonNormalizedAxes = 0;
    tr.registered = true;
    trModels.registered = true;
    return true;
}

void RE_EndRegistration() {
    GLimp_AwaitRenderThread();
    if (r_lazyShaders.Get() == BUILD_SHADERS_AT_MAP_LOAD)
        GLSL_BuildAll();

    if (glConfig2.reflectionMapping && r_autoBuildCubeMaps.Get() != 0)
        R_BuildCubeMaps();
    else if (r_reflectionMapping.Get() && r_autoBuildCubeMaps.Get())
        Log::Notice("Unable to build reflection cubemaps due to incorrect graphics settings");
}

void RE_Shutdown(bool destroyWindow) {
    Log::Debug("RE_Shutdown( destroyWindow = %i )", destroyWindow);
    R_RemoveCommands();
    GLimp_AwaitRenderThread();
    // The flag is cleared as it is read, so a second shutdown in a row does not free twice.
    if (std::exchange(resourcesExist, false))
        FreeResources();
    if (destroyWindow)
        DestroyContext();
    tr.registered = false;
}

#include "engine/renderer/commands.h"

#include "engine/core/legacy_command.h"
#include "engine/renderer/backend/stage_values.h"
#include "engine/renderer/cube_probe_build.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/framebuffer.h"
#include "engine/renderer/gl/gfx_info.h"
#include "engine/renderer/glsl/setup.h"
#include "engine/renderer/gpu_driven/hooks.h"
#include "engine/renderer/image/listing.h"
#include "engine/renderer/material/commands.h"
#include "engine/renderer/model/animations.h"
#include "engine/renderer/model/registry.h"
#include "engine/sys/window/video_modes.h"

namespace {

constexpr LegacyCommand COMMANDS[] = {
    {"gfxinfo", GfxInfo_f},
    {"glsl_restart", R_RestartPrograms},
    {"listImages", R_ListImages_f},
    {"listModes", R_ListModes_f},
    {"listShaders", R_ListShaders_f},
    {"listSkins", R_ListSkins_f},
    {"listModels", R_ListModels_f},
    {"shaderexp", [] { R_ShaderExp_f(RB_EvalExpression); }},
    {"listAnimations", R_ListAnimations_f},
    {"listFBOs", R_ListFBOs_f},
    {"listVBOs", R_ListVBOs_f},
    {"buildcubemaps", R_BuildCubeMaps},
};

} // namespace

void R_AddCommands() {
    Cmd_AddCommands(COMMANDS);
}

void R_RemoveCommands() {
    Cmd_RemoveCommands(COMMANDS);
}

#include "engine/renderer/exports.h"

#include "engine/core/log.h"
#include "engine/renderer/backend/bot_debug_draw.h"
#include "engine/renderer/backend/frame.h"
#include "engine/renderer/life_cycle.h"
#include "engine/renderer/map_loading.h"
#include "engine/renderer/material/alternates.h"
#include "engine/renderer/material/dynamic_texts.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/material/textures.h"
#include "engine/renderer/model/animations.h"
#include "engine/renderer/model/registry.h"
#include "engine/renderer/model/skeleton.h"
#include "engine/renderer/scene/draw_2d.h"
#include "engine/renderer/scene/marks.h"
#include "engine/renderer/scene/scene.h"
#include "engine/renderer/scene/vis_test.h"
#include "engine/renderer/world/entities.h"
#include "engine/renderer/world/visibility.h"

refexport_t GetRefAPI(const refimport_t& imports) {
    Log::Debug("GetRefAPI()");
    ri = imports;
    return {
        .Shutdown = RE_Shutdown,
        .BeginRegistration = RE_BeginRegistration,
        .EndRegistration = RE_EndRegistration,

        .RegisterShader = RE_RegisterShader,
        .RegisterSkin = RE_RegisterSkin,
        .GetShaderNameFromHandle = RE_GetShaderNameFromHandle,
        .RemapShader = R_RemapShader,
        .SetAltShaderTokens = R_SetAltShaderTokens,
        .LoadDynamicShader = RE_LoadDynamicShader,
        .GenerateTexture = RE_GenerateTexture,
        .GetTextureSize = RE_GetTextureSize,

        .LoadWorldMap = RE_LoadWorldMap,
        .GetEntityToken = R_GetEntityToken,
        .inPVS = R_inPVS,
        .inPVVS = R_inPVVS,
        .LightForPoint = R_LightForPoint,

        .RegisterModel = RE_RegisterModel,
        .ModelBounds = R_ModelBounds,
        .LerpTag = RE_LerpTagVX,
        .BoneIndex = RE_BoneIndex,

        .RegisterAnimation = RE_RegisterAnimation,
        .CheckSkeleton = RE_CheckSkeleton,
        .BuildSkeleton = RE_BuildSkeleton,
        .BlendSkeleton = RE_BlendSkeleton,
        .AnimNumFrames = RE_AnimNumFrames,
        .AnimFrameRate = RE_AnimFrameRate,

        .RegisterFont = RE_RegisterFont,
        .UnregisterFont = RE_UnregisterFont,
        .Glyph = RE_Glyph,
        .GlyphChar = RE_GlyphChar,

        .BeginFrame = RE_BeginFrame,
        .EndFrame = RE_EndFrame,
        .Finish = RE_Finish,
        .TakeVideoFrame = RE_TakeVideoFrame,
        .SetColor = RE_SetColor,
        .SetColorGrading = RE_SetColorGrading,
        .SetClipRegion = RE_SetClipRegion,
        .StretchPic = RE_StretchPic,
        .RotatedPic = RE_RotatedPic,
        .StretchPicGradient = RE_StretchPicGradient,
        .Polyies2D = RE_2DPolyies,
        .Polyies2DIndexed = RE_2DPolyiesIndexed,
        .ScissorEnable = RE_ScissorEnable,
        .ScissorSet = RE_ScissorSet,
        .SetMatrixTransform = RE_SetMatrixTransform,
        .ResetMatrixTransform = RE_ResetMatrixTransform,

        .ClearScene = RE_ClearScene,
        .AddRefEntityToScene = RE_AddRefEntityToScene,
        .AddPolyToSceneVX = RE_AddPolyToSceneVX,
        .AddPolysToScene = RE_AddPolysToScene,
        .AddDynamicLightToSceneVX = RE_AddDynamicLightToSceneVX,
        .AddDynamicLightToSceneG3A = RE_AddDynamicLightToSceneG3A,
        .RenderScene = RE_RenderScene,
        .RegisterVisTest = RE_RegisterVisTest,
        .AddVisTestToScene = RE_AddVisTestToScene,
        .CheckVisibility = RE_CheckVisibility,
        .UnregisterVisTest = RE_UnregisterVisTest,
        .MarkFragments = R_MarkFragments,

        .SendBotDebugDrawCommands = RE_SendBotDebugDrawCommands,
    };
}

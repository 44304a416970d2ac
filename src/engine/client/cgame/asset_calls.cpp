/*
 * Connects cgame's calls for shaders, skins, textures and models to the renderer's functions,
 * mostly without a step between.
 */
#include "abi/cgame_syscalls.h"
#include "engine/client/cgame/calls.h"
#include "engine/client/re.h"

namespace CGameCall {
namespace {

// The renderer writes the size through two references, but a handler has to return its results, so
// they are packed into a pair that starts as 0 by 0.
std::pair<int, int> GetTextureSize(int shader) {
    std::pair<int, int> size{};
    re.GetTextureSize(shader, size.first, size.second);
    return size;
}

} // namespace

void ServeAssets(IPC::Dispatcher& call) {
    call.On<CG_R_REGISTER_SHADER>(re.RegisterShader);
    call.On<CG_R_REGISTER_SKIN>(re.RegisterSkin);
    call.On<CG_R_SET_ALT_SHADER_TOKENS>(re.SetAltShaderTokens);
    call.On<CG_R_GET_SHADER_NAME_FROM_HANDLE>(re.GetShaderNameFromHandle);
    call.On<CG_R_REMAP_SHADER>(re.RemapShader);
    call.On<CG_R_GET_TEXTURE_SIZE>(GetTextureSize);
    call.On<CG_R_GENERATE_TEXTURE>(re.GenerateTexture);

    call.On<CG_R_REGISTER_MODEL>(re.RegisterModel);
    call.On<CG_R_MODEL_BOUNDS>(re.ModelBounds);
}

} // namespace CGameCall

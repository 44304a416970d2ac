/*
 * Builds the framebuffers over the images of trImages and drops them again at shutdown. R_InitFBOs
 * fills trTargets through CreateTarget, which creates, binds, attaches and checks one framebuffer,
 * and ends with none of them bound.
 */
#include "engine/renderer/backend/render_targets.h"

#include "engine/core/log.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/image/tr_images.h"

// All pointers are null before R_InitFBOs and again after R_ShutdownFBOs.
trTargets_t trTargets;

namespace {

// The depth that goes with the colour image: nothing, the scene's shared depth and stencil image,
// or a 24-bit buffer of the target's own.
enum class Depth { NONE, SCENE, OWN };

/// Null if the image is, since its feature is then off.
FBO_t* CreateTarget(std::string_view name, const image_t* image, Depth depth = Depth::NONE) {
    if (!image)
        return nullptr;

    FBO_t* fbo = R_CreateFBO(name, image->width, image->height);
    R_BindFBO(fbo);
    if (image->type == GL_TEXTURE_3D)
        R_AttachFBOTexture3D(image->glTextureName, 0, 0);
    else
        R_AttachFBOTexture2D(GL_TEXTURE_2D, image->glTextureName, 0);

    if (depth == Depth::SCENE)
        R_AttachFBOTexturePackedDepthStencil(trImages.currentDepthImage->glTextureName);
    else if (depth == Depth::OWN)
        R_CreateFBODepthBuffer(fbo, GL_DEPTH_COMPONENT24);
    R_CheckFBO(fbo);
    return fbo;
}

// Pairs target i with image i, so `images` must be at least as long as `targets`. A null image
// leaves a null entry.
void CreateTargets(std::span<FBO_t*> targets, std::string_view nameFormat, std::span<image_t* const> images,
                   Depth depth = Depth::NONE) {
    for (size_t i = 0; i < targets.size(); i++)
        targets[i] = CreateTarget(Str::Format(nameFormat, i), images[i], depth);
}

} // namespace

void R_InitFBOs() {
    Log::Debug("------- R_InitFBOs -------");
    GL_CheckErrors();

    CreateTargets(trTargets.mainFBO, "_main[%d]", trImages.currentRenderImage, Depth::SCENE);
    trTargets.depthtile1FBO = CreateTarget("_depthtile1", trImages.depthtile1RenderImage);
    trTargets.depthtile2FBO = CreateTarget("_depthtile2", trImages.depthtile2RenderImage);
    trTargets.lighttileFBO = CreateTarget("_lighttile", trImages.lighttileRenderImage);
    CreateTargets(trTargets.shadowMapFBO, "_shadowMap%d", trImages.shadowMapFBOImage, Depth::OWN);
    CreateTargets(trTargets.sunShadowMapFBO, "_sunShadowMap%d", trImages.sunShadowMapFBOImage, Depth::OWN);
    trTargets.portalRenderFBO = CreateTarget("_portalRender", trImages.portalRenderImage);
    // A liquid reflects this picture even in a scene that draws no portal view into it: that shows black.
    if (trTargets.portalRenderFBO) {
        // The clear reaches this target because CreateTarget has left it bound, so it must come
        // before the next target is created.
        GL_ClearColor({0, 0, 0, 1});
        glClear(GL_COLOR_BUFFER_BIT);
    }
    trTargets.contrastRenderFBO = CreateTarget("_contrastRender", trImages.contrastRenderFBOImage);
    CreateTargets(trTargets.bloomRenderFBO, "_bloomRender%d", trImages.bloomRenderFBOImage);

    GL_CheckErrors();
    R_BindNullFBO();
}

void R_ShutdownFBOs() {
    Log::Debug("------- R_ShutdownFBOs -------");
    R_DeleteFBOs();
    // The pointers are dropped after the deletion, so that none is left to a framebuffer that is
    // gone.
    trTargets = {};
}

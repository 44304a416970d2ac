#pragma once

#include <array>

#include "engine/renderer/gl/framebuffer.h"
#include "engine/renderer/glsl/shared_limits.h"

/// The framebuffers, each over the image of trImages with the matching name. Those of a feature that is off are null.
struct trTargets_t {
    std::array<FBO_t*, 2> mainFBO; ///< Over currentRenderImage. They share currentDepthImage.
    FBO_t* depthtile1FBO;
    FBO_t* depthtile2FBO;
    FBO_t* lighttileFBO;
    std::array<FBO_t*, MAX_SHADOWMAPS> shadowMapFBO;
    std::array<FBO_t*, MAX_SHADOWMAPS> sunShadowMapFBO;
    FBO_t* portalRenderFBO;
    FBO_t* contrastRenderFBO;
    std::array<FBO_t*, 2> bloomRenderFBO;
};

extern trTargets_t trTargets;

/// The built-in images must exist.
void R_InitFBOs();

void R_ShutdownFBOs();

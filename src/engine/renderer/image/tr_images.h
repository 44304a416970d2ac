#pragma once

#include <array>

#include "engine/renderer/glsl/shared_limits.h"
#include "engine/renderer/image/image.h"

inline constexpr int MAX_IN_GAME_VIDEOS = 32;

/// The colour-grade volume is COLOR_GRADE_TABLES cubes of this side, one after the other in depth.
inline constexpr int COLOR_GRADE_SIZE = 16;
inline constexpr int COLOR_GRADE_TABLES = 4;

/// The images that exist without any file. Those of a feature that is off are null.
struct trImages_t {
    image_t* defaultImage;
    image_t* whiteImage;
    image_t* blackImage;
    image_t* redImage;
    image_t* greenImage;
    image_t* blueImage;
    /// The normal that points straight out.
    image_t* flatImage;
    std::array<image_t*, MAX_IN_GAME_VIDEOS> cinematicImage;
    image_t* quadraticImage;
    image_t* randomNormalsImage;
    image_t* fogImage;
    image_t* noFalloffImage;
    image_t* blackCubeImage;
    image_t* whiteCubeImage;
    image_t* colorGradeImage;
    /// A light grid of one black point, which reads as no light, for a program that samples a grid where there is
    /// none. Null without 3D textures.
    image_t* noLightGridImage;

    image_t* contrastRenderFBOImage;
    std::array<image_t*, 2> bloomRenderFBOImage;
    std::array<image_t*, 2> currentRenderImage;
    image_t* currentDepthImage;
    /// The depth pyramid of the material system.
    image_t* depthImage;
    int depthImageLevels;
    /// Whether the depth pyramid has been built since it was made.
    bool depthImageBuilt;
    image_t* depthtile1RenderImage;
    image_t* depthtile2RenderImage;
    image_t* lighttileRenderImage;
    image_t* portalRenderImage;

    /// One of each size, and a second set to blur into with r_softShadowsPP.
    using ShadowMaps = std::array<image_t*, 2 * MAX_SHADOWMAPS>;
    ShadowMaps shadowMapFBOImage;
    ShadowMaps shadowClipMapFBOImage;
    ShadowMaps sunShadowMapFBOImage;
    ShadowMaps sunShadowClipMapFBOImage;
    std::array<image_t*, MAX_SHADOWMAPS> shadowCubeFBOImage;
    std::array<image_t*, MAX_SHADOWMAPS> shadowClipCubeFBOImage;

    /// Baked light is brightened by 2 to this power: as it is loaded with `overbrightClamping`, else as it is drawn.
    /// Both start from their settings, and a map may change them.
    int mapOverBrightBits;
    bool overbrightClamping;
};

extern trImages_t trImages;

/*
 * Creates the textures that the renderer draws into, sized from the window, from light tiles or
 * from the shadow map settings. They are made without data and kept in trImages. Each group is
 * made only if its feature is on, so the GL configuration and the settings must be final before
 * R_CreateTargetImages runs. The helpers at the top fix the shared defaults: clamped, unfiltered
 * and exempt from picmip.
 */
#include "engine/core/log.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/builtin.h"
#include "engine/renderer/image/registry.h"
#include "engine/renderer/image/tr_images.h"

namespace {

constexpr int BLOOM_DIVISOR = 4;
constexpr int DEPTH_TILE_SIZE = 4;
constexpr int LIGHT_TILE_LAYERS = 4;

/// The modes from here on keep moments of the depth, which r_softShadowsPP blurs.
constexpr int FIRST_VARIANCE_MODE = 4;

struct Size {
    int width;
    int height;
};

/// The number of tiles that cover the window.
Size Tiles(int tileSize = 1) {
    // Rounds up, so that a partly covered tile at the edge still counts. A window 1366 wide has 86
    // tiles of 16, as 1381 / 16 is 86 in whole numbers; a tile size of 1 gives the window itself.
    return {(glConfig.windowWidth + tileSize - 1) / tileSize, (glConfig.windowHeight + tileSize - 1) / tileSize};
}

imageParams_t Params(int bits = 0, wrapTypeEnum_t wrap = WRAP_CLAMP, imageFilter_t filter = FILTER_NEAREST) {
    return {IMGFLAG_NO_PICMIP | bits, filter, wrap};
}

image_t* Create(std::string_view name, Size size, const imageParams_t& params) {
    return R_CreateImage(name, ByteSpan(), size.width, size.height, params);
}

void CreateBloomImages() {
    // Rounds down, unlike Tiles, so a window under 4 pixels wide gives 0, which the uploader
    // accepts for an image without data.
    Size size = {glConfig.windowWidth / BLOOM_DIVISOR, glConfig.windowHeight / BLOOM_DIVISOR};
    imageParams_t params = Params(0, WRAP_CLAMP, FILTER_DEFAULT);
    trImages.contrastRenderFBOImage = Create("_contrastRenderFBO", size, params);
    for (size_t i = 0; i < trImages.bloomRenderFBOImage.size(); i++)
        trImages.bloomRenderFBOImage[i] = Create(Str::Format("_bloomRenderFBO%d", i), size, params);
}

void CreateMainImages() {
    // With no format bits, an image without data is stored as GL_RGBA8.
    int bits = 0;
    // Tested here so that a driver without RGBA16 blending gives one warning, rather than one from
    // the format choice for each image.
    if (r_highPrecisionRendering.Get() && glConfig2.rgba16BlendAvailable)
        bits = IMGFLAG_RGBA16;
    else if (r_highPrecisionRendering.Get())
        Log::Warn("High-precision current render disabled because RGBA16 framebuffer blending is not available");
    for (size_t i = 0; i < trImages.currentRenderImage.size(); i++)
        trImages.currentRenderImage[i] = Create(Str::Format("_currentRender[%d]", i), Tiles(), Params(bits));
    trImages.currentDepthImage = Create("_currentDepth", Tiles(), Params(IMGFLAG_DEPTH_STENCIL));
}

void CreateDepthPyramid() {
    Size size = Tiles();
    // Made with one level, so that r_picMip leaves it the size of the window.
    trImages.depthImage = Create("_depthImage", size, {IMGFLAG_ONE_FLOAT, FILTER_NEAREST, WRAP_CLAMP});
    trImages.depthImageLevels = FullMipCount(size.width, size.height);
    // The new texture holds no depth yet, whatever was built in an earlier one.
    trImages.depthImageBuilt = false;
    // The calls below act on the bound texture.
    GL_BindStorage(*trImages.depthImage);
    // Level 0 is specified again as well, because GL needs one format in the whole chain and
    // Create may have picked an alpha format for it. A window of 1920 x 1080 gives 11 levels, from
    // full size through 960 x 540 down to 1 x 1.
    for (int level = 0; level < trImages.depthImageLevels; level++) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_R32F, MipSide(size.width, level), MipSide(size.height, level), 0, GL_RED,
                     GL_FLOAT, nullptr);
    }
}

void CreateTileImages() {
    int bits = r_highPrecisionRendering.Get() ? IMGFLAG_RGBA_FLOAT : IMGFLAG_RGBA_HALF;
    Size tiles = Tiles(TILE_SIZE);
    // This one has a texel for every 4 x 4 pixels, 480 x 270 for a 1920 x 1080 window, while the
    // two images below have one for each light tile.
    trImages.depthtile1RenderImage = Create("_depthtile1Render", Tiles(DEPTH_TILE_SIZE), Params(bits, WRAP_ONE_CLAMP));
    trImages.depthtile2RenderImage = Create("_depthtile2Render", tiles, Params(bits));
    // Four layers of four 32-bit integers give each tile 512 bits.
    trImages.lighttileRenderImage =
        R_Create3DImage("_lighttileRender", {}, tiles.width, tiles.height, LIGHT_TILE_LAYERS, Params(IMGFLAG_RGBA32UI));
}

/// 0 for a mode without shadow maps.
int ShadowFormatBit() {
    // Modes 2 and 3 keep one channel and modes 4 and 5 keep two, with half floats first and full
    // floats second in each pair. Mode 6 needs one channel or four, depending on
    // r_evsmPostProcess.
    switch (glConfig2.shadowingMode) {
    case 2: return IMGFLAG_ONE_HALF;
    case 3: return IMGFLAG_ONE_FLOAT;
    case 4: return IMGFLAG_TWO_HALF;
    case 5: return IMGFLAG_TWO_FLOAT;
    case 6: return r_evsmPostProcess.Get() ? IMGFLAG_ONE_FLOAT : IMGFLAG_RGBA_FLOAT;
    default: return 0;
    }
}

void CreateShadowImages() {
    imageFilter_t filter = r_shadowMapLinearFilter.Get() ? FILTER_LINEAR : FILTER_NEAREST;
    auto flat = [&](std::string_view format, int i, const shadowMapSizes_t& sizes) {
        // The second set repeats the sizes of the first, so that a map and the one it is blurred
        // into match: index MAX_SHADOWMAPS has the size of index 0.
        int side = sizes[i % MAX_SHADOWMAPS];
        return Create(Str::Format(format, i), {side, side}, Params(ShadowFormatBit(), WRAP_ONE_CLAMP, filter));
    };
    auto cube = [&](std::string_view format, int i) {
        int side = trSettings.shadowMapResolutions[i];
        return R_CreateCubeImage(Str::Format(format, i), {}, side, side,
                                 Params(ShadowFormatBit(), WRAP_EDGE_CLAMP, filter));
    };

    // Modes 2 and 3 never get the second set, whatever the setting says. The upper halves of the
    // arrays are then not written here.
    bool blurred = glConfig2.shadowingMode >= FIRST_VARIANCE_MODE && r_softShadowsPP.Get();
    int count = blurred ? 2 * MAX_SHADOWMAPS : MAX_SHADOWMAPS;
    for (int i = 0; i < count; i++) {
        trImages.shadowMapFBOImage[i] = flat("_shadowMapFBO%d", i, trSettings.shadowMapResolutions);
        trImages.shadowClipMapFBOImage[i] = flat("_shadowClipMapFBO%d", i, trSettings.shadowMapResolutions);
    }
    for (int i = 0; i < count; i++) {
        trImages.sunShadowMapFBOImage[i] = flat("_sunShadowMapFBO%d", i, trSettings.sunShadowMapResolutions);
        trImages.sunShadowClipMapFBOImage[i] = flat("_sunShadowClipMapFBO%d", i, trSettings.sunShadowMapResolutions);
    }
    // Cube maps have no second set, and their arrays are only half as long.
    for (int i = 0; i < MAX_SHADOWMAPS; i++) {
        trImages.shadowCubeFBOImage[i] = cube("_shadowCubeFBO%d", i);
        trImages.shadowClipCubeFBOImage[i] = cube("_shadowClipCubeFBO%d", i);
    }
}

} // namespace

void R_CreateTargetImages() {
    if (glConfig2.bloom)
        CreateBloomImages();
    CreateMainImages();
    if (glConfig2.materialSystemInUse)
        CreateDepthPyramid();
    if (glConfig2.realtimeLighting && r_realtimeLightingRenderer.Get() == REALTIME_LIGHTING_TILED)
        CreateTileImages();
    trImages.portalRenderImage = Create("_portalRender", Tiles(), Params());
    // Without the test of the format bit, a mode that needs no shadow maps would get plain colour
    // textures for them.
    if (glConfig2.shadowMapping && ShadowFormatBit() != 0)
        CreateShadowImages();
}

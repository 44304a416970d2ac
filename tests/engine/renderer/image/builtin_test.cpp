/*
 * Checks the images that the renderer makes for itself: their texels, the render targets that
 * depend on enabled features, their export as KTX, and the listImages command. A RendererHost
 * starts the renderer, after which images are found by name in the registry. To try other
 * features, a test shuts the images down, changes glConfig and glConfig2, and initialises them
 * again.
 */
#include "engine/renderer/image/saving.h"
#include "engine/renderer/image/tr_images.h"
#include "textures.h"

namespace {

using namespace Testing;

TEST(BuiltinImages, HaveTheirTexels) {
    struct Case {
        std::string_view name;
        int x, y;
        Rgba texel;
    };
    // In a layered image y runs on through the layers: with 16 rows a layer, 17 * 16 + 3 is row 3
    // of layer 17. Its texel at x = 2 is 2 * 17, 3 * 17 and 1 * 17, so blue starts over after 16
    // layers.
    const Case cases[] = {
        {"_default", 127, 64, WHITE},           {"_default", 1, 1, {32, 32, 32, 32}},
        {"_black", 0, 0, {0, 0, 0, 0}},         {"_flat", 7, 7, {128, 128, 255, 255}},
        {"_quadratic", 63, 9, WHITE},           {"_quadratic", 32, 9, {67, 67, 67, 67}},
        {"_quadratic", 127, 9, {0, 0, 0, 0}},   {"_fog", 255, 0, {255, 255, 255, 0}},
        {"_fog", 8, 31, {255, 255, 255, 126}},  {"_fog", 32, 31, WHITE},
        {"_blackCube", 31, 31, {0, 0, 0, 255}}, {"_colorGrade", 2, 17 * 16 + 3, {34, 51, 17, 255}},
    };
    RendererHost host;
    for (const Case& c : cases) {
        const image_t* image = R_RegisteredImage(c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(Texels(image).at(c.y * image->width + c.x), c.texel) << c.name;
    }
    for (Rgba normal : Texels(trImages.randomNormalsImage))
        ASSERT_NEAR(std::hypot(normal.r - 128, normal.g - 128, normal.b - 128), 127, 2);
    EXPECT_EQ(R_RegisteredImage("_cinematic"), trImages.cinematicImage.back());
}

TEST(BuiltinImages, TargetsFollowTheFeaturesAndAllCanBeExported) {
    RendererHost host({.settings = {{"r_softShadowsPP", "1"}, {"r_picMip", "2"}, {"r_exportTextures", "1"}}});
    EXPECT_FALSE(trImages.contrastRenderFBOImage || trImages.depthImage || trImages.shadowMapFBOImage[0]);
    EXPECT_FALSE(host.Log().Contains("KTX image"));
    // A KTX file has a header of 64 bytes and a size of 4 before the pixels. The volume below
    // comes to 64 + 4 + 96 = 164 bytes.
    EXPECT_EQ(host.files.Home().Read("texexp/zwhiteCube.ktx").size(), 64 + 4 + 6 * 32 * 32 * 4);

    SaveImageKTX("volume.ktx", *R_Create3DImage("volume", {}, 4, 2, 3, {0, FILTER_LINEAR}));
    EXPECT_EQ(host.files.Home().Read("volume.ktx").size(), 64 + 4 + 4 * 2 * 3 * 4);

    RunCommands("set r_exportTextures 0");
    R_ShutdownImages();
    // R_InitImages reads these values to choose targets and sizes, so they are set between
    // shutdown and start.
    glConfig.windowWidth = 1366;
    glConfig.windowHeight = 768;
    glConfig2.bloom = glConfig2.materialSystemInUse = glConfig2.realtimeLighting = glConfig2.shadowMapping = true;
    glConfig2.shadowingMode = 5;
    glConfig2.rgba16BlendAvailable = 0;
    R_InitImages();

    // Divisions round differently: 1366 / 4 is 341 for the bloom target but 342 for the depth
    // tiles, and 1366 / 16 becomes 86 for the light tiles.
    const std::tuple<std::string_view, int, int, GLenum> cases[] = {
        {"_bloomRenderFBO1", 341, 192, GL_RGBA8},  {"_currentRender[1]", 1366, 768, GL_RGBA8},
        {"_depthImage", 1366, 768, GL_R32F},       {"_depthtile1Render", 342, 192, GL_RGBA32F},
        {"_lighttileRender", 86, 48, GL_RGBA32UI}, {"_shadowMapFBO7", 256, 256, GL_RG32F},
        {"_shadowClipCubeFBO4", 64, 64, GL_RG32F},
    };
    for (auto [name, width, height, format] : cases) {
        const image_t* image = R_RegisteredImage(name);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(std::tie(image->gpuWidth, image->gpuHeight, image->glInternalFormat), std::tie(width, height, format))
            << name;
    }
    // Halving 1366 down to 1 gives 11 levels.
    EXPECT_EQ(trImages.depthImageLevels, 11);
    EXPECT_TRUE(host.Log().Contains("High-precision current render disabled"));
}

TEST(ImageListing, ShowsTheStoredSizeAndAnEstimate) {
    RendererHost host({.files = {{"big.dds", MakeDds("DXT5", 2048, 2048, 2)}}, .settings = {{"r_picMip", "1"}}});
    size_t first = R_AllImages().size();
    R_FindImageFile("big", {.wrapType = {WRAP_REPEAT, WRAP_ALPHA_ZERO_CLAMP}});
    R_CreateImage("bigger", ByteSpan(), 512, 256, {0, FILTER_NEAREST});
    std::string rule(66, '-');
    // The filter matches part of a name. Texels are 1024 * 1024 + 512 * 256 = 1179648; at one byte
    // each for DXT5 and four for RGBA8 that is 1 MiB + 0.5 MiB. The last count covers the whole
    // registry, not just the matches.
    EXPECT_EQ(RunCommands("listImages big"),
              Str::Format("%s\n"
                          "num   width height layers mm  type format   wrap.t   wrap.s   name\n"
                          "%s\n"
                          "%-5d  1024   1024      1 yes 2D   DXT5     t.a0clmp s.rept   big\n"
                          "%-5d   512    256      1 no  2D   RGBA8    t.rept   s.rept   bigger\n"
                          "%s\n"
                          "1179648 total texels (not including mipmaps)\n"
                          "1.50 MB total image memory (estimated)\n"
                          "%d total images\n"
                          "%s",
                          rule, rule, first, first + 1, rule, first + 2, rule));
}

} // namespace

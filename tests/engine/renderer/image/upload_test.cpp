/*
 * Checks what happens between pixel data and a GL texture: the size that settings and driver
 * limits leave, the internal format, the decoding of compressed blocks, and the filter, wrap and
 * anisotropy parameters. Images are made through R_CreateImage or loaded from mounted files, then
 * inspected through their image_t fields or read back from GL. Several tests change glConfig,
 * glConfig2 or cvars after the host has started, since those globals steer the next upload.
 */
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/image/sampling.h"
#include "engine/renderer/image/tr_images.h"
#include "support/drop.h"
#include "textures.h"

namespace {

using namespace Testing;
using testing::HasSubstr;

image_t* Create(const Image& data, const imageParams_t& params = {}) {
    return R_CreateImage("test", data.Levels(), data.width, data.height, data.numMips, params.For(data.format));
}

TEST(ImageUpload, SettingsAndLimitsDecideTheSize) {
    struct Case {
        RendererHost::Settings settings;
        imageParams_t params;
        int stored;
        // Halving 2048 down to 1 takes 12 levels, so by default the chain is complete.
        int levels = 12;
    };
    const imageParams_t fit = {IMGFLAG_FIT_SCREEN};
    const std::string replace = "r_replaceMaterialMinDimensionIfPresentWithMaxDimension";
    // r_picMip 2 turns 2048 into 512, but only as far as there are levels: with 3 of them at most
    // two can be dropped, and with one none. A minimum of 512 stops r_picMip 3, which would reach
    // 256. A maximum of 300 gives 256, the first halving that fits. Images that fit the screen
    // ignore r_picMip.
    const Case cases[] = {
        {{{"r_picMip", "2"}}, {}, 512},
        {{{"r_picMip", "2"}}, {}, 2048, 1},
        {{{"r_picMip", "5"}}, {}, 512, 3},
        {{{"r_picMip", "2"}}, {IMGFLAG_NO_PICMIP}, 2048},
        {{{"r_picMip", "3"}}, {.minDimension = 512}, 512},
        {{{"r_picMip", "3"}, {"r_ignoreMaterialMinDimension", "1"}}, {.minDimension = 512}, 256},
        {{{"r_picMip", "3"}, {replace, "1"}}, {.minDimension = 512}, 2048},
        {{{"r_picMip", "3"}, {replace, "1"}}, {.minDimension = 64, .maxDimension = 1024}, 1024},
        {{}, {.maxDimension = 300}, 256},
        {{{"r_ignoreMaterialMaxDimension", "1"}, {"r_imageMaxDimension", "1024"}}, {.maxDimension = 300}, 1024},
        {{{"r_imageFitScreen", "0"}, {"r_picMip", "1"}}, fit, 2048},
        {{{"r_imageFitScreen", "1"}}, fit, 512},
        {{{"r_imageFitScreen", "2"}}, fit, 256},
    };
    RendererHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        host.Restart(c.settings);
        // The compressed and the plain format must end at the same size.
        for (PixelFormat format : {PixelFormat::DXT1, PixelFormat::RGBA8})
            EXPECT_EQ(Create(Image(format, 2048, 8, c.levels), c.params)->gpuWidth, c.stored);
        // The settings outlast a restart, so without this reset the next case would inherit them.
        for (const auto& setting : c.settings)
            Cvar::SetValue(setting.first, "0");
    }
    // Like the others, this setting waits for the next start.
    host.Restart({{"r_imageFitScreen", "2"}});
    Cvar::SetValue("r_imageFitScreen", "1");
    EXPECT_EQ(Create(Image(PixelFormat::RGBA8, 2048, 8, 12), fit)->gpuWidth, 256);
    host.Restart();
    EXPECT_EQ(Create(Image(PixelFormat::RGBA8, 2048, 8, 12), fit)->gpuWidth, 512);
}

TEST(ImageUpload, FitsTheDriverOrRefuses) {
    RendererHost host({.files = {{"chain.dds", MakeDds("DXT5", 64, 64, 3)}, {"long.dds", MakeDds("DXT1", 4, 4, 16)}}});
    // The limits are lowered after the start, so the built-in images are not affected and only the
    // uploads below meet them.
    glConfig.maxTextureSize = 32;
    glConfig2.maxCubeMapTextureSize = 16;

    image_t* chain = R_FindImageFile("chain", {});
    EXPECT_EQ(chain->gpuWidth, 32);
    // Each level of the generated file is filled with its number counted from 1, so a 2 shows that
    // the chain now starts at the second level. Two of three levels remain, which makes the
    // highest index 1.
    EXPECT_EQ(Texels(chain)[0].a, 2);
    EXPECT_EQ(TextureParameter(*chain, GL_TEXTURE_MAX_LEVEL), 1);
    // The file claims 16 levels, but 4×4 has only three: 4, 2 and 1.
    EXPECT_EQ(TextureParameter(*R_FindImageFile("long", {}), GL_TEXTURE_MAX_LEVEL), 2);
    // A plain image without smaller levels is halved until it fits: 100, 50, 25.
    EXPECT_EQ(Create(Image(PixelFormat::RGBA8, 100, 1))->gpuWidth, 25);
    EXPECT_EQ(R_CreateCubeImage("cube", Image(PixelFormat::RGBA8, 64, 64, 1, 6).Levels(), 64, 64, {})->gpuHeight, 16);

    size_t count = R_AllImages().size();
    // A compressed image with a single level has no smaller one to fall back on and is refused.
    // The last of the three has 15 bytes where 2×2 texels need 16. None of them may leave an entry
    // in the registry.
    EXPECT_FALSE(Create(Image(PixelFormat::DXT1, 64, 64)));
    EXPECT_FALSE(Create(Image(PixelFormat::RGBA8, 65540, 1)));
    EXPECT_FALSE(R_CreateImage("short", Bytes(15), 2, 2, {}));
    EXPECT_EQ(host.Log().Count("cannot be loaded"), 3);
    EXPECT_EQ(R_AllImages().size(), count);
}

TEST(ImageUpload, BitsAndAlphaDecideTheFormat) {
    struct Case {
        int bits;
        uint8_t alpha;
        GLenum format;
        bool hasAlpha = false;
        bool* lacking = nullptr;
    };
    // Without a format flag the texel's alpha decides: 254 is enough to need an alpha channel and
    // 255 is not. A lightmap gets none even with alpha 0. The case with a lacking feature comes
    // last because the feature stays switched off afterwards.
    const Case cases[] = {
        {0, 255, GL_RGB8},
        {0, 254, GL_RGBA8, true},
        {IMGFLAG_LIGHTMAP, 0, GL_RGB8},
        {IMGFLAG_RGBA8, 255, GL_RGBA8, true},
        {IMGFLAG_DEPTH24, 0, GL_DEPTH_COMPONENT24},
        {IMGFLAG_DEPTH_STENCIL, 0, GL_DEPTH24_STENCIL8},
        {IMGFLAG_TWO_HALF, 0, GL_RG16F},
        {IMGFLAG_RGBA32UI, 0, GL_RGBA32UI, true},
        {IMGFLAG_ONE_FLOAT, 0, GL_RGBA8, true, &glConfig2.textureFloatAvailable},
    };
    RendererHost host;
    for (const Case& c : cases) {
        if (c.lacking)
            *c.lacking = false;
        image_t* image = R_CreateImage("test", BytesOf(Rgba{1, 2, 3, c.alpha}), 1, 1, {c.bits, FILTER_NEAREST});
        EXPECT_EQ(image->glInternalFormat, c.format) << c.bits;
        EXPECT_EQ((image->bits & IMGFLAG_HAS_ALPHA) != 0, c.hasAlpha) << c.bits;
    }
    EXPECT_TRUE(host.Log().Contains("floating point image 'test' cannot be loaded"));
    // Seen from 128 the normal is 0, 0, 12, too short. It is brought to full length, which puts
    // blue at 255, and alpha is left alone.
    EXPECT_EQ(Texels(R_CreateImage("normal", BytesOf(Rgba{128, 128, 140, 7}), 1, 1, {IMGFLAG_NORMAL_MAP}))[0],
              (Rgba{128, 128, 255, 7}));
}

TEST(ImageUpload, BlocksOfAnOutsideCompressorKeepTheirColours) {
    std::vector<Rgba> picture;
    for (int i = 0; i < 16 * 16; i++) {
        // The colour changes with each row, so a 4×4 block holds four shades and its indexes
        // matter as well as its end colours.
        auto row = static_cast<uint8_t>(i / 16 * 12);
        picture.push_back({static_cast<uint8_t>(30 + row), static_cast<uint8_t>(220 - row), 90, row});
    }
    // For each channel of the texture: the channel of an outside decoder that it equals, or its constant value.
    struct Case {
        std::string_view format, channels;
        bool rgtc = true;
    };
    const Case cases[] = {{"bc1", "rgb1"}, {"bc2", "rgba"},        {"bc3", "rgba"},        {"bc4", "r001"},
                          {"bc5", "rg01"}, {"bc4", "r001", false}, {"bc5", "1g0r", false}, {"rgb", "rgba"}};
    RendererHost host;
    TempDir dir;
    std::string source = dir.Write("in.tga", MakeTga(16, 16, picture));
    for (const Case& c : cases) {
        // The index keeps the names of the repeated formats apart; otherwise the second lookup
        // would return the image made by the first.
        std::string name = Str::Format("%s%d.dds", c.format, &c - cases);
        Shell(Str::Format("nvcompress -silent -nocuda -%s '%s' '%s'", c.format, source, dir.Path(name)));
        std::string decoded = Shell("ffmpeg -v error -i '" + dir.Path(name) + "' -f rawvideo -pix_fmt rgba -");
        host.files.Mount({{name, dir.Read(name)}});
        // Set before the lookup, as the upload depends on it. Without RGTC, bc5 has its red
        // channel in alpha, hence "1g0r".
        glConfig2.rgtcAvailable = c.rgtc;
        std::vector<Rgba> texels = Texels(R_FindImageFile(name, {}));
        int worst = 0;
        for (size_t i = 0; i < picture.size() * RGBA_BYTES; i++) {
            Rgba from = AsPixels(AsBytes(decoded))[i / RGBA_BYTES];
            const int choices[] = {from.r, from.g, from.b, from.a, 0, 255};
            // The letter's position in "rgba01" picks from choices: for "r001" the texture's green
            // must equal 0 and its alpha 255.
            int expected = choices[std::string_view("rgba01").find(c.channels[i % RGBA_BYTES])];
            worst = std::max(worst, std::abs(static_cast<int>(std::as_bytes(std::span(texels))[i]) - expected));
        }
        // Blocks that GL takes as they are may differ by rounding only; those converted for lack
        // of RGTC lose more.
        EXPECT_LE(worst, c.rgtc ? 2 : 12) << name;
    }
}

TEST(ImageSampling, TheModeReachesOnlyMipMappedImages) {
    RendererHost host;
    EXPECT_EQ(TextureParameter(*trImages.defaultImage, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    GL_TextureMode("gl_nearest");
    // An unknown mode is reported and the previous one stays, so the minifying filter is still
    // GL_NEAREST.
    GL_TextureMode("blurry");
    EXPECT_TRUE(host.Log().Contains("bad filter name"));
    EXPECT_EQ(TextureParameter(*trImages.defaultImage, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(TextureParameter(*trImages.whiteImage, GL_TEXTURE_MIN_FILTER), GL_LINEAR);

    // A texture has one border colour, so clamping to zero on one axis and to one on the other
    // cannot both be met. The image ends up with ones.
    image_t* image = Create(Image(PixelFormat::RGBA8, 1, 1), {.wrapType = {WRAP_ZERO_CLAMP, WRAP_ONE_CLAMP}});
    EXPECT_TRUE(host.Log().Contains("mismatched wrap types for image 'test'"));
    EXPECT_EQ(TextureParameter(*image, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
    float border[4];
    // Reads from the bound texture, which is the new image because TextureParameter has just bound
    // it.
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_THAT(border, testing::Each(1));
}

// The system's driver filters anisotropically at a cost that grows with how far a texture is stretched, without the
// bound that the anisotropy sets (docs/drivers.md): the engine asks for it only on mip-mapped images, at the setting's
// level, and for none when the setting is 0.
TEST(ImageSampling, AnisotropyReachesOnlyMipMappedImages) {
    RendererHost host;
    const auto anisotropy = [](const image_t& image) {
        GLfloat value = 0;
        GL_BindStorage(image);
        glGetTexParameterfv(image.type, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        return value;
    };
    // The checks below compare with this level, so the test stops here if the driver or the
    // settings gave another one.
    ASSERT_EQ(glConfig2.textureAnisotropy, 4);
    EXPECT_EQ(anisotropy(*trImages.defaultImage), 4);
    for (const image_t* image : {trImages.whiteImage, trImages.currentDepthImage, trImages.depthImage,
                                 Create(Image(PixelFormat::RGBA8, 4, 4), {.filter = FILTER_LINEAR})}) {
        // Some of these targets exist only when their feature is on. A value of 1 means no
        // anisotropic filtering.
        if (image) {
            EXPECT_EQ(anisotropy(*image), 1) << image->name;
        }
    }

    host.Restart({{"r_ext_texture_filter_anisotropic", "0"}}, true);
    EXPECT_EQ(anisotropy(*trImages.defaultImage), 1);
}

TEST(ImageBinding, FallsBackAndChecksTheUnit) {
    RendererHost host;
    GL_BindToTMU(3, nullptr);
    EXPECT_TRUE(host.Log().Contains("GL_BindToTMU: NULL image"));
    // A null image is reported and replaced by the default one, so the unit never keeps the
    // texture of an earlier draw.
    EXPECT_EQ(glState.boundTextures[3], trImages.defaultImage->glTextureName);
    EXPECT_THAT(DropMessage([] { GL_BindToTMU(-1, trImages.redImage); }), HasSubstr("unit -1 is out of range"));

    // What is uploaded meanwhile must not end up in the black image.
    Cvar::SetValueForce("r_nobind", "1");
    // With r_nobind the black image is bound in place of the one asked for. If creating the red
    // image went through that substitution, its pixel would overwrite the black texels, which are
    // checked below.
    GL_BindToTMU(1, R_CreateImage("red", BytesOf(RED), 1, 1, {}));
    EXPECT_EQ(glState.boundTextures[1], trImages.blackImage->glTextureName);
    EXPECT_THAT(Texels(trImages.blackImage), testing::Each(Rgba{}));
    Cvar::SetValueForce("r_nobind", "0");
}

} // namespace

/*
 * Checks how a name becomes a registered image: which file is chosen, when an existing image is
 * reused, whose memory share pays for the pixels, and how lightmaps and cube maps are converted.
 * Files are put into paks or the home path of a RendererHost, looked up with R_FindImageFile or
 * R_FindCubeImage, and then compared with the texels that GL holds. Refusals show as a null image,
 * a log line or a drop. The memory tests also depend on scopes, as FS::ReadingFor decides who is
 * charged while it lives and the host's end releases the images.
 */
#include "engine/core/cvar_registry.h"
#include "engine/filesystem/held_memory.h"
#include "engine/renderer/formats/image_reader.h"
#include "engine/renderer/image/color_shift.h"
#include "engine/renderer/image/saving.h"
#include "engine/renderer/image/tr_images.h"
#include "support/drop.h"
#include "textures.h"

namespace {

using namespace Testing;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;

TEST(ImageLookup, FollowsPakOrderThenExtensionOrder) {
    const Bytes redTga = MakeTga(1, 1, RED), greenPng = MakePng(1, 1, GREEN);
    // The word at offset 64, right after the header, is the size of the first level. A 4×4 DXT1
    // image takes 8 bytes, so a size of 4 makes the file unreadable.
    const Bytes ktx = MakeKtx(PixelFormat::RGBA8, 1, 1),
                badKtx = WithWords(MakeKtx(PixelFormat::DXT1, 4, 4), {{64, 4}});
    RendererHost host({.files = {{"early.tga", redTga},
                                 {"both.tga", redTga},
                                 {"both.png", greenPng},
                                 {"home.png", greenPng},
                                 {"dds/tree.dds", MakeDds("", 1, 1)},
                                 {"bad.ktx", badKtx},
                                 {"bad.png", greenPng},
                                 {"cube.ktx", MakeKtx(PixelFormat::RGBA8, 1, 1, 1, 6)},
                                 {"crunched.crn", "?"},
                                 {"mapped.tga", WithWords(redTga, {{0, 0x010100}})}}});
    host.files.Mount({{"early.png", greenPng}});
    host.files.Home().Write("home.ktx", ktx);

    // The first pak's early.tga wins over the early.png mounted later, although png comes before
    // tga within one pak, as "both" shows. An extension in the name is tried first, in any case,
    // and the others follow if that file is absent or cannot be read. The file home.ktx is passed
    // over here because it lies in the home path, which needs IMGFLAG_HOMEFOLDER.
    const std::pair<std::string_view, Rgba> cases[] = {
        {"early", RED},      {"early.png", GREEN},   {"both", GREEN}, {"both.TGA", RED},
        {"both.jpg", GREEN}, {"tree", {1, 1, 1, 1}}, {"home", GREEN}, {"bad.ktx", GREEN},
    };
    for (auto [name, color] : cases)
        EXPECT_THAT(Texels(R_FindImageFile(name, {})), ElementsAre(color)) << name;
    EXPECT_THAT(Texels(R_FindImageFile("home.ktx", {IMGFLAG_HOMEFOLDER})), ElementsAre(Rgba{1, 1, 1, 1}));

    // The cube file exists and is readable, but six faces do not make a flat image.
    for (std::string_view name : {"missing", "cube", "crunched.crn", ""})
        EXPECT_FALSE(R_FindImageFile(name, {})) << name;
    EXPECT_EQ(host.Log().Count("CRN image 'crunched.crn'"), 1);
    // The changed word turns the TGA into a colour-mapped one, type 1. That ends in a drop, not in
    // a null image as for the names above.
    EXPECT_THAT(DropMessage([] { R_FindImageFile("mapped", {}); }), HasSubstr("unsupported image type (1)"));
}

TEST(ImageLookup, ReusesAnImageAndWarnsOfMixedUse) {
    RendererHost host({.files = {{"wall.tga", MakeTga(1, 1, RED)}}});
    image_t* wall = R_FindImageFile("wall", {});
    host.Log().Clear();
    // Names match without regard to case. The built-in image is reused with another wrap type in
    // silence, which is why the log holds only the line about the wall.
    EXPECT_EQ(R_FindImageFile("_WHITE", {.wrapType = WRAP_CLAMP}), trImages.whiteImage);
    EXPECT_EQ(R_FindImageFile("WALL", {.wrapType = WRAP_CLAMP}), wall);
    EXPECT_THAT(host.Log().Lines(), ElementsAre(HasSubstr("reused image 'WALL' with mixed glWrapType")));

    // Names may have 63 characters; the 64th is one too many.
    EXPECT_TRUE(R_AllocImage(std::string(63, 'a'), true));
    EXPECT_THAT(DropMessage([] { R_AllocImage(std::string(64, 'a'), true); }), HasSubstr("image name is too long"));
}

// A compressed picture holds its pixels, many times its file, for as long as the image is registered: that is what the
// share of whoever registered it is charged for, and what it refuses, before anything is allocated for the pixels. The
// engine's share is its own, and each comes back when the renderer lets its images go.
TEST(ImageLookup, AnImageTakesTheShareOfItsPixelsWhileItIsRegistered) {
    using FS::Owner;
    constexpr int SIDE = 1024;
    // 1024 * 1024 * 4 bytes are 4 MiB. Under the limit of 5 MiB one picture fits and a second, at
    // 8 MiB together, does not.
    constexpr uint64_t PIXELS = SIDE * SIDE * RGBA_BYTES;
    const std::pair<std::string, Bytes> files[] = {{"flat.png", MakePng(SIDE, SIDE, RED)},
                                                   {"other.jpg", MakeJpeg(SIDE, SIDE, GREEN)}};
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        // Shows that the files themselves would fit easily, so a refusal can only come from the
        // size of the pixels.
        ASSERT_LT(file.size() * 10, PIXELS);
        {
            RendererHost host({.files = {{"first.png", MakePng(SIDE, SIDE, WHITE)}, {name, file}},
                               .settings = {{"fs_maxHeldSize", "5"}}});
            // The engine may already hold something once the renderer has started, so its share is
            // measured as a difference.
            const uint64_t engines = FS::HeldBy(Owner::ENGINE);
            const std::string base = name.substr(0, name.find('.'));
            {
                // Charges go to the cgame only while this object lives. After the inner block the
                // same name is looked up for the engine and succeeds, so the earlier refusal is
                // not remembered.
                const FS::ReadingFor reading(Owner::CGAME);
                EXPECT_TRUE(R_FindImageFile("first", {}));
                EXPECT_EQ(FS::HeldBy(Owner::CGAME), PIXELS);
                EXPECT_FALSE(R_FindImageFile(base, {}));
            }
            // The message is checked in two parts because the path of the pak stands between them.
            EXPECT_EQ(host.Log().Count("Not reading '" + name + "' from pak '"), 1) << host.Log().Text();
            EXPECT_EQ(
                host.Log().Count("': what the cgame holds of files read from paks would pass fs_maxHeldSize, 5 MiB"),
                1);
            EXPECT_EQ(FS::HeldBy(Owner::CGAME), PIXELS);
            EXPECT_TRUE(R_FindImageFile(base, {}));
            EXPECT_EQ(FS::HeldBy(Owner::ENGINE) - engines, PIXELS);
        }
        EXPECT_EQ(FS::HeldBy(Owner::CGAME), 0u);
    }
}

TEST(ImageLookup, BrightensLightmapsWithoutChangingTheirHue) {
    const Rgba pixels[] = {{200, 100, 50, 255}, {40, 20, 10, 255}};
    RendererHost host({.files = {{"lm.tga", MakeTga(2, 1, pixels)}},
                       .settings = {{"r_overbrightDefaultClamp", "1"}, {"r_overbrightDefaultExponent", "1"}}});
    // Doubling the first pixel gives 400, 200, 100. Cutting off only red would shift the hue, so
    // the three are scaled by 255 / 400 to 255, 127, 63. The second pixel stays in range and is
    // simply doubled.
    EXPECT_THAT(Texels(R_FindImageFile("lm", {IMGFLAG_LIGHTMAP})),
                ElementsAre(Rgba{255, 127, 63, 255}, Rgba{80, 40, 20, 255}));

    // In a DXT5 block the first 8 bytes are alpha, then come two 5:6:5 colours and the indexes.
    // The second colour goes from 0x2104 to 0x4208, which is 4, 8, 4 doubled to 8, 16, 8. White is
    // already at its limit, and alpha and indexes must not change.
    Bytes block = MakeBytes({1, 1, 1, 1, 1, 1, 1, 1, 0xFF, 0xFF, 0x04, 0x21, 1, 1, 1, 1});
    R_ColorShiftLightmap(block, PixelFormat::DXT5, 1);
    EXPECT_EQ(block, MakeBytes({1, 1, 1, 1, 1, 1, 1, 1, 0xFF, 0xFF, 0x08, 0x42, 1, 1, 1, 1}));
}

TEST(CubeLookup, FlipsAndTurnsSixFilesAndExportsThem) {
    // Four different corners make any flip or turn of a face visible.
    const Rgba a = RED, b = GREEN, c = BLUE, d = {9, 9, 9, 9};
    // This file has the right name but a single face, so the lookup has to go on to the six
    // separate files.
    RendererHost host({.files = {{"env/sky_1.ktx", MakeKtx(PixelFormat::DXT1, 4, 4)}}});
    for (std::string_view suffix : {"rt", "lf", "bk", "ft", "up", "dn"})
        host.files.Mount({{Str::Format("env/sky_1_%s.tga", suffix), MakeTga(2, 2, std::vector{a, b, c, d})}});
    Cvar::SetValue("r_exportTextures", "1");
    ASSERT_TRUE(R_FindCubeImage("env/sky_1", {}));
    Cvar::SetValue("r_exportTextures", "0");

    ImageReport report;
    const Image cube = LoadKTX({"", AsBytes(host.files.Home().Read("texexp/envzskyz1.ktx"))}, report).value();
    // Read as rows of two, the source is a b over c d. Face 0 comes out transposed as a c over b
    // d, face 2 upside down as c d over a b, and face 3 mirrored as b a over d c.
    const std::vector<Rgba> faces[] = {{a, c, b, d}, {d, b, c, a}, {c, d, a, b},
                                       {b, a, d, c}, {a, c, b, d}, {a, c, b, d}};
    EXPECT_EQ(cube.numMips, 2);
    for (int face = 0; face < CUBE_FACES; face++)
        EXPECT_EQ(ToPixels(cube.Data(face)), faces[face]) << face;
}

// The six files of a cube map are held together, in the share of whoever registered it: with four faces of a MiB
// held, the fifth passes five MiB with its file.
TEST(CubeLookup, SixFacesTakeTheShareOfTheirPixelsTogether) {
    using FS::Owner;
    constexpr int SIDE = 512;
    constexpr uint64_t PIXELS = SIDE * SIDE * RGBA_BYTES;
    {
        RendererHost host({.settings = {{"fs_maxHeldSize", "5"}}});
        for (std::string_view suffix : {"px", "nx", "py", "ny", "pz", "nz"})
            host.files.Mount({{Str::Format("env/box_%s.png", suffix), MakePng(SIDE, SIDE, RED)}});
        const FS::ReadingFor reading(Owner::CGAME);
        EXPECT_FALSE(R_FindCubeImage("env/box", {}));
        EXPECT_EQ(host.Log().Count("Not reading 'env/box_pz.png' from pak '"), 1) << host.Log().Text();
        // The four faces already read are given back when the fifth is refused.
        EXPECT_EQ(FS::HeldBy(Owner::CGAME), 0u);
        // Six faces of 1 MiB need more than 6 MiB while the last file is being read, and 7 leaves
        // room for it.
        Cvar::SetValue("fs_maxHeldSize", "7");
        EXPECT_TRUE(R_FindCubeImage("env/box", {}));
        EXPECT_EQ(FS::HeldBy(Owner::CGAME), 6 * PIXELS);
    }
    EXPECT_EQ(FS::HeldBy(Owner::CGAME), 0u);
}

TEST(CubeLookup, ResizesOddFacesAndRefusesUnusableOnes) {
    // The compressed odd_px is rejected, which sends the lookup on to the names without an
    // underscore. There the last face is 2×1 and must be enlarged to match the others.
    RendererHost host({.files = {{"odd_px.dds", MakeDds("DXT1", 4, 4)}, {"oddnz.tga", MakeTga(2, 1, BLUE)}}});
    for (std::string_view suffix : {"px", "nx", "py", "ny", "pz"})
        host.files.Mount({{Str::Format("odd%s.tga", suffix), MakeTga(4, 4, RED)}});
    EXPECT_EQ(Texels(R_FindCubeImage("odd", {}), 5), std::vector(16, BLUE));
    EXPECT_TRUE(host.Log().Contains("cube map face 'odd_px' has DXTn compression"));
    EXPECT_TRUE(host.Log().Contains("'oddnz' is not a square with 2×1 dimension, resizing to 4×4"));
    EXPECT_TRUE(host.Log().Contains("'oddnz' is too small"));
    EXPECT_FALSE(R_FindCubeImage("missing", {}));
}

TEST(CubeLookup, ASavedCubeComesBackFromTheHomePath) {
    RendererHost host({.files = {{"pixels.ktx", MakeKtx(PixelFormat::RGBA8, 8, 8, 1, 6)},
                                 {"blocks.ktx", MakeKtx(PixelFormat::DXT1, 8, 8, 4, 6)}}});
    for (std::string name : {"pixels", "blocks"}) {
        image_t* original = R_FindCubeImage(name, {});
        ASSERT_TRUE(original);
        SaveImageKTX("saved/" + name + ".ktx", *original);
        image_t* copy = R_FindCubeImage("saved/" + name, {IMGFLAG_HOMEFOLDER});
        for (int face = 0; face < CUBE_FACES; face++)
            EXPECT_EQ(Texels(copy, face), Texels(original, face)) << name;
    }
    // The generated files fill face n with n + 1, so face 4 holds fives. Without this, the
    // comparison above would also pass if both cubes had the same wrong face throughout.
    EXPECT_THAT(Texels(R_RegisteredImage("saved/pixels"), 4), Each(Rgba{5, 5, 5, 5}));
}

} // namespace

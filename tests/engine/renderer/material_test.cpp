/*
 * Runs a renderer host on a few in-memory files and checks the materials that come out of script
 * text, image files and raw pixels. The first test repeats its checks after a restart, so whatever
 * the first start registered has to be built again from the mounted files. The second offers sizes
 * that must be refused before one that fits.
 */
#include <gtest/gtest.h>

#include "engine/renderer/material/registry.h"
#include "support/renderer/renderer_host.h"

namespace {

/// A white TGA image of 2 x 1 pixels.
const std::string TGA = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\1\0\x18\0", 18) + std::string(6, '\xff');

constexpr std::string_view SCRIPT = R"(
table ramp { { 0, 1 } }
waving {
    deformVertexes wave 100 sin 0 1 0 1
    {
        map gfx/white
    }
}
shapeless {
    deformVertexes wave 100
    deformVertexes move 1e99 0 0 sin 0 1 0 1
    implicitMap gfx/white
}
)";

TEST(Materials, AreBuiltFromThePaksAtEveryStart) {
    Testing::RendererHost host(
        {.files = {{"scripts/a.shader", SCRIPT}, {"gfx/white.tga", TGA}, {"a.skin", "face,waving"}}});
    for (int start = 0; start < 2; start++) {
        const int waving = host.re.RegisterShader("waving", REGISTER_DEFAULT);
        int width = 0;
        int height = 0;
        host.re.GetTextureSize(waving, width, height);
        EXPECT_EQ(std::pair(width, height), std::pair(2, 1));
        EXPECT_NE(R_GetShaderByHandle(waving)->stages.at(0).deformIndex, 0);
        // Neither deformation can be used: one lacks its waveform, the other has a number beyond
        // float range. The stage is still built, with deform index 0.
        EXPECT_EQ(R_FindShader("shapeless", shaderType_t::STATIC_3D, 0)->stages.at(0).deformIndex, 0);
        EXPECT_EQ(host.re.RegisterSkin("a.skin"), 1);

        // With two entries, 0.25 falls half way between 0 and 1: 0.5, and 2 more makes 2.5.
        EXPECT_EQ(Testing::RunCommands("shaderexp ramp[0.25] + 2"), "4 total ops\n2.500000 result");
        EXPECT_EQ(Testing::RunCommands("shaderexp 1 +"),
                  "2 total ops\n^3Warn: shader  has numOps < 2 for binary operator +\n0.000000 result");
        EXPECT_NE(Testing::RunCommands("listSkins").find("face = waving"), std::string::npos);
        EXPECT_NE(Testing::RunCommands("listShaders").find("0:waving$depth"), std::string::npos);
        host.Restart();
    }
}

TEST(Materials, AreGeneratedOnlyFromEnoughPixels) {
    Testing::RendererHost host;
    const Bytes pixels(3 * 2 * 4);
    // The 24 bytes hold 6 pixels. 3 x 3 wants 36 bytes, -3 x -2 multiplies to a plausible 6, and
    // 2^30 x 4 wraps to 0 in 32 bits.
    for (auto [width, height] : {std::pair{0, 2}, {3, 3}, {-3, -2}, {1 << 30, 4}})
        EXPECT_EQ(host.re.GenerateTexture(pixels, width, height), 0) << width;
    EXPECT_EQ(host.Log().Count("RE_GenerateTexture"), 4);

    const shader_t& picture = *R_GetShaderByHandle(host.re.GenerateTexture(pixels, 3, 2));
    EXPECT_TRUE(picture.name.starts_with("rocket"));
    EXPECT_EQ(picture.stages.at(0).bundle[BUNDLE_COLOR].image[0]->gpuWidth, 3);
}

} // namespace

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bindless_driver.h"
#include "engine/renderer/gl/config.h"
#include "support/renderer/anisotropic_sampling.h"

namespace {

using testing::ElementsAre;
using testing::Pair;
using Testing::Texel;

// A fault of the driver: with anisotropic filtering, a texture sampled at the same coordinates in every pixel (so that
// they have no derivatives) gives black, and transparent where the texture has alpha, under a mipmap filter; without
// anisotropy, or with coordinates that change ever so little, it gives the texel. It is what draws black a surface
// whose lightmap coordinates are all the same, such as those of the tests' rooms, where its lightmap is mip-mapped: the
// map's own lightmaps are, and take the anisotropy of r_ext_texture_filter_anisotropic. The system's driver gives the
// texel in every row (see the renderer's GL tests). This records what the driver does now.
TEST(AnisotropicSampling, GivesBlackWithoutDerivativesOnTheDriver) {
    Testing::RendererHost host(
        {.settings = {{"r_realtimeLightingRenderer", "0"}}, .environment = Testing::BindlessDriver()});
    ASSERT_TRUE(glConfig2.textureAnisotropyAvailable);
    EXPECT_THAT(Testing::SamplingsWithoutTheTexel(),
                ElementsAre(Pair("RGBA8, anisotropy 4, scale 0", Texel{0, 0, 0, 0}),
                            Pair("RGB8, anisotropy 4, scale 0", Texel{0, 0, 0, 255})));
}

} // namespace

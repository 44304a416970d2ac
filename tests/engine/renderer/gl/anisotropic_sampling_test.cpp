#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/renderer/gl/config.h"
#include "support/renderer/anisotropic_sampling.h"
#include "support/renderer/renderer_host.h"

namespace {

// The driver with bindless textures gives black for a texture sampled without derivatives under anisotropy
// (docs/drivers.md); the system's driver gives the texel in every row of the same table, so the ordinary path draws
// such a lightmap in its colour here.
TEST(AnisotropicSampling, GivesTheTexelOnTheSystemsDriver) {
    Testing::RendererHost host;
    ASSERT_TRUE(glConfig2.textureAnisotropyAvailable);
    EXPECT_THAT(Testing::SamplingsWithoutTheTexel(), testing::IsEmpty());
}

} // namespace

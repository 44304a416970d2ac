#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../backend/canvas.h"
#include "bindless_driver.h"
#include "common/format.h"
#include "engine/core/cvar_registry.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/tr_images.h"
#include "support/drop.h"
#include "support/images/image_files.h"
#include "support/images/roq_files.h"

namespace {

using namespace Testing;

RendererHost::Options OnTheDriver(RendererHost::Settings settings, std::vector<PakFile> files = {}) {
    return {.files = std::move(files), .settings = std::move(settings), .environment = BindlessDriver()};
}

Picture DrawCourt(bool bindless) {
    // The driver crashes on the tiled lights, and filters anisotropically only through bound units.
    RendererHost host(OnTheDriver({{"r_preferBindlessTextures", bindless ? "1" : "0"},
                                   {"r_realtimeLightingRenderer", "0"},
                                   {"r_ext_texture_filter_anisotropic", "0"}}));
    host.files.MountBuilt("map-yard");
    host.Restart();
    EXPECT_EQ(glConfig2.bindlessTexturesInUse, bindless);
    host.re.LoadWorldMap("maps/yard.bsp");
    return host.DrawFrame([&] { host.re.RenderScene(CourtView()); });
}

double MeanDifference(const Picture& one, const Picture& other) {
    double sum = 0;
    for (size_t i = 0; i < one.pixels.size(); i++) {
        const Rgb a = one.pixels[i], b = other.pixels[i];
        sum += std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
    }
    return sum / (3.0 * static_cast<double>(one.pixels.size()));
}

TEST(BindlessTextures, DrawTheCourtAsBoundTexturesDo) {
    const Picture bound = DrawCourt(false);
    const Picture bindless = DrawCourt(true);
    EXPECT_LT(bound.Count(BLACK, 8), bound.width * bound.height / 10) << "the court is drawn";
    // Only the sky differs: beside its clouds' texture, the driver gives its cube map other faces for some directions
    // through a handle than through a unit (CubeMapHandles records that).
    EXPECT_LT(MeanDifference(bound, bindless), 2.5);
}

TEST(BindlessTextures, ArePassedOnlyWhenInUse) {
    for (const char* wanted : {"0", "1"}) {
        Canvas canvas(OnTheDriver({{"r_preferBindlessTextures", wanted}}));
        EXPECT_EQ(glConfig2.bindlessTexturesInUse, std::string(wanted) == "1");
        EXPECT_TRUE(IsNear(canvas.DrawFrame([&] { Fill({0, 0, 64, 64}, canvas.quarters); }).At(16, 16), RED));
        // A handle is sampled from no unit, so none is out of range.
        const std::string dropped = Testing::DropMessage([] { GL_BindToTMU(-1, trImages.whiteImage); });
        EXPECT_EQ(dropped.empty(), glConfig2.bindlessTexturesInUse) << dropped;
    }
    // Without them the material system cannot run either, and the world is drawn as without it.
    Canvas fallback(
        OnTheDriver({{"r_preferBindlessTextures", "1"}, {"r_materialSystem", "1"}, {"r_arb_bindless_texture", "0"}}));
    EXPECT_FALSE(glConfig2.bindlessTexturesAvailable);
    EXPECT_FALSE(glConfig2.bindlessTexturesInUse);
    EXPECT_FALSE(glConfig2.materialSystemInUse);
    EXPECT_TRUE(IsNear(fallback.DrawFrame([&] { Fill({0, 0, 64, 64}, fallback.quarters); }).At(16, 16), RED));
}

// A texture with a handle keeps its filters for good, so a new mode takes a new texture with the same texels. The
// driver filters linearly whenever anisotropy is on.
TEST(BindlessTextures, FollowANewTextureMode) {
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    Canvas canvas(OnTheDriver({{"r_preferBindlessTextures", "1"}, {"r_ext_texture_filter_anisotropic", "0"}},
                              {{"checks.tga", MakeTga(2, 2, std::array{red, green, blue, white})}}),
                  {"{\nmap checks\n}"});
    auto draw = [&] { return canvas.DrawFrame([&] { Fill({0, 0, 64, 64}, canvas.materials[0]); }); };
    const std::string mode = Cvar::GetValue("r_textureMode");

    const Picture smooth = draw();
    Cvar::SetValueForce("r_textureMode", "GL_NEAREST");
    draw();
    const Picture sharp = draw();
    Cvar::SetValueForce("r_textureMode", mode);
    draw();
    const Picture again = draw();

    EXPECT_EQ(sharp.Count(RED, 2) + sharp.Count(GREEN, 2) + sharp.Count(BLUE, 2) + sharp.Count(WHITE, 2), 64 * 64);
    EXPECT_LT(smooth.Count(RED, 2), sharp.Count(RED, 2)) << "filtered, the colours blend";
    EXPECT_EQ(smooth, again);
}

// The video's texture gets its size on the first upload, which a texture with a handle cannot change; showing every
// image first gives it a handle.
TEST(BindlessTextures, ShowEachFrameOfAVideo) {
    Canvas canvas(
        OnTheDriver({{"r_preferBindlessTextures", "1"}}, {{"video/red.roq", EncodeRoQ("color=c=red:s=32x32", 1)},
                                                          {"video/blue.roq", EncodeRoQ("color=c=blue:s=64x48", 1)}}),
        {"{\nvideoMap red\n}", "{\nvideoMap blue\n}"});
    Cvar::SetValueForce("r_showImages", "1");
    canvas.DrawFrame([] {});
    Cvar::SetValueForce("r_showImages", "0");
    for (int i = 0; i < 3; i++) {
        const Picture picture = canvas.DrawFrame([&] {
            Fill({0, 0, 64, 64}, canvas.materials[0]);
            Fill({100, 0, 64, 64}, canvas.materials[1]);
        });
        EXPECT_TRUE(IsNear(picture.At(32, 32), RED, 3)) << "draw " << i;
        EXPECT_TRUE(IsNear(picture.At(132, 32), BLUE, 3)) << "draw " << i;
    }
}

} // namespace

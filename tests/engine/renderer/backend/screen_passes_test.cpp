#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "common/format.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/gl/api.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/image/tr_images.h"
#include "standin/content/map_builder.h"
#include "support/drop.h"
#include "support/images/image_files.h"
#include "support/renderer/renderer_host.h"

namespace {

using Content::MapBuilder;
using Content::Panel;
using Testing::IsNear;
using Testing::Picture;
using Testing::RendererHost;
using Testing::Rgb;

constexpr int W = RendererHost::WIDTH;
constexpr int H = RendererHost::HEIGHT;

refdef_t ViewFrom(Vec3 origin, Vec3 angles) {
    refdef_t view{};
    view.width = W;
    view.height = H;
    view.fovX = 90;
    view.fovY = 2 * glm::degrees(std::atan(static_cast<float>(H) / W));
    view.viewOrigin = origin;
    view.viewAxis = AnglesToAxis(angles);
    view.gradingWeights = {1, 0, 0, 0};
    return view;
}

/// An unlit material of one colour, each channel 0 to 1.
std::string Flat(const std::string& name, Vec3 color) {
    return Str::Format("textures/sp/%s\n{\n{\nmap $whiteimage\nrgbGen const ( %g %g %g )\n}\n}\n", name, color.x,
                       color.y, color.z);
}

/// A room 512 units wide and 256 high around the origin, whose walls have the material "textures/sp/wall", and
/// whose light needs no scaling.
MapBuilder Room() {
    MapBuilder map;
    map.world.AddHollowBox("textures/sp/wall", {{-256, -256, 0}, {256, 256, 256}});
    map.worldspawn.push_back({"mapOverBrightBits", "0"});
    return map;
}

/// A square that faces the eye at the middle of the room looking along +x, at `distance` along x. Its centre is
/// seen `left` units to the left of the middle of the window.
Content::MapSurface FacingSquare(const std::string& material, float distance, float left, float size) {
    return Panel("textures/sp/" + material, {distance, left + size / 2, 128 - size / 2}, {0, -size, 0}, {0, 0, size});
}

const refdef_t AHEAD = ViewFrom({0, 0, 128}, {0, 0, 0});

/// Maps on the real renderer, each under settings of its own.
class ScreenPasses : public ::testing::Test {
protected:
    /// `before` makes its calls in the frame, before the scene.
    Picture Draw(
        const MapBuilder& map, const std::string& materials, const RendererHost::Settings& settings,
        const refdef_t& view = AHEAD, std::vector<Testing::PakFile> files = {},
        const std::function<void()>& before = [] {}) {
        const std::string name = Str::Format("maps/screen%d.bsp", loads_);
        files.push_back({name, map.Write()});
        files.push_back({Str::Format("scripts/screen%d.shader", loads_++), materials});
        host_.files.Mount(files);
        host_.Restart(settings);
        EXPECT_EQ(Testing::DropMessage([&] { host_.re.LoadWorldMap(name); }), "");
        return host_.DrawFrame([&] {
            before();
            host_.re.RenderScene(view);
        });
    }

    /// Keeps a picture where SCREEN_PASS_PICTURES names a folder, to be looked at.
    static void Keep(const Picture& picture, const std::string& name) {
        if (const char* folder = std::getenv("SCREEN_PASS_PICTURES"))
            picture.Save(std::string(folder) + "/" + name + ".png");
    }

    RendererHost host_;
    int loads_ = 0;
};

int Brightness(const Rgb& color) {
    return color.red + color.green + color.blue;
}

// A white square glows beyond its edges; a light grey one, below the threshold of brightness, does not.
TEST_F(ScreenPasses, BloomSpreadsABrightPatchAndNotADimOne) {
    MapBuilder map = Room();
    map.world.Add(FacingSquare("white", 250, 64, 64));
    map.world.Add(FacingSquare("grey", 250, -64, 64));
    const std::string materials = Flat("wall", {0.1f, 0.1f, 0.1f}) + Flat("white", Vec3(1)) + Flat("grey", Vec3(0.6f));

    const Picture plain = Draw(map, materials, {{"r_bloom", "0"}});
    const Picture bloom = Draw(map, materials, {{"r_bloom", "1"}});
    Keep(bloom, "bloom");
    // The white square spans x 99 to 140, the grey one 180 to 221, both y 100 to 140.
    for (auto [x, y] : {std::pair{92, 120}, {95, 120}, {145, 120}, {120, 94}, {120, 146}})
        EXPECT_GT(Brightness(bloom.At(x, y)), Brightness(plain.At(x, y)) + 30) << x << ", " << y;
    for (auto [x, y] : {std::pair{200, 120}, {176, 120}, {226, 120}, {200, 95}})
        EXPECT_TRUE(IsNear(bloom.At(x, y), plain.At(x, y))) << x << ", " << y;
    EXPECT_TRUE(IsNear(bloom.At(120, 120), {255, 255, 255}));
}

} // namespace

// Anti-aliasing softens a slanted edge and leaves the flat areas on both sides of it alone.
TEST_F(ScreenPasses, AntiAliasingChangesASlantedEdgeAndNoFlatArea) {
    MapBuilder map = Room();
    map.world.Add(FacingSquare("white", 250, 0, 128));
    const std::string materials = Flat("wall", Vec3(0)) + Flat("white", Vec3(1));
    // Rolled, so that the square's edges are slanted.
    const refdef_t rolled = ViewFrom({0, 0, 128}, {0, 0, 20});

    const Picture sharp = Draw(map, materials, {{"r_FXAA", "0"}}, rolled);
    const Picture smooth = Draw(map, materials, {{"r_FXAA", "1"}}, rolled);
    Keep(smooth, "fxaa");
    int changedOnEdges = 0;
    for (int y = 2; y < H - 2; y++) {
        for (int x = 2; x < W - 2; x++) {
            bool flat = true;
            for (int dy = -2; dy <= 2; dy++) {
                for (int dx = -2; dx <= 2; dx++)
                    flat &= sharp.At(x + dx, y + dy) == sharp.At(x, y);
            }
            if (flat)
                ASSERT_EQ(smooth.At(x, y), sharp.At(x, y)) << "at " << x << ", " << y;
            else
                changedOnEdges += !IsNear(smooth.At(x, y), sharp.At(x, y), 8);
        }
    }
    // The square's outline is some 500 pixels long.
    EXPECT_GT(changedOnEdges, 200);

    // Gathering the lumas four at a time reads the same neighbourhood as single taps.
    ASSERT_TRUE(glConfig2.gpuShader5Available);
    host_.Restart({{"r_arb_gpu_shader5", "0"}}, true);
    const Picture tapped = Draw(map, materials, {{"r_FXAA", "1"}, {"r_arb_gpu_shader5", "0"}}, rolled);
    ASSERT_FALSE(glConfig2.gpuShader5Available);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++)
            ASSERT_EQ(tapped.At(x, y), smooth.At(x, y)) << "at " << x << ", " << y;
    }
}

// Ambient occlusion darkens the crease where two walls meet, and leaves a wall that faces the eye as it is. Below 0
// it shows the occlusion alone, over a grey of the map's inverse light factor, here 1.
TEST_F(ScreenPasses, AmbientOcclusionDarkensACornerAndNotAWall) {
    const std::string grey = Flat("wall", Vec3(0.8f));
    const refdef_t corner = ViewFrom({0, 0, 128}, {0, 45, 0});
    const Rgb plainCorner = Draw(Room(), grey, {{"r_ssao", "0"}}, corner).At(W / 2, H / 2);
    const Picture occluded = Draw(Room(), grey, {{"r_ssao", "1"}}, corner);
    Keep(occluded, "ssao-corner");
    EXPECT_LT(Brightness(occluded.At(W / 2, H / 2)), Brightness(plainCorner) - 30);
    EXPECT_TRUE(IsNear(occluded.At(W / 2 - 60, H / 2), plainCorner, 3));

    const Picture wall = Draw(Room(), grey, {{"r_ssao", "1"}});
    EXPECT_TRUE(IsNear(wall.At(W / 2, H / 2), {204, 204, 204}));

    const Picture term = Draw(Room(), Flat("wall", Vec3(0)), {{"r_ssao", "-1"}}, corner);
    Keep(term, "ssao-term");
    EXPECT_TRUE(IsNear(term.At(W / 2 - 60, H / 2), {255, 255, 255}));
    EXPECT_LT(Brightness(term.At(W / 2, H / 2)), 3 * 255 - 30);
}

/// The depth buffer's value at a point of the world in the view that was drawn last.
float WindowDepth(Vec3 point) {
    const Vec4 window = glm::inverse(backEnd.viewParms.unprojectionMatrix) * Vec4(point, 1);
    return window.z / window.w;
}

// Six taps along the blur vector, each weighing half the one before. The vector is chosen so that at the depth of
// the wall the taps lie 3 pixels apart, to the right.
TEST_F(ScreenPasses, MotionBlurAveragesSixTapsAlongTheMotion) {
    MapBuilder map = Room();
    // A white stripe between two black panels, all as far as the eye: each tap of the row sees the same depth.
    map.world.Add(Panel("textures/sp/wall", {250, 200, 28}, {0, -192, 0}, {0, 0, 200}));
    map.world.Add(Panel("textures/sp/white", {250, 8, 28}, {0, -16, 0}, {0, 0, 200}));
    map.world.Add(Panel("textures/sp/wall", {250, -8, 28}, {0, -192, 0}, {0, 0, 200}));
    const std::string materials = Flat("wall", Vec3(0)) + Flat("white", Vec3(1));

    const Picture sharp = Draw(map, materials, {});
    const float depth = WindowDepth({250, 0, 128});
    const int spacing = 3;
    refdef_t moving = AHEAD;
    // In the world; the view turns it to the right, that is against the view's left.
    // The taps aim a little beyond whole pixels, so that the nearest texel is the intended one.
    moving.blurVec = {0, -(spacing + 0.05f) * depth / (1 - depth) / (0.05f * W), 0};
    const Picture blurred = Draw(map, materials, {}, moving);
    Keep(blurred, "motion-blur");

    for (int x = 100; x < 220; x++) {
        float sum = 0, weight = 1;
        for (int tap = 0; tap < 6; tap++, weight /= 2)
            sum += weight * sharp.At(x + tap * spacing, H / 2).red;
        const int expected = static_cast<int>(std::lround(sum / 1.96875f));
        EXPECT_TRUE(IsNear(blurred.At(x, H / 2), {expected, expected, expected}, 3)) << "at " << x;
    }
}

// The world's fog thickens with the distance along the view, not from the eye, up to its colour at the distance of
// its material; r_noFog takes it away.
TEST_F(ScreenPasses, GlobalFogFollowsTheDistanceAlongTheView) {
    MapBuilder map = Room();
    map.fogs.push_back({"textures/sp/fog"});
    map.world.Add(FacingSquare("wall", 60, 0, 80));
    const std::string materials = Flat("wall", Vec3(1)) + "textures/sp/fog\n{\nfogParms ( 1 0 0 ) 200\n}\n";

    const Picture fogged = Draw(map, materials, {});
    Keep(fogged, "fog");
    // The near square spans x 53 to 267; the far wall beside it lies beyond the fog's depth.
    EXPECT_TRUE(IsNear(fogged.At(20, H / 2), {255, 0, 0}));
    const Rgb near = fogged.At(W / 2, H / 2);
    EXPECT_EQ(near.red, 255);
    EXPECT_LT(near.green, 240);
    EXPECT_GT(near.green, 15);
    // Its edge is a fifth farther from the eye than its middle, but as far along the view.
    EXPECT_TRUE(IsNear(fogged.At(60, H / 2), near, 1));

    EXPECT_TRUE(IsNear(Draw(map, materials, {{"r_noFog", "1"}}).At(W / 2, H / 2), {255, 255, 255}));
}

// Entities that are drawn in front of everything, such as the player's weapon, come after the blur and stay sharp;
// others are blurred with the world.
TEST_F(ScreenPasses, MotionBlurLeavesEntitiesInFrontOfEverythingSharp) {
    const std::string materials = Flat("wall", Vec3(0)) + Flat("white", Vec3(1));
    Draw(Room(), materials, {});
    const float depth = WindowDepth({256, 0, 128});
    refdef_t moving = AHEAD;
    moving.blurVec = {0, -3 * depth / (1 - depth) / (0.05f * W), 0};

    for (const bool inFront : {true, false}) {
        const auto sprite = [&] {
            refEntity_t entity{};
            entity.reType = RT_SPRITE;
            entity.origin = entity.oldorigin = {100, 0, 128};
            entity.axis = Axis(1);
            entity.radius = 10;
            entity.customShader = host_.re.RegisterShader("textures/sp/white", 0);
            entity.shaderRGBA = {255, 255, 255, 255};
            entity.renderfx = inFront ? RF_DEPTHHACK : 0;
            host_.re.AddRefEntityToScene(entity);
        };
        const Picture picture = Draw(Room(), materials, {}, moving, {}, sprite);
        // The sprite spans x 144 to 176; the taps of a pixel just left of it reach into it.
        if (inFront) {
            EXPECT_TRUE(IsNear(picture.At(W / 2, H / 2), {255, 255, 255}));
        }
        EXPECT_EQ(Brightness(picture.At(140, H / 2)) > 30, !inFront) << picture.At(140, H / 2);
    }
}

/// A grading table that maps a colour to (1 - red, 0, blue): a strip of 16 slices of 16 x 16 texels, side by side,
/// red growing within each slice and blue from slice to slice.
Bytes InvertingRedTable() {
    std::vector<Rgba> texels;
    for (int row = 0; row < 16; row++) {
        for (int x = 0; x < 256; x++) {
            const auto level = [](int step) { return static_cast<uint8_t>(step * 255 / 15); };
            texels.push_back({level(15 - x % 16), 0, level(x / 16), 255});
        }
    }
    return Testing::MakeTga(256, 16, texels);
}

// The camera's pass mixes the four grading tables by the scene's weights, slot 0 holding the identity, and then
// raises the result to 1 / r_gamma.
TEST_F(ScreenPasses, GradingMixesTheTablesByTheirWeightsBeforeGamma) {
    const std::string materials = Flat("wall", {0.8f, 0.4f, 0.2f}) + "grade\n{\nnopicmip\n{\nmap grade\n}\n}\n";
    const auto grade = [&] { host_.re.SetColorGrading(1, host_.re.RegisterShader("grade", 0)); };
    const auto level = [](float value) { return static_cast<int>(std::lround(255 * value)); };
    struct Case {
        Vec4 weights;
        float gamma;
        Vec3 expected;
    };
    for (auto [weights, gamma, expected] :
         {Case{{0, 1, 0, 0}, 1, {0.2f, 0, 0.2f}}, Case{{0.5f, 0.5f, 0, 0}, 1, {0.5f, 0.2f, 0.2f}},
          Case{{0.5f, 0.5f, 0, 0}, 2, glm::sqrt(Vec3(0.5f, 0.2f, 0.2f))}}) {
        refdef_t view = AHEAD;
        view.gradingWeights = weights;
        const Picture picture = Draw(Room(), materials, {{"r_gamma", std::to_string(gamma)}}, view,
                                     {{"grade.tga", InvertingRedTable()}}, grade);
        EXPECT_TRUE(IsNear(picture.At(W / 2, H / 2), {level(expected.x), level(expected.y), level(expected.z)}, 4))
            << weights.x << " " << weights.y << ", gamma " << gamma;
    }
}

/// A horizontal ramp of red, from 0 at its left to 255 at its right.
Bytes RedRamp() {
    std::vector<Rgba> texels;
    for (int row = 0; row < 4; row++) {
        for (int x = 0; x < 256; x++)
            texels.push_back({static_cast<uint8_t>(x), 0, 0, 255});
    }
    return Testing::MakeTga(256, 4, texels);
}

// The haze shows the scene behind it shifted along its normal map, which leans towards x everywhere; around it the
// scene stays as it was.
TEST_F(ScreenPasses, HeatHazeShiftsOnlyThePixelsThatItCovers) {
    MapBuilder bare = Room();
    bare.world.Add(FacingSquare("ramp", 250, 0, 400));
    MapBuilder map = bare;
    map.world.Add(FacingSquare("haze", 100, 0, 60));
    const std::string materials =
        Flat("wall", Vec3(0)) + "textures/sp/ramp\n{\n{\nmap ramp\nclampmap ramp\n}\n}\n" +
        "textures/sp/haze\n{\n{\nstage heathazeMap\nmap lean\nmaskDepth\ndeformMagnitude 4\n}\n}\n";
    const std::vector<Testing::PakFile> files = {{"ramp.tga", RedRamp()},
                                                 {"lean.tga", Testing::MakeTga(2, 2, Rgba{255, 128, 255, 255})}};

    const Picture plain = Draw(bare, materials, {}, AHEAD, files);
    const Picture hazed = Draw(map, materials, {}, AHEAD, files);
    Keep(hazed, "heat-haze");
    // The haze spans x 112 to 208 and y 72 to 168.
    const int shift = hazed.At(W / 2, H / 2).red - plain.At(W / 2, H / 2).red;
    EXPECT_GE(std::abs(shift), 6);
    for (int x = 120; x < 200; x += 4)
        EXPECT_TRUE(IsNear(hazed.At(x, H / 2), plain.At(x + shift, H / 2), 3)) << "at " << x;
    for (auto [x, y] : {std::pair{100, H / 2}, {220, H / 2}, {W / 2, 60}, {W / 2, 180}})
        EXPECT_EQ(hazed.At(x, y), plain.At(x, y)) << "at " << x << ", " << y;
}

// Looking down on water 64 units above the floor: half of what is behind it, half of the reflection (green here),
// and the water's depth fogs that with its colour, by 2^-(64 * 0.01). The floor around it is untouched. A light
// grid with directed light adds a highlight of the reflection's colour.
TEST_F(ScreenPasses, LiquidMixesAndFogsOnlyThePixelsThatItCovers) {
    MapBuilder map = Room();
    map.world.Add(Panel("textures/sp/water", {-32, -32, 64}, {64, 0, 0}, {0, 64, 0}));
    const std::string materials = Flat("wall", Vec3(0.8f)) +
                                  "textures/sp/water\n{\nsort underwater\n{\nstage liquidMap\nmap $flatimage\n"
                                  "maskDepth\nfresnelBias 0.5\nfresnelScale 0\nfogDensity 0.01\n"
                                  "rgbGen const ( 0 0 1 )\n}\n}\n";
    const auto greenReflection = [] {
        const std::vector<Rgba> green(size_t{W} * H, Rgba{0, 255, 0, 255});
        GL_BindStorage(*trImages.portalRenderImage);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, green.data());
    };
    const auto draw = [&](uint8_t directed) {
        // The grid's light comes from straight above.
        map.gridLight = [=](Vec3) { return dgridpoint_t{{40, 40, 40}, {directed, directed, directed}, {0, 0}}; };
        return Draw(map, materials, {{"r_liquidMapping", "1"}}, ViewFrom({0, 0, 128}, {90, 0, 0}), {}, greenReflection);
    };

    const Picture ambient = draw(0);
    Keep(ambient, "liquid");
    const float clear = std::exp2(-0.64f);
    const auto level = [](float value) { return static_cast<int>(std::lround(255 * value)); };
    const Vec3 mixed = Vec3(0.4f, 0.9f, 0.4f) * clear + Vec3(0, 0, 1 - clear);
    EXPECT_TRUE(IsNear(ambient.At(W / 2, H / 2), {level(mixed.x), level(mixed.y), level(mixed.z)}, 3));
    // The water spans x 80 to 240 and y 40 to 200.
    for (auto [x, y] : {std::pair{60, H / 2}, {260, H / 2}, {W / 2, 20}, {W / 2, 220}})
        EXPECT_TRUE(IsNear(ambient.At(x, y), {204, 204, 204})) << "at " << x << ", " << y;

    const Rgb lit = draw(200).At(W / 2, H / 2);
    EXPECT_TRUE(IsNear({lit.red, 0, lit.blue}, {level(mixed.x), 0, level(mixed.z)}, 3)) << lit;
    EXPECT_GT(lit.green, level(mixed.y) + 20);
}

/*
 * Tests the light that points and entities take from the world's light grid. The fixture builds a
 * tiny grid in its own arrays and hangs it on the global trWorld, so a test can change the arrays
 * and ask again. R_LightForPoint is checked for blending, clamping and the ambient floor, and
 * R_SetupEntityLighting for its choice of origin and for the fixed light used without a world.
 */
#include <gmock/gmock.h>

#include "engine/renderer/gl/settings.h"
#include "engine/renderer/scene/entity_lighting.h"
#include "engine/renderer/world/light_grid.h"
#include "engine/renderer/world/tr_world.h"

namespace {

// Compares each component within 0.001. A NaN fails, because no comparison with it is true.
MATCHER_P(IsNearVec, expected, "") {
    return glm::all(glm::lessThan(glm::abs(arg - expected), Vec3(1e-3f)));
}

/// A grid of 2 x 2 x 1 points 64 units apart from the origin. Point (0, 0) is red, (1, 0) green, (0, 1) black,
/// (1, 1) blue; each has half its light ambient, and all light comes from above.
class LightGrid : public testing::Test {
protected:
    LightGrid() {
        LegacySetting::RegisterAll();
        // Points run along x first, at index x + 2 * y, so the third entry is the black point (0,
        // 1).
        colors_ = {{{{255, 0, 0}, 128}, {{0, 255, 0}, 128}, {{0, 0, 0}, 0}, {{0, 0, 255}, 128}}};
        // In each byte 128 stands for zero and 255 for one, so the direction reads back as (0, 0,
        // 1).
        directions_.fill({{128, 128, 255}, 0});
        world_.lightGridOrigin = Vec3(0);
        world_.lightGridInverseSize = Vec3(1 / 64.0f);
        world_.lightGridBounds = {2, 2, 1};
        world_.lightGridData1 = colors_;
        world_.lightGridData2 = directions_;
        trWorld.world = &world_;
    }
    // world_ dies with the fixture, so the global must not keep pointing at it.
    ~LightGrid() override { trWorld.world = nullptr; }

    // The fourth byte b splits the light: ambient is the colour times b / 127.5, and directed is
    // the colour times 2 minus that. 128 gives about 1.004 and 0.996; 255 leaves nothing directed.
    static Vec3 Ambient(Vec3 color) { return color * (128 / 127.5f); }

    std::array<bspGridPoint1_t, 4> colors_;
    std::array<bspGridPoint2_t, 4> directions_;
    world_t world_{};
};

TEST_F(LightGrid, PointsBetweenSamplesBlendThem) {
    struct Case {
        const char* what;
        Vec3 point;
        Vec3 ambient;
    };
    // Points outside are clamped to the grid, and NaN ends up at point (0, 0). Black points are
    // left out and the other weights scaled up to a sum of one: in the middle of the cell three
    // quarters remain, so each colour gets 1/3.
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"on a sample", Vec3(0, 0, 0), Ambient({1, 0, 0})},
        {"between two", Vec3(32, 0, 0), Ambient({0.5f, 0.5f, 0})},
        {"below the grid", Vec3(-1000, -1000, -1000), Ambient({1, 0, 0})},
        {"above the grid", Vec3(1000, 1000, 1000), Ambient({0, 0, 1})},
        {"the black point gives its weight away", Vec3(0, 32, 0), Ambient({1, 0, 0})},
        {"a cell with a black corner", Vec3(32, 32, 0), Ambient(Vec3(1 / 3.0f))},
        {"not a number", Vec3(NAN, NAN, NAN), Ambient({1, 0, 0})},
        {"beyond floats", Vec3(inf, -inf, 1e30f), Ambient({0, 1, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<LightSample> light = R_LightForPoint(c.point);
        ASSERT_TRUE(light);
        EXPECT_THAT(light->ambient, IsNearVec(c.ambient));
        EXPECT_THAT(light->directed, IsNearVec(c.ambient * (2 - 128 / 127.5f) / (128 / 127.5f)));
        EXPECT_THAT(light->direction, IsNearVec(Vec3(0, 0, 1)));
    }
}

TEST_F(LightGrid, DarkPlacesGetTheAmbientFloor) {
    colors_.fill({{0, 0, 0}, 0});
    const std::optional<LightSample> dark = R_LightForPoint(Vec3(10));
    ASSERT_TRUE(dark);
    EXPECT_THAT(dark->ambient, IsNearVec(Vec3(0.125f)));
    EXPECT_EQ(dark->directed, Vec3(0));
    EXPECT_EQ(dark->direction, Vec3(0));

    // One channel above the floor keeps the colour as it is.
    colors_[0] = {{51, 12, 12}, 255};
    // 51 / 127.5 = 0.4 is above the floor of 0.125, so the two channels at 0.094 stay as they are.
    // With 10 in its place no channel reaches the floor, and all three are set to it.
    EXPECT_THAT(R_LightForPoint(Vec3(0))->ambient, IsNearVec(Vec3(0.4f, 12 / 127.5f, 12 / 127.5f)));
    colors_[0] = {{10, 12, 12}, 255};
    EXPECT_THAT(R_LightForPoint(Vec3(0))->ambient, IsNearVec(Vec3(0.125f)));
}

TEST_F(LightGrid, EntitiesTakeTheGridOnceAFrame) {
    trRefdef_t scene{};
    trRefEntity_t entity{};
    entity.e.origin = Vec3(64, 0, 0);
    entity.e.lightingOrigin = Vec3(64, 64, 64);
    // RF_LIGHTING_ORIGIN picks the blue point at lightingOrigin over the green one at origin, and
    // RF_EXTRA_AMBIENT adds 0.125 to each channel.
    entity.e.renderfx = RF_EXTRA_AMBIENT | RF_LIGHTING_ORIGIN;
    R_SetupEntityLighting(scene, entity, std::nullopt);
    EXPECT_THAT(entity.ambientLight, IsNearVec(Ambient({0, 0, 1}) + 0.125f));

    entity.e.origin = Vec3(0);
    R_SetupEntityLighting(scene, entity, Vec3(0));
    EXPECT_THAT(entity.ambientLight, IsNearVec(Ambient({0, 0, 1}) + 0.125f)) << "already lit in this frame";

    // While this flag is set, a new origin has no effect. Clearing it lets the light be worked out
    // again.
    entity.lightingCalculated = false;
    R_SetupEntityLighting(scene, entity, Vec3(64, 0, 0));
    EXPECT_THAT(entity.ambientLight, IsNearVec(Ambient({0, 1, 0}) + 0.125f)) << "the forced origin wins";
}

TEST_F(LightGrid, WithoutTheWorldEntitiesGetAFixedLight) {
    for (const bool noWorld : {true, false}) {
        SCOPED_TRACE(noWorld);
        trRefdef_t scene{};
        scene.rdflags = noWorld ? REFDEF_NOWORLD : 0;
        trWorld.world = noWorld ? &world_ : nullptr;
        // A new entity for each pass, as one that is already lit would keep its light.
        trRefEntity_t entity{};
        entity.e.renderfx = RF_EXTRA_AMBIENT;
        R_SetupEntityLighting(scene, entity, std::nullopt);
        EXPECT_THAT(entity.ambientLight, IsNearVec(Vec3(0.376f, 0.376f, 0.5015f)));
        EXPECT_THAT(entity.directedLight, IsNearVec(Vec3(1, 232 / 255.0f, 224 / 255.0f)));
        EXPECT_THAT(entity.lightDir, IsNearVec(Normalize({-1, 1, 1.25f})));
    }
    // The last pass left the world null, and then there is no light to return.
    EXPECT_FALSE(R_LightForPoint(Vec3(0)));
}

} // namespace

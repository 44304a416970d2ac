/*
 * Feeds polygons, sprites and flares to Tess_Surface and checks what each leaves behind: vertexes
 * and indexes in the batch, or an entry in the list of active flares. The view, the entity and the
 * time come from the global backEnd, so a test sets those before it adds a surface. A batch must
 * have been started with Begin, and Tess_Clear empties it between cases.
 */
#include <glm/ext/matrix_clip_space.hpp>
#include "canvas.h"

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/flares.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/backend/view.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/surfaces.h"

namespace {

using namespace Testing;

/// A batch in the CPU arrays, which a test may read, seen by an eye at the origin that looks along x.
class Surfaces : public ::testing::Test {
protected:
    // The view is a global that outlives a test, so it is reset here before a test or a derived
    // fixture sets its own.
    Surfaces() {
        backEnd.viewParms = {};
        backEnd.viewParms.orientation.axis = Axis(1);
        backEnd.currentEntity = &tr.worldEntity;
    }
    ~Surfaces() override { Tess_Clear(); }

    void Begin(bool skipTangents = false) {
        Tess_Begin(Tess_StageIteratorDummy, R_GetShaderByHandle(canvas_.plain), nullptr, skipTangents, -1, 0, false);
        Tess_MapVBOs(true);
    }

    Canvas canvas_;
};

TEST_F(Surfaces, APolygonIsAFanAroundItsFirstVertex) {
    std::vector<polyVert_t> verts;
    // Steps of 1.25 radians put the five points in order on a circle without closing it, as the
    // last is at 5 radians, short of a full turn.
    for (int i = 0; i < 5; i++)
        verts.push_back({{10, std::cos(i * 1.25f), std::sin(i * 1.25f)}, {0, 0}, {1, 2, 3, 4}});
    // A fan of n vertexes has n - 2 triangles, so 5 vertexes need 3 * 3 = 9 indexes. Below three
    // vertexes there is no triangle, and not even the vertexes are added.
    for (auto [count, expectedVertexes, expectedIndexes] :
         {std::tuple{5, 5u, 9u}, {3, 3u, 3u}, {2, 0u, 0u}, {0, 0u, 0u}}) {
        Tess_Clear();
        Begin();
        const srfPoly_t poly{{SF_POLY}, 0, static_cast<int16_t>(count), 0, verts.data()};
        Tess_Surface(poly);
        EXPECT_EQ(tess.numVertexes, expectedVertexes) << count;
        EXPECT_EQ(tess.numIndexes, expectedIndexes) << count;
    }
    // The loop ended on an empty polygon, so the full one is drawn again to look at its contents.
    Tess_Clear();
    Begin();
    Tess_Surface(srfPoly_t{{SF_POLY}, 0, 5, 0, verts.data()});
    // The third and last triangle, which still starts at vertex 0.
    EXPECT_EQ((std::array{tess.indexArray[6], tess.indexArray[7], tess.indexArray[8]}), (std::array{0u, 3u, 4u}));
    EXPECT_EQ(tess.vertexArray[4].color, (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

TEST_F(Surfaces, APolygonWithoutTangentsKeepsWhatTheArrayHeld) {
    Begin(true);
    // A marker that a computed tangent frame would overwrite.
    tess.vertexArray[0].qtangent = {1, 2, 3, 4};
    const std::array<polyVert_t, 3> verts{{{{10, 0, 0}}, {{10, 1, 0}}, {{10, 0, 1}}}};
    Tess_Surface(srfPoly_t{{SF_POLY}, 0, 3, 0, verts.data()});
    EXPECT_EQ(tess.vertexArray[0].qtangent, (qtangent_t{1, 2, 3, 4}));
}

TEST_F(Surfaces, ASpriteFacesTheEye) {
    // The surface carries nothing but its type. Origin, radius and colour are read from
    // backEnd.currentEntity, which points at sprite, so changing sprite between cases is enough.
    const surface_t entitySurface{SF_ENTITY};
    trRefEntity_t sprite{};
    sprite.e.reType = RT_SPRITE;
    sprite.e.radius = 2;
    sprite.e.shaderRGBA = {255, 255, 255, 255};
    backEnd.currentEntity = &sprite;
    const struct {
        Vec3 origin;
        bool mirror;
        uint32_t vertexes;
        // The origin moved by the radius of 2 both left and up. Straight above, the direction to
        // the sprite is parallel to the up axis and their cross product vanishes, hence the
        // fallback.
        Vec3 firstCorner;
    } cases[] = {
        {{0, 0, 0}, false, 0, {}},          // At the eye: nothing.
        {{10, 0, 0}, false, 4, {10, 2, 2}}, // Ahead: left is +y, up is +z.
        {{10, 0, 0}, true, 4, {10, -2, 2}}, // In a mirror, left turns round.
        {{0, 0, 10}, false, 4, {2, 2, 10}}, // Straight above: left falls back to x.
    };
    for (const auto& c : cases) {
        Tess_Clear();
        Begin();
        sprite.e.origin = c.origin;
        backEnd.viewParms.isMirror = c.mirror;
        Tess_Surface(entitySurface);
        ASSERT_EQ(tess.numVertexes, c.vertexes) << c.origin.x << " " << c.origin.z;
        if (c.vertexes) {
            EXPECT_NEAR(glm::distance(tess.vertexArray[0].position, c.firstCorner), 0, 1e-4f)
                << c.origin.x << " " << c.origin.z << " " << c.mirror;
        }
    }
}

/// An eye at the origin that looks along -z in GL's way, over a viewport of 100 x 100 pixels.
class Flares : public Surfaces {
protected:
    // Runs after the base constructor has reset the view. With 90 degrees across a square
    // viewport, the visible half width equals the depth, so a point straight ahead lands on pixel
    // (50, 50).
    Flares() {
        viewParms_t& view = backEnd.viewParms;
        view.projectionMatrix = glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 4096.0f);
        view.viewportWidth = view.viewportHeight = 100;
        view.frameCount = 10;
        backEnd.orientation.modelViewMatrix = Mat4(1);
        backEnd.refdef.time = 5000;
        Begin();
    }

    static srfFlare_t At(Vec3 origin, Vec3 normal) { return {{SF_FLARE}, origin, normal, Vec3(1)}; }

    static int Count() {
        int count = 0;
        for (const trackedFlare_t* flare = R_ActiveFlares(); flare; flare = flare->next)
            count++;
        return count;
    }
};

TEST_F(Flares, OneThatFacesTheEyeIsRecordedWhereItIsSeen) {
    // The first turns its back to the eye. The second faces it, but at depth 100 the view reaches
    // only 100 units sideways, not 500.
    const srfFlare_t away = At({0, 0, -100}, {0, 0, -1}), outside = At({500, 0, -100}, {0, 0, 1});
    Tess_Surface(away);
    Tess_Surface(outside);
    EXPECT_EQ(Count(), 0);

    const srfFlare_t ahead = At({0, 0, -100}, {0, 0, 1});
    Tess_Surface(ahead);
    ASSERT_EQ(Count(), 1);
    const trackedFlare_t& flare = *R_ActiveFlares();
    // A flare seen for the first time has its fade start set 2000 before the current time: 5000 -
    // 2000 = 3000.
    EXPECT_EQ((std::array{flare.screenX, flare.screenY, flare.fadeStart}), (std::array{50, 50, 3000}));
    EXPECT_EQ(flare.color, Vec3(1)); // Near, and square to the eye.
}

TEST_F(Flares, OneSeenInTheFrameBeforeKeepsItsFade) {
    const srfFlare_t ahead = At({0, 0, -100}, {0, 0, 1});
    Tess_Surface(ahead);
    const auto fadeAfter = [&](int frame, int time) {
        backEnd.viewParms.frameCount = frame;
        backEnd.refdef.time = time;
        Tess_Surface(ahead);
        return R_ActiveFlares()->fadeStart;
    };
    // Frame 11 directly follows frame 10, so the fade goes on from 3000. Frame 13 comes after a
    // frame in which the flare was not seen, so the fade starts afresh at 5300 - 2000 = 3300.
    EXPECT_EQ(fadeAfter(11, 5100), 3000);
    EXPECT_EQ(fadeAfter(13, 5300), 3300);
    // The same surface reuses its entry, whether its fade went on or restarted.
    EXPECT_EQ(Count(), 1);
}

TEST_F(Flares, ThePoolHoldsSoMany) {
    // All have equal contents but are separate objects, and each takes an entry of its own. The
    // one beyond MAX_FLARES is dropped without disturbing the rest.
    std::vector<srfFlare_t> flares(MAX_FLARES + 1, At({0, 0, -100}, {0, 0, 1}));
    for (const srfFlare_t& flare : flares)
        Tess_Surface(flare);
    EXPECT_EQ(Count(), MAX_FLARES);
    R_ClearFlares();
    EXPECT_EQ(Count(), 0);
}

} // namespace

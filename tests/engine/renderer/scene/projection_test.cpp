/*
 * Checks the matrices and planes that a view gets from its field of view, its bounds and the
 * far-plane setting. The fixture fills tr.viewParms and sets up the orientation and frustum, and
 * each test then calls the further steps it needs. The projection comes before the unprojection
 * and the split frustums, which build on its results. All of it works on the globals tr, glConfig
 * and r_zfar, which the destructor puts back.
 */
#include <gmock/gmock.h>

#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/scene/projection.h"
#include "engine/renderer/scene/tr.h"

namespace {

/// A view from (10, 20, 30) along x, in a window of 320 by 240, set up as far as the projection.
class Projection : public testing::Test {
protected:
    // The configuration is saved in the initialiser list, before the body changes the window size.
    Projection() : formerConfig_(glConfig) {
        LegacySetting::RegisterAll();
        tr = {};
        glConfig.windowWidth = 320;
        glConfig.windowHeight = 240;
        viewParms_t& view = tr.viewParms;
        view.orientation.origin = EYE;
        view.orientation.axis = Axis(1);
        view.fovX = 90;
        // Fits the window's shape: the tangent of half this angle is 0.75, which is 240 / 320.
        view.fovY = 73.74f;
        // The eye plus and minus 500 on each axis, so all corners are equally far away, at 500 *
        // sqrt(3), or about 866.
        view.visBounds = {Vec3(-490, -480, -470), Vec3(510, 520, 530)};
        R_SetupWorldOrientation();
        R_SetupFrustum();
    }
    ~Projection() override {
        r_zfar.SetNow("0");
        tr = {};
        glConfig = formerConfig_;
    }

    const glconfig_t formerConfig_;

    static constexpr Vec3 EYE{10, 20, 30};
};

TEST_F(Projection, TheFarPlaneReachesTheFarthestCornerOrTheSetting) {
    struct Case {
        const char* zfar;
        int rdflags;
        bool infinite;
        float expected;
    };
    const float corner = glm::length(Vec3(500));
    // The setting can only push the far plane out: 8000 wins over 866, but 10 does not. Without a
    // world the bounds are not used and the distance is 2048.
    const Case cases[] = {
        {"0", 0, false, corner}, {"0", 0, true, 0},        {"8000", 0, false, 8000},
        {"8000", 0, true, 8000}, {"10", 0, false, corner}, {"0", REFDEF_NOWORLD, false, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zfar << " " << c.rdflags << " " << c.infinite);
        r_zfar.SetNow(c.zfar);
        tr.refdef.rdflags = c.rdflags;
        R_SetupProjection(c.infinite);
        EXPECT_FLOAT_EQ(tr.viewParms.zNear, 3);
        EXPECT_NEAR(tr.viewParms.zFar, c.expected, 0.01f);

        const Mat4& m = tr.viewParms.projectionMatrix;
        EXPECT_FLOAT_EQ(m[0][0], 1);
        // The first index is the column. This entry makes w the distance ahead of the eye, by
        // which the perspective divide then scales.
        EXPECT_EQ(m[2][3], -1);
        EXPECT_EQ(m[3][3], 0);
        // An infinite projection leaves zFar out of the matrix even when the setting gives one, as
        // in the case of 8000.
        if (c.expected > 0 && !c.infinite) {
            EXPECT_FLOAT_EQ(m[2][2], c.expected / (3 - c.expected));
            EXPECT_FLOAT_EQ(m[3][2], 3 * c.expected / (3 - c.expected));
        } else {
            EXPECT_EQ(m[2][2], -1);
            EXPECT_FLOAT_EQ(m[3][2], -6);
        }
        EXPECT_EQ(tr.viewParms.projectionMatrixNonPortal, m);
    }
}

TEST_F(Projection, TheWindowCentreAtHalfDepthIsTheNearPlane) {
    R_SetupProjection(false);
    R_SetupUnprojection();
    // The finite matrix maps the near plane to a clip depth of 0, which is the middle of the
    // window's depth range, hence 0.5.
    const Vec4 point = tr.viewParms.unprojectionMatrix * Vec4(160, 120, 0.5f, 1);
    const Vec3 world = Vec3(point) / point.w;
    EXPECT_NEAR(world.x, EYE.x + 3, 1e-3f);
    EXPECT_NEAR(world.y, EYE.y, 1e-3f);
    EXPECT_NEAR(world.z, EYE.z, 1e-3f);
}

TEST_F(Projection, TheFrustumHoldsWhatIsAhead) {
    const auto inFront = [](const cplane_t& plane, Vec3 point) { return glm::dot(plane.normal, point) >= plane.dist; };
    const frustum_t& frustum = tr.viewParms.frustum;
    // Stops before the far plane, which R_SetupFrustum has not been asked to provide here.
    for (int i = 0; i < FRUSTUM_FAR; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(inFront(frustum[i], EYE + Vec3(100, 0, 0)));
        EXPECT_EQ(frustum[i].type, PLANE_NON_AXIAL);
        const Vec3 n = frustum[i].normal;
        // One bit for each negative component, x lowest: a normal with only y below zero gives 2.
        EXPECT_EQ(frustum[i].signbits, (n.x < 0) | (n.y < 0) << 1 | (n.z < 0) << 2);
    }
    EXPECT_FALSE(inFront(frustum[FRUSTUM_NEAR], EYE + Vec3(2, 0, 0)));

    // Half of the horizontal field is 45 degrees, and half of the vertical one a little under 37.
    const auto inSides = [&](Vec3 point) {
        // The side planes come before FRUSTUM_NEAR in the array, so this leaves the near plane
        // out.
        return std::ranges::all_of(std::span(frustum).first(FRUSTUM_NEAR),
                                   [&](const cplane_t& plane) { return inFront(plane, EYE + point); });
    };
    EXPECT_TRUE(inSides(Vec3(100, 99, 0)));
    EXPECT_TRUE(inSides(Vec3(100, -99, 0)));
    EXPECT_FALSE(inSides(Vec3(100, 101, 0)));
    EXPECT_FALSE(inSides(Vec3(100, -101, 0)));
    // At 100 ahead the upper and lower edges are at 100 * 0.75 = 75.
    EXPECT_TRUE(inSides(Vec3(100, 0, 74)));
    EXPECT_FALSE(inSides(Vec3(100, 0, -76)));
}

TEST_F(Projection, APortalViewTakesItsPlanesFromEyeSpace) {
    // In GL eye space the view looks along -z, with x to the right and y up.
    tr.viewParms.portalLevel = 1;
    for (int i = 0; i < FRUSTUM_FAR; i++)
        tr.viewParms.portalFrustum[i] = cplane_t::Make(Vec3(0, 0, -1), 10);
    tr.viewParms.portalFrustum[FRUSTUM_LEFT] = cplane_t::Make(Vec3(1, 0, 0), -5);
    // The portal's plane holds the constant term of its equation: here the points at least 10 ahead.
    tr.viewParms.portalFrustum[FRUSTUM_NEAR] = cplane_t::Make(Vec3(0, 0, -1), -10);
    // The constructor already ran this for an ordinary view; it has to run again to pick up the
    // portal's planes.
    R_SetupFrustum();

    const auto distance = [&](int plane, Vec3 offset) { return tr.viewParms.frustum[plane].Distance(EYE + offset); };
    EXPECT_NEAR(distance(FRUSTUM_NEAR, Vec3(20, 0, 0)), 10, 1e-3f);
    EXPECT_NEAR(distance(FRUSTUM_NEAR, Vec3(5, 7, 9)), -5, 1e-3f);
    EXPECT_NEAR(distance(FRUSTUM_LEFT, Vec3(0, 0, 0)), 5, 1e-3f) << "x of GL is to the right, -y of the world";
    // A world y of 8 is a GL x of -8, and -8 + 5 = -3.
    EXPECT_NEAR(distance(FRUSTUM_LEFT, Vec3(0, 8, 0)), -3, 1e-3f);
}

TEST_F(Projection, TheLastShadowSplitEndsAtTheWeightedFarDistance) {
    R_SetupProjection(false);
    // Marks the entries, so that one left untouched can be told from one that was written.
    tr.viewParms.parallelSplits.fill(-1);
    R_SetupSplitFrustums();

    const int splits = r_parallelShadowSplits.Get();
    const float weight = r_parallelShadowSplitWeight.Get();
    const float zFar = tr.viewParms.zFar;
    // Both the logarithmic and the even spacing end at zFar; the first is stretched by 1.005. With
    // a weight of 1 and zFar at 866 that is about 870.
    const float distance = 1.005f * weight * zFar + (1 - weight) * zFar;
    const cplane_t& far = tr.viewParms.parallelFrustums[splits][FRUSTUM_FAR];
    // The normal points back at the eye, so the plane's position along x is its negated distance.
    EXPECT_NEAR(-far.dist, EYE.x + distance, 0.01f);
    EXPECT_EQ(far.normal, Vec3(-1, 0, 0));
    EXPECT_EQ(tr.viewParms.parallelFrustums[0][FRUSTUM_NEAR].dist, tr.viewParms.frustum[FRUSTUM_NEAR].dist);
    for (int i = 0; i < splits; i++)
        EXPECT_GT(tr.viewParms.parallelSplits[i], 0) << i;
    EXPECT_EQ(tr.viewParms.parallelSplits[splits], -1) << "the last split ends at the far plane, not in the list";
}

} // namespace

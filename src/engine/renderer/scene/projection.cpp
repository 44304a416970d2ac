/*
 * Builds the matrices and planes of tr.viewParms from its eye and fields of view and, for a portal
 * view, from the planes and zNear already stored in it. The world matrix comes first because the
 * portal planes and the unprojection read it. The split slices come last, since they copy the
 * frustum and divide the depth between zNear and zFar.
 */
#include "engine/renderer/scene/projection.h"

#include <algorithm>

#include <glm/ext/matrix_transform.hpp>

#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/scene/tr.h"

namespace {

/// Forward, left and up become GL's -z, -x and y.
const Mat4 AXES_TO_GL(Mat3(Vec3(0, 0, -1), Vec3(-1, 0, 0), Vec3(0, 1, 0)));

float HalfAngle(float fieldOfView) {
    return glm::radians(fieldOfView) / 2;
}

float FarDistance(const viewParms_t& view) {
    constexpr float WITHOUT_WORLD = 2048;
    if (tr.refdef.rdflags & REFDEF_NOWORLD)
        return WITHOUT_WORLD;

    const Vec3 eye = view.orientation.origin;
    // The distance to the farthest corner of the visible bounds, found axis by axis: an eye at x =
    // 0 in bounds from -100 to 50 takes 100 for x.
    return glm::length(glm::max(glm::abs(view.visBounds.mins - eye), glm::abs(view.visBounds.maxs - eye)));
}

/// The plane with that normal through the point `distance` ahead of the eye.
cplane_t PlaneAhead(const orientationr_t& eye, Vec3 normal, float distance) {
    return cplane_t::Make(normal, glm::dot(normal, eye.origin + eye.axis[0] * distance));
}

void SetUpMainFrustum(viewParms_t& view) {
    const orientationr_t& eye = view.orientation;
    const auto side = [&](float fieldOfView, Vec3 inwards) {
        const float angle = HalfAngle(fieldOfView);
        // Distance 0 puts the plane through the eye. The normal leans forward by half the field of
        // view: at 90 degrees it is 45 degrees from both `inwards` and the forward axis.
        return PlaneAhead(eye, eye.axis[0] * std::sin(angle) + inwards * std::cos(angle), 0);
    };
    view.frustum[FRUSTUM_LEFT] = side(view.fovX, eye.axis[1]);
    view.frustum[FRUSTUM_RIGHT] = side(view.fovX, -eye.axis[1]);
    view.frustum[FRUSTUM_BOTTOM] = side(view.fovY, eye.axis[2]);
    view.frustum[FRUSTUM_TOP] = side(view.fovY, -eye.axis[2]);
    view.frustum[FRUSTUM_NEAR] = PlaneAhead(eye, eye.axis[0], r_znear.Get());
}

// Takes the planes from the view's eye space to the world. A point p of the world is R * p + t in
// eye space, so dot(n, R * p + t) = d becomes a plane with the normal transpose(R) * n and the
// distance d - dot(n, t).
void SetUpPortalFrustum(viewParms_t& view) {
    const Mat3 toWorld = glm::transpose(Mat3(view.world.viewMatrix));
    const Vec3 translation = toWorld * Vec3(view.world.viewMatrix[3]);
    for (int i = 0; i < FRUSTUM_FAR; i++) {
        const cplane_t& plane = view.portalFrustum[i];
        // The portal's own plane keeps the constant term of its equation, for the oblique clip, in place of a distance.
        const float dist = i == FRUSTUM_NEAR ? -plane.dist : plane.dist;
        const Vec3 normal = toWorld * plane.normal;
        view.frustum[i] = cplane_t::Make(normal, dist * glm::dot(normal, normal) - glm::dot(normal, translation));
    }
}

} // namespace

void R_SetupWorldOrientation() {
    const orientationr_t& eye = tr.viewParms.orientation;
    orientationr_t& world = tr.viewParms.world = {};
    world.axis = Axis(1);
    world.viewOrigin = eye.origin;
    world.transformMatrix = Mat4(1);
    // The translation is applied first, then the turn into forward, left and up; viewMatrix adds
    // the change to GL's axes.
    world.viewMatrix2 = glm::translate(Mat4(glm::transpose(eye.axis)), -eye.origin);
    world.viewMatrix = world.modelViewMatrix = AXES_TO_GL * world.viewMatrix2;
}

void R_SetupProjection(bool infinite) {
    viewParms_t& view = tr.viewParms;
    // A portal view keeps the zNear that was worked out from its scissor corners.
    if (view.portalLevel == 0)
        view.zNear = r_znear.Get();
    view.zFar = infinite && r_zfar.Get() == 0 ? 0 : std::max(FarDistance(view), r_zfar.Get());

    Mat4& m = view.projectionMatrix = Mat4(0);
    m[0][0] = 1 / std::tan(HalfAngle(view.fovX));
    m[1][1] = 1 / std::tan(HalfAngle(view.fovY));
    m[2][3] = -1;
    if (view.zFar > 0 && !infinite) {
        // Depth runs from 0 at zNear to 1 at zFar. With 1 and 5 both terms are -1.25: z = -1 gives
        // 0 / 1, and z = -5 gives 5 / 5.
        m[2][2] = view.zFar / (view.zNear - view.zFar);
        m[3][2] = view.zNear * m[2][2];
    } else {
        // The limit for an endless zFar, with depth from -1 at zNear towards 1.
        m[2][2] = -1;
        m[3][2] = -2 * view.zNear;
    }
    if (view.portalLevel == 0)
        view.projectionMatrixNonPortal = m;
}

void R_SetupFrustum() {
    if (tr.viewParms.portalLevel == 0)
        SetUpMainFrustum(tr.viewParms);
    else
        SetUpPortalFrustum(tr.viewParms);
}

void R_SetupUnprojection() {
    viewParms_t& view = tr.viewParms;
    const Mat4 clipToWorld = MatrixInverse(view.projectionMatrix * view.world.viewMatrix);
    const Vec3 windowSize(glConfig.windowWidth, glConfig.windowHeight, 1);
    // Takes a window position and a depth from 0 to 1 straight to the world, before the division
    // by w. In a window 1920 wide, x = 960 becomes 0 in clip space.
    view.unprojectionMatrix = glm::scale(glm::translate(clipToWorld, Vec3(-1)), 2.0f / windowSize);
}

void R_SetupSplitFrustums() {
    // Neighbouring slices overlap a little, so that no seam shows between them.
    constexpr float FAR_OVERLAP = 1.005f;
    constexpr float NEAR_OVERLAP = 0.995f;

    viewParms_t& view = tr.viewParms;
    const Vec3 forward = view.orientation.axis[0];
    const int slices = std::clamp(r_parallelShadowSplits.Get() + 1, 1, MAX_SHADOWMAPS);
    const float weight = r_parallelShadowSplitWeight.Get();

    cplane_t nearPlane = view.frustum[FRUSTUM_NEAR];
    for (int i = 0; i < slices; i++) {
        const float fraction = static_cast<float>(i + 1) / slices;
        // With zNear 4, zFar 1024 and four slices, the first ends at 16 by this rule and at 259 by
        // the uniform one; the weight blends the two. Both need zNear and zFar to be set and above
        // 0.
        const float logarithmic = view.zNear * std::pow(view.zFar / view.zNear, fraction);
        const float uniform = view.zNear + fraction * (view.zFar - view.zNear);
        const float distance = FAR_OVERLAP * weight * logarithmic + (1 - weight) * uniform;
        // The end of the last slice is not stored, so there is one split fewer than slices.
        if (i + 1 < slices)
            view.parallelSplits[i] = distance;

        frustum_t& slice = view.parallelFrustums[i] = view.frustum;
        slice[FRUSTUM_NEAR] = nearPlane;
        // The normal points back at the eye, so that the inside of the slice is in front of both
        // its near and far planes.
        slice[FRUSTUM_FAR] = PlaneAhead(view.orientation, -forward, distance);
        nearPlane = PlaneAhead(view.orientation, forward, NEAR_OVERLAP * distance);
    }
}

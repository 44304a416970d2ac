/*
 * Prepares the framebuffer and matrices with which a light's shadow map is filled, and offers the
 * frustum and bounds helpers this needs. The entry point resets GL state, then branches by light
 * type: an omni light gets a cube face, a projected light keeps the matrices it came with, and the
 * sun gets a view and an orthographic projection fitted to a split or to the whole light. For a
 * split, the projection is first fitted to the frustum's corners and then cropped by the boxes of
 * the surfaces that cast or receive there. Omni and sun lights have their view and projection
 * written into the light itself, so setting up another side overwrites them.
 */
#include "engine/renderer/backend/shadow_maps.h"

#include <cmath>

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/render_targets.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/engine_constants.h"
#include "engine/renderer/image/binding.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/world/surfaces.h"

namespace {

// Turns the engine's axes into GL's: x, forward, becomes -z; y, left, becomes -x; z, up, becomes
// y.
const Mat4 AXES_TO_GL(Mat3(Vec3(0, 0, -1), Vec3(-1, 0, 0), Vec3(0, 1, 0)));

// A negative fov gives a negative scale on both x and y, which turns the picture by 180 degrees
// and keeps the winding of its triangles.
struct CubeSide {
    Vec3 angles;
    float fov;
};

constexpr std::array<CubeSide, 6> CUBE_SIDES = {{
    {{0, 0, 90}, 90},
    {{0, 180, 90}, -90},
    {{0, 90, 0}, 90},
    {{0, -90, 0}, -90},
    {{-90, 90, 0}, 90},
    {{90, 90, 0}, -90},
}};

// Start value for empty boxes; coordinates have to stay within it for Grow to work.
constexpr float UNBOUNDED = 99999;

// A null image passes texture name 0, which in GL detaches what was attached.
void AttachColor(GLenum target, const image_t* image) {
    R_AttachFBOTexture2D(target, image ? image->glTextureName : 0, 0);
}

void ClearTarget(FBO_t* target) {
    GL_Viewport(0, 0, target->width, target->height);
    // glClear obeys the scissor, so it must cover the whole target or old depths would survive at
    // the edges. The clear colour is not set here: the one GL holds at the time is used.
    GL_Scissor(0, 0, target->width, target->height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SetUpCubeSide(trRefLight_t& light, int side, bool shadowClip) {
    GLimp_LogComment("----- Rendering shadowCube side: %i -----\n", side);
    const int lod = light.shadowLOD;
    FBO_t* target = trTargets.shadowMapFBO[lod];
    R_BindFBO(target);
    const image_t* image = shadowClip ? trImages.shadowClipCubeFBOImage[lod] : trImages.shadowCubeFBOImage[lod];
    AttachColor(GL_TEXTURE_CUBE_MAP_POSITIVE_X + side, image);
    ClearTarget(target);

    const CubeSide& cube = side >= 0 && side < 6 ? CUBE_SIDES[side] : CubeSide{{0, 0, 0}, 90};
    const Axis axis = AnglesToAxis(cube.angles);
    // Read from the right: move the light to the origin, undo the face's rotation (the transpose
    // of a rotation is its inverse), then change to GL's axes.
    light.viewMatrix = AXES_TO_GL * glm::translate(Mat4(glm::transpose(axis)), -light.worldOrigin);

    const float far = light.sphereRadius;
    const float scale = 1 / std::tan(glm::radians(cube.fov) / 2);
    // A perspective with the near plane at distance 1 and depth from 0 to 1, so the radius must be
    // larger than 1. With a radius of 300 both terms are about -1.00334: a point at distance 1
    // gets depth 0, and one at 300 gets 1.00334 * 299 / 300 = 1.
    Mat4& m = light.projectionMatrix = Mat4(0);
    m[0][0] = m[1][1] = scale;
    m[2][2] = m[3][2] = far / (1 - far);
    m[2][3] = -1;
}

void SetUpProjected(const trRefLight_t& light, bool shadowClip) {
    GLimp_LogComment("--- Rendering projective shadowMap ---\n");
    const int lod = light.shadowLOD;
    FBO_t* target = trTargets.shadowMapFBO[lod];
    R_BindFBO(target);
    AttachColor(GL_TEXTURE_2D, shadowClip ? trImages.shadowClipMapFBOImage[lod] : trImages.shadowMapFBOImage[lod]);
    ClearTarget(target);
}

// Maps x and y of the box to -1..1. Z is turned round, as the view looks along -z: for a box from
// -100 to -20, the near end at -20 gets depth 0 and the far end at -100 gets 1. The box must have
// an extent on each axis, since each is divided by.
Mat4 Orthographic(const Bounds& box) {
    Mat4 m(1);
    m[0][0] = 2 / (box.maxs.x - box.mins.x);
    m[3][0] = (box.maxs.x + box.mins.x) / (box.mins.x - box.maxs.x);
    m[1][1] = 2 / (box.maxs.y - box.mins.y);
    m[3][1] = (box.maxs.y + box.mins.y) / (box.mins.y - box.maxs.y);
    m[2][2] = 1 / (box.mins.z - box.maxs.z);
    m[3][2] = -box.maxs.z / (box.mins.z - box.maxs.z);
    return m;
}

// A box turned inside out, so that the first point given to Grow becomes both its corners.
Bounds Cleared() {
    return {Vec3(UNBOUNDED), Vec3(-UNBOUNDED)};
}

void Grow(Bounds& box, Vec3 point) {
    box.mins = glm::min(box.mins, point);
    box.maxs = glm::max(box.maxs, point);
}

// The division by w matters for perspective matrices; for an orthographic one w is 1.
Vec3 Project(const Mat4& matrix, Vec3 point) {
    const Vec4 clip = matrix * Vec4(point, 1);
    return Vec3(clip) / clip.w;
}

/// Looks along the sun from the view's origin.
Mat4 SunView(Vec3 toSun) {
    // Used when the sun stands straight above or below, where the yaw has no meaning and stays 0.
    float yaw = 0, pitch = toSun.z > 0 ? 90 : 270;
    if (toSun.x != 0 || toSun.y != 0) {
        yaw = glm::degrees(std::atan2(toSun.y, toSun.x));
        pitch = glm::degrees(std::atan2(toSun.z, std::hypot(toSun.x, toSun.y)));
    }
    if (yaw < 0)
        yaw += 360;
    if (pitch < 0)
        pitch += 360;
    const float y = glm::radians(yaw), p = glm::radians(pitch);
    // The direction's derivative by pitch, hence always at right angles to it. With the sun
    // overhead (pitch 90, yaw 0) it is about (-1, 0, 0), where a fixed up vector along z would be
    // parallel to the view.
    const Vec3 up(-std::sin(p) * std::cos(y), -std::sin(p) * std::sin(y), std::cos(p));
    return MatrixLookAtRH(backEnd.viewParms.orientation.origin, toSun, up);
}

void LogBounds(const char* what, const Bounds& box) {
    GLimp_LogComment("%s light space clip bounds (%5.3f, %5.3f, %5.3f) (%5.3f, %5.3f, %5.3f)\n", what, box.mins.x,
                     box.mins.y, box.mins.z, box.maxs.x, box.maxs.y, box.maxs.z);
}

/// The crop of a split that keeps the map's texels on what casts and receives there.
Mat4 SplitProjection(const trRefLight_t& light, int split) {
    const frustum_t& frustum = backEnd.viewParms.parallelFrustums[split];
    const std::array<Vec3, 8> corners = FrustumCorners(frustum);
    Bounds inLight = Cleared();
    for (Vec3 corner : corners)
        Grow(inLight, TransformPoint(light.viewMatrix, corner));
    // The first fit, round the split's corners alone. The bounds below are measured in its clip
    // space.
    const Mat4 projection = Orthographic(inLight);
    const Mat4 viewProjection = projection * light.viewMatrix;

    // The index of the light's first entry in the view's array, which lets the walk know where
    // that array ends.
    const int firstIndex = static_cast<int>(light.firstInteraction - backEnd.viewParms.interactions.data());
    Bounds casters = Cleared(), receivers = Cleared(), splitBounds = Cleared();
    const int numCasters = MergeInteractionBounds(viewProjection, light.firstInteraction, firstIndex, casters, true);
    MergeInteractionBounds(viewProjection, light.firstInteraction, firstIndex, receivers, false);
    for (Vec3 corner : corners)
        Grow(splitBounds, Project(viewProjection, corner));

    const viewParms_t& view = backEnd.viewParms;
    GLimp_LogComment("split frustum %i: near = %5.3f, far = %5.3f\n", split,
                     split > 0 ? view.parallelSplits[split - 1] : view.zNear, view.parallelSplits[split]);
    for (const char* which : {"pyramid nearCorners\n", "pyramid farCorners\n"}) {
        GLimp_LogComment(which);
        // The ninth letter tells the two headings apart. Corners 4 to 7 are the far ones, as bit 2
        // selects the far plane.
        const int far = which[8] == 'f' ? 4 : 0;
        for (int i = far; i < far + 4; i++)
            GLimp_LogComment("(%5.3f, %5.3f, %5.3f)\n", corners[i].x, corners[i].y, corners[i].z);
    }
    GLimp_LogComment("shadow casters = %i\n", numCasters);
    LogBounds("split frustum", splitBounds);
    LogBounds("shadow caster", casters);
    LogBounds("light receiver", receivers);

    // Without casters the crop is the split's own box, and the matrix below then changes next to
    // nothing.
    Bounds crop = splitBounds;
    if (numCasters > 0) {
        // Sideways the map needs just the overlap of split, receivers and casters. Towards the sun
        // it reaches out to the nearest caster, even one in front of the split, because its shadow
        // still falls into it.
        crop.mins = Vec3(glm::max(glm::max(Vec2(splitBounds.mins), Vec2(receivers.mins)), Vec2(casters.mins)),
                         std::min(splitBounds.mins.z, casters.mins.z));
        crop.maxs = Vec3(glm::min(glm::min(Vec2(splitBounds.maxs), Vec2(receivers.maxs)), Vec2(casters.maxs)),
                         std::min(splitBounds.maxs.z, receivers.maxs.z));
    }
    // Stretches the crop back over the whole clip space. A crop in x from 0 to 0.5 gets scale 4
    // and offset -1, so 0 goes to -1 and 0.5 to 1. In z, -0.6 to 1 gets scale 0.625 and offset
    // 0.375, which gives 0 to 1.
    const Vec3 scale(2 / (crop.maxs.x - crop.mins.x), 2 / (crop.maxs.y - crop.mins.y), 1 / (crop.maxs.z - crop.mins.z));
    Mat4 cropMatrix(1);
    cropMatrix[0][0] = scale.x;
    cropMatrix[1][1] = scale.y;
    cropMatrix[2][2] = scale.z;
    cropMatrix[3] = Vec4(-(crop.mins.x + crop.maxs.x) / 2 * scale.x, -(crop.mins.y + crop.maxs.y) / 2 * scale.y,
                         -crop.mins.z * scale.z, 1);
    return cropMatrix * projection;
}

/// One map fitted to the whole light.
Mat4 WorldBoundsProjection(const trRefLight_t& light) {
    Bounds inLight = Cleared();
    // The three bits of i choose the maximum or minimum on x, y and z, which visits the eight
    // corners.
    for (int i = 0; i < 8; i++) {
        const Vec3 corner(i & 1 ? light.worldBounds.maxs.x : light.worldBounds.mins.x,
                          i & 2 ? light.worldBounds.maxs.y : light.worldBounds.mins.y,
                          i & 4 ? light.worldBounds.maxs.z : light.worldBounds.mins.z);
        Grow(inLight, TransformPoint(light.viewMatrix, corner));
    }
    return Orthographic(inLight);
}

void SetUpDirectional(trRefLight_t& light, int split, bool shadowClip) {
    GLimp_LogComment("--- Rendering directional shadowMap ---\n");
    FBO_t* target = trTargets.sunShadowMapFBO[split];
    R_BindFBO(target);
    // With the exponential post-process the map is one float channel, which no framebuffer takes as depth: it is
    // attached as colour like the others, and the fill writes the window depth into it.
    AttachColor(GL_TEXTURE_2D,
                shadowClip ? trImages.sunShadowClipMapFBOImage[split] : trImages.sunShadowMapFBOImage[split]);
    if (r_checkGLErrors.Get() > 0)
        R_CheckFBO(target);
    ClearTarget(target);

    Vec3 toSun = -trMaterials.sunDirection;
    // A zero sun direction is left as it is instead of being divided by 0.
    if (const float length = glm::length(toSun); length > 0)
        toSun /= length;
    // The view must be stored first, since both ways of fitting the projection read it from the
    // light.
    light.viewMatrix = SunView(toSun);
    light.projectionMatrix =
        r_parallelShadowSplits.Get() != 0 ? SplitProjection(light, split) : WorldBoundsProjection(light);
}

/// Whether every point of the box lies on the outer side of the plane.
bool Outside(const cplane_t& plane, const Bounds& box) {
    // The corner furthest along the normal. If even that one does not pass the plane, no other
    // can: with normal (1, 0, 0) and dist 5, a box ending at x = 4 is outside. One that merely
    // touches the plane counts as outside too.
    const Vec3 farthest = glm::mix(box.mins, box.maxs, glm::greaterThan(plane.normal, Vec3(0)));
    return glm::dot(plane.normal, farthest) <= plane.dist;
}

} // namespace

std::array<Vec3, 8> FrustumCorners(const frustum_t& frustum) {
    const auto plane = [&](int index) { return plane_t{frustum[index].normal, frustum[index].dist}; };
    std::array<Vec3, 8> corners;
    for (int i = 0; i < 8; i++) {
        // Corner 5, for instance, has bits 0 and 2 set and is where the right, bottom and far
        // planes meet.
        corners[i] = PlanesGetIntersectionPoint(plane(i & 1 ? FRUSTUM_RIGHT : FRUSTUM_LEFT),
                                                plane(i & 2 ? FRUSTUM_TOP : FRUSTUM_BOTTOM),
                                                plane(i & 4 ? FRUSTUM_FAR : FRUSTUM_NEAR));
    }
    return corners;
}

Mat4 ShadowBias() {
    // Halves and then shifts by a half: -1 goes to 0 and 1 to 1. The last column is replaced whole
    // so that w stays as it was.
    Mat4 bias(0.5f);
    bias[3] = Vec4(0.5f, 0.5f, 0.5f, 1);
    return bias;
}

Vec4 RB_ShadowClearColor() {
    constexpr int EVSM_MODE = 6;
    if (glConfig2.shadowingMode != EVSM_MODE || r_evsmPostProcess.Get())
        return Vec4(1);
    // The exponential variance mode stores the moments of the depth warped from [0, 1] to [-1, 1]: those of 1.
    const float positive = std::exp(EVSM_EXPONENTS.x), negative = -std::exp(-EVSM_EXPONENTS.y);
    return {positive, positive * positive, negative, negative * negative};
}

void RB_SetupLightForShadowing(trRefLight_t& light, int side, bool shadowClip) {
    GLimp_LogComment("--- GL_BindNullProgram ---\n");
    GL_BindNullProgram();
    // Depth writes must be on before the branches below clear the target, because glClear leaves
    // the depth buffer alone while they are masked.
    GL_State(STATE_DEPTHMASK_TRUE);
    GL_SelectTexture(0);
    GL_Bind(trImages.whiteImage);

    // Kept apart from the light's own matrix: a projected light loads a flipped copy, and the one
    // stored in the light stays unflipped.
    Mat4 projection;
    switch (light.rlType) {
    case refLightType_t::OMNI:
        SetUpCubeSide(light, side, shadowClip);
        projection = light.projectionMatrix;
        break;
    case refLightType_t::PROJECTED:
        SetUpProjected(light, shadowClip);
        // Its depth falls with distance; turned over, the nearest caster passes the depth test as elsewhere.
        projection = glm::scale(Mat4(1), Vec3(1, 1, -1)) * light.projectionMatrix;
        break;
    case refLightType_t::DIRECTIONAL:
        SetUpDirectional(light, side, shadowClip);
        projection = light.projectionMatrix;
        break;
    }
    GL_LoadProjectionMatrix(projection);
    GLimp_LogComment("----- First Shadow Interaction: %i -----\n",
                     static_cast<int>(light.firstInteraction - backEnd.viewParms.interactions.data()));
}

int MergeInteractionBounds(const Mat4& viewProjection, const interaction_t* first, int firstIndex, Bounds& bounds,
                           bool casters) {
    // Drops whatever the caller passed in. If no surface is taken, the box stays inside out, so a
    // caller has to check the count before using the casters' bounds.
    bounds = Cleared();
    const frustum_t frustum = R_SetupFrustum2(viewProjection);
    const int end = static_cast<int>(backEnd.viewParms.interactions.size());
    const int wanted = casters ? INTERACTION_SHADOW : INTERACTION_LIGHT;
    int count = 0;
    // Follows the light's list, and also stops once the count of steps would pass the end of the
    // view's array.
    for (int index = firstIndex; first && index < end; first = first->next, index++) {
        if (!(first->type & wanted) || !first->surface || !HasBounds(*first->surface))
            continue;
        // HasBounds has just confirmed that the surface has this layout.
        const Bounds& box = static_cast<const srfBounded_t*>(first->surface)->bounds;
        bool outside = false;
        // Casters are not tested against the near plane: one between the sun and the split lies in
        // front of it and still throws its shadow in.
        for (int plane = 0; plane < FRUSTUM_PLANES && !outside; plane++)
            outside = !(casters && plane == FRUSTUM_NEAR) && Outside(frustum[plane], box);
        if (outside)
            continue;
        count++;
        for (int i = 0; i < 8; i++) {
            const Vec3 corner(i & 1 ? box.maxs.x : box.mins.x, i & 2 ? box.maxs.y : box.mins.y,
                              i & 4 ? box.maxs.z : box.mins.z);
            // The whole box is taken, not its part inside the frustum, so the result may reach
            // beyond clip space; SplitProjection cuts it back.
            Grow(bounds, Project(viewProjection, corner));
        }
    }
    return casters ? count : 0;
}

/*
 * Works out what a light needs for the current view: its matrices, bounding planes, boxes, scissor
 * rectangle, shadow map level and attenuation material. R_SetupLightForView runs the steps in an
 * order they depend on, from placement to projection to bounds to planes to scissor, and gives
 * false as soon as the light is found to have no use in the view. The functions write to the light
 * itself, and tr.orientation is left as the light's frame. The scissor grows edge by edge through
 * R_AddEdgeToLightScissor, which measures against the frustum of tr.viewParms.
 */
#include "engine/renderer/scene/light_setup.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "common/errors.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/scene/orientation.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/surfaces.h"

namespace {

constexpr float UNSET_SCISSOR = 1e8f;

/// The plane triples that meet at the corners of a projected light's volume: the far ones, then the near ones.
constexpr std::array<std::array<int, 3>, 8> CORNER_PLANES = {
    {{0, 3, 5}, {1, 3, 5}, {1, 2, 5}, {0, 2, 5}, {0, 3, 4}, {1, 3, 4}, {1, 2, 4}, {0, 2, 4}}};
/// Where the side planes meet when the light starts at its origin.
constexpr std::array<int, 3> APEX_PLANES = {0, 1, 3};

bool StartsAtOrigin(const trRefLight_t& light) {
    return light.start == Vec3(0);
}

Mat4 Affine(const Mat3& linear, Vec3 translation) {
    Mat4 matrix(linear);
    // Matrices are stored by column, so the translation is the fourth column.
    matrix[3] = Vec4(translation, 1);
    return matrix;
}

plane_t Normalized(const plane_t& plane) {
    const float length = glm::length(plane.normal);
    // The distance shrinks with the normal: (0, 0, 2) at 6 becomes (0, 0, 1) at 3. A zero normal,
    // as a projected light without falloff length has, is passed through to avoid dividing by 0.
    return length == 0 ? plane : plane_t{plane.normal / length, plane.dist / length};
}

/// Turns a negative light into a projected one that covers the box of its tied entities. False for an empty range.
bool AimAtTiedEntities(trRefLight_t& light) {
    // The range may run past the scene's list: with 30 entities a last index of 40 becomes 29, and
    // a range starting at 35 is then empty.
    const int last = std::min(light.lastTiedEntity, static_cast<int>(std::ssize(tr.refdef.entities)) - 1);
    if (light.firstTiedEntity > last)
        return false;

    Bounds box = CLEARED_BOUNDS;
    // Reads the world boxes that the entity pass has stored, which therefore has to run before the
    // lights are set up.
    for (const trRefEntity_t& entity :
         tr.refdef.entities.subspan(light.firstTiedEntity, last - light.firstTiedEntity + 1))
        box.Add(entity.worldBounds);
    const Vec3 center = box.Center();
    // Half the diagonal of the box, so a sphere of this radius around the center holds all of it.
    const float reach = glm::length(box.maxs - center);

    const Vec3 direction = Normalize(center - light.origin);
    const Vec3 side = PerpendicularVector(direction);
    // The new type also keeps R_SetupLightForView from aiming this light again, since it asks for
    // an omni one.
    light.rlType = refLightType_t::PROJECTED;
    // Right and up run from the target to the edge of the image, so they are half its size: a
    // reach of 50 gives an image 200 wide at the target.
    light.right = 2 * reach * side;
    light.up = 2 * reach * glm::cross(direction, side);
    light.start = light.end = Vec3(0);
    light.target = direction * light.radius;
    return true;
}

/// The light's frame becomes the current orientation, as an entity's would.
void SetupOrientation(const trRefLight_t& light) {
    orientationr_t& frame = tr.orientation = {};
    frame.origin = light.origin;
    frame.axis = Mat3(light.transformMatrix);
    frame.transformMatrix = light.transformMatrix;
    frame.viewMatrix = light.viewMatrix;
    frame.modelViewMatrix = tr.viewParms.world.viewMatrix * light.transformMatrix;
    // Brings the eye into light space. With no rotation, a light at (100, 0, 0) and an eye at the
    // world's origin give (-100, 0, 0).
    frame.viewOrigin = glm::transpose(frame.axis) * (tr.viewParms.orientation.origin - light.origin);
}

void SetupView(trRefLight_t& light) {
    const Mat3 rotation = glm::mat3_cast(light.rotation);
    light.transformMatrix = Affine(rotation, light.origin);
    // The transpose is the inverse only for a pure rotation, so the light's quaternion has to be
    // of unit length.
    const Mat3 inverse = glm::transpose(rotation);
    light.viewMatrix = Affine(inverse, -(inverse * light.origin));

    switch (light.rlType) {
    case refLightType_t::OMNI:
    case refLightType_t::PROJECTED: light.worldOrigin = TransformPoint(light.transformMatrix, light.center); break;
    case refLightType_t::DIRECTIONAL:
        if (light.center == Vec3(0)) {
            // With no center given, the light's own z axis is the direction.
            light.direction = Normalize(rotation[2]);
            light.worldOrigin = light.origin;
        } else {
            light.direction = Normalize(TransformPoint(light.transformMatrix, light.center) - light.origin);
            // Puts the origin far out along the direction. An unrotated light at (0, 0, 0) with
            // center (0, 0, 1) gets the world origin (0, 0, 10000).
            light.worldOrigin = light.origin + 10000.0f * light.direction;
        }
        break;
    default: Sys::Drop("R_SetupLightView: Bad rlType");
    }
}

/// The planes of a projected light in light space, and the matrix that maps its volume into the clip cube. False
/// when the vectors span no volume.
bool SetupProjectedFrustum(trRefLight_t& light) {
    const float rightLength = glm::length(light.right), upLength = glm::length(light.up);
    // Checked before the divisions by these lengths below.
    if (rightLength == 0 || upLength == 0)
        return false;
    const Vec3 right = light.right / rightLength, up = light.up / upLength;
    Vec3 normal = Normalize(glm::cross(up, right));
    float depth = glm::dot(normal, light.target);
    // The cross product may point away from the target, depending on the handedness of up and
    // right. Flipping it makes depth the positive distance from the light to the plane of the
    // target.
    if (depth < 0) {
        depth = -depth;
        normal = -normal;
    }
    // The target lies in the plane of right and up, so there is no pyramid, and depth is a divisor
    // below.
    if (depth == 0)
        return false;

    // The target projects to the centre of the light's image.
    const Vec3 a = right * (depth / 2) / rightLength;
    const Vec3 b = up * (-depth / 2) / upLength;
    // Dotted with a point and divided by the point's dot with the normal, a row gives an image
    // coordinate from 0 to 1. With target (100, 0, 0) and right (0, 50, 0), rowS is (0.5, 1, 0):
    // the target gives 50 / 100 = 0.5, and the edge point (100, 50, 0) gives 100 / 100 = 1.
    const Vec3 rowS = a + (0.5f - glm::dot(a, light.target) / depth) * normal;
    const Vec3 rowT = b + (0.5f - glm::dot(b, light.target) / depth) * normal;

    const Vec3 falloff = (light.end == Vec3(0) ? light.target : light.end) - light.start;
    light.falloffLength = glm::length(falloff);
    // Divided by the length twice in effect, so that f rises by 1 over the whole falloff: a vector
    // (100, 0, 0) gives (0.01, 0, 0).
    const Vec3 f = light.falloffLength == 0 ? Vec3(0) : Normalize(falloff) / light.falloffLength;

    // CORNER_PLANES and APEX_PLANES refer to this order: two opposite sides, the other two sides,
    // then the start and the end of the falloff.
    const std::array<plane_t, FRUSTUM_PLANES> planes = {{{rowS, 0},
                                                         {normal - rowS, 0},
                                                         {rowT, 0},
                                                         {normal - rowT, 0},
                                                         {f, -glm::dot(f, light.start)},
                                                         {-f, glm::dot(f, light.start) - 1}}};
    Mat4& m = light.projectionMatrix;
    for (int c = 0; c < 3; c++) {
        // Half the difference of two opposite planes, over a w that is half their sum, gives 1 -
        // 2s for an image coordinate s. The middle, 0.5, lands on 0, and the edges 0 and 1 land on
        // 1 and -1.
        m[c][0] = (planes[1].normal[c] - planes[0].normal[c]) / 2;
        m[c][1] = (planes[3].normal[c] - planes[2].normal[c]) / 2;
        m[c][2] = (planes[5].normal[c] - planes[4].normal[c]) / 2;
        m[c][3] = planes[1].normal[c] - m[c][0];
    }
    m[3][0] = (planes[0].dist - planes[1].dist) / 2;
    m[3][1] = (planes[2].dist - planes[3].dist) / 2;
    m[3][2] = (planes[4].dist - planes[5].dist) / 2;
    m[3][3] = -planes[1].dist - m[3][0];

    // Comes after the matrix, which needs the planes at their original scale: a shared w works
    // only while opposite sides add up to the same normal.
    std::ranges::transform(planes, light.localFrustum.begin(), Normalized);
    return true;
}

bool SetupProjection(trRefLight_t& light) {
    switch (light.rlType) {
    case refLightType_t::OMNI:
    case refLightType_t::DIRECTIONAL:
        light.projectionMatrix = Mat4(0);
        // Scales the box of the light to the clip cube: with radius 200, a point 100 units out
        // lands on 0.5.
        light.projectionMatrix[0][0] = light.projectionMatrix[1][1] = light.projectionMatrix[2][2] = 1 / light.radius;
        light.projectionMatrix[3][3] = 1;
        return true;
    case refLightType_t::PROJECTED: return SetupProjectedFrustum(light);
    default: Sys::Drop("R_SetupLightProjection: Bad rlType");
    }
}

Vec3 Corner(const std::span<const plane_t> planes, const std::array<int, 3>& triple) {
    return PlanesGetIntersectionPoint(planes[triple[0]], planes[triple[1]], planes[triple[2]]);
}

/// The far corners, then the apex or the near corners.
std::span<const std::array<int, 3>> CornerTriples(const trRefLight_t& light) {
    // When the light starts at its origin, the side planes run together in one apex, which callers
    // add through APEX_PLANES in place of four near corners.
    return std::span(CORNER_PLANES).first(StartsAtOrigin(light) ? 4 : 8);
}

void SetupLocalBounds(trRefLight_t& light) {
    if (light.rlType != refLightType_t::PROJECTED) {
        light.localBounds = {Vec3(-light.radius), Vec3(light.radius)};
        return;
    }
    light.localBounds = CLEARED_BOUNDS;
    // Uses the planes that SetupProjection has just stored, so a projected light has to go through
    // that first.
    for (const std::array<int, 3>& triple : CornerTriples(light))
        light.localBounds.Add(Corner(light.localFrustum, triple));
    if (StartsAtOrigin(light))
        light.localBounds.Add(Corner(light.localFrustum, APEX_PLANES));
}

/// False when the light's box lies wholly outside the view.
bool IsInView(const Bounds& worldBox) {
    const cullResult_t cull = R_CullBox(worldBox);
    switch (cull) {
    case CULL_IN: tr.pc.lightsInBox++; break;
    case CULL_CLIP: tr.pc.lightsClippedByBox++; break;
    case CULL_OUT: tr.pc.lightsCulledByBox++; break;
    }
    // A box that is only partly in view counts as seen.
    return cull != CULL_OUT;
}

void SetupWorldFrustum(trRefLight_t& light) {
    std::array<plane_t, FRUSTUM_PLANES> planes;
    if (light.rlType == refLightType_t::PROJECTED) {
        const Mat3 rotation(light.transformMatrix);
        for (int k = 0; k < FRUSTUM_PLANES; k++) {
            const Vec3 normal = rotation * light.localFrustum[k].normal;
            // Moving a plane by the light's origin adds the origin's length along the normal: a
            // plane through the light along x has distance 100 once the light stands at x = 100.
            // The square of the normal is 1 for a unit normal and changes nothing.
            planes[k] = {normal,
                         light.localFrustum[k].dist * glm::dot(normal, normal) + glm::dot(normal, light.origin)};
        }
    } else {
        for (int k = 0; k < 3; k++) {
            const Vec3 axis = Normalize(Vec3(light.transformMatrix[k]));
            // The planes face inward, two for each axis. For a light at x = 100 with radius 50
            // they are (-x, -150) and (x, 50), which together keep x from 50 to 150.
            planes[k] = {-axis, -glm::dot(axis, light.origin + axis * light.radius)};
            planes[k + 3] = {axis, glm::dot(axis, light.origin - axis * light.radius)};
        }
    }
    for (int k = 0; k < FRUSTUM_PLANES; k++) {
        const plane_t plane = Normalized(planes[k]);
        light.frustum[k] = cplane_t::Make(plane.normal, plane.dist);
    }
}

/// Cuts away the part of the edge behind the plane. False when nothing is left.
bool ClipEdge(const cplane_t& plane, Vec3& a, Vec3& b) {
    const float sa = plane.Distance(a), sb = plane.Distance(b);
    if (sa < 0 && sb < 0)
        return false;
    if (sa >= 0 && sb >= 0)
        return true;
    // Reached only when the ends lie on different sides, so the divisor, sa - sb, is not 0. With
    // sa = -2 and sb = 6 the crossing is a quarter of the way from a to b, where the distance is
    // -2 + 8 / 4 = 0.
    const Vec3 crossing = a + (a - b) * (-sa / glm::dot(plane.normal, a - b));
    (sa < 0 ? a : b) = crossing;
    return true;
}

void AddScissorPoint(screenRect_t& scissor, Vec3 point) {
    const viewParms_t& view = tr.viewParms;
    const Vec4 clip = R_TransformWorldToClip(point, view.world.viewMatrix, view.projectionMatrix).clip;
    // Maps -1 to 1 onto the viewport: with a left edge of 0 and a width of 640, a value of 0.5
    // gives 640 * 0.5 * 1.5 = 480.
    const float windowX = view.viewportX + view.viewportWidth * 0.5f * (clip.x / clip.w + 1);
    const float windowY = view.viewportY + view.viewportHeight * 0.5f * (clip.y / clip.w + 1);
    const int x = SaturateCast<int>(double{windowX} + 0.5);
    const int y = SaturateCast<int>(double{windowY} + 0.5);
    scissor.left = std::min(scissor.left, x);
    scissor.bottom = std::min(scissor.bottom, y);
    scissor.right = std::max(scissor.right, x);
    scissor.top = std::max(scissor.top, y);
}

void AddBoxEdges(trRefLight_t& light, const Bounds& box) {
    for (int corner = 0; corner < 8; corner++) {
        for (int axis = 0; axis < 3; axis++) {
            // The bits of a corner's number say which end of each axis it is on. Starting only
            // where the bit is clear takes each of the 12 edges once: corner 5 gives just the edge
            // to corner 7.
            if (!(corner >> axis & 1))
                R_AddEdgeToLightScissor(light, box.Corner(corner), box.Corner(corner | 1 << axis));
        }
    }
}

void AddProjectedEdges(trRefLight_t& light) {
    std::array<plane_t, FRUSTUM_PLANES> planes;
    std::ranges::transform(light.frustum, planes.begin(), [](const cplane_t& p) { return plane_t{p.normal, p.dist}; });
    std::array<Vec3, 8> corners;
    // Corners 0 to 3 go around the far end and 4 to 7 around the near end in the same order, so
    // corner i lies opposite 4 + i.
    for (int i = 0; i < 8; i++)
        corners[i] = Corner(planes, CORNER_PLANES[i]);

    // The remainder closes the ring, joining corner 3 to corner 0.
    for (int i = 0; i < 4; i++)
        R_AddEdgeToLightScissor(light, corners[i], corners[(i + 1) % 4]);
    if (StartsAtOrigin(light)) {
        const Vec3 apex = Corner(planes, APEX_PLANES);
        for (int i = 0; i < 4; i++)
            R_AddEdgeToLightScissor(light, apex, corners[i]);
        return;
    }
    for (int i = 0; i < 4; i++) {
        R_AddEdgeToLightScissor(light, corners[4 + i], corners[4 + (i + 1) % 4]);
        R_AddEdgeToLightScissor(light, corners[i], corners[4 + i]);
    }
}

void SetupScissor(trRefLight_t& light) {
    const viewParms_t& view = tr.viewParms;
    const screenRect_t viewport = {view.viewportX, view.viewportY, view.viewportX + view.viewportWidth,
                                   view.viewportY + view.viewportHeight};
    // A directional light has no edges; it may reach anything in sight.
    if (r_lightScissors.Get() == 0 || light.rlType == refLightType_t::DIRECTIONAL) {
        light.scissor = viewport;
        return;
    }

    constexpr int UNSET = static_cast<int>(UNSET_SCISSOR);
    // Starts inside out, so the first point added replaces all four sides.
    light.scissor = {UNSET, UNSET, -UNSET, -UNSET};
    if (light.rlType == refLightType_t::PROJECTED)
        AddProjectedEdges(light);
    else
        AddBoxEdges(light, light.worldBounds);

    screenRect_t& s = light.scissor;
    // Points outside the viewport are pulled to its border, so a left side of -50 becomes 0 in a
    // viewport that starts at 0.
    s.left = std::clamp(s.left, viewport.left, viewport.right);
    s.right = std::clamp(s.right, viewport.left, viewport.right);
    s.bottom = std::clamp(s.bottom, viewport.bottom, viewport.top);
    s.top = std::clamp(s.top, viewport.bottom, viewport.top);
}

/// 0 for the largest shadow map, 4 for the smallest, -1 for none; by the size of the light on the screen.
int8_t ShadowLod(const trRefLight_t& light) {
    if (light.noShadows)
        return -1;

    const orientationr_t& eye = tr.viewParms.orientation;
    // Measured along the view's forward axis. A light level with the eye or behind it skips the
    // size estimate and starts from level 0.
    const float distance = glm::dot(light.origin - eye.origin, eye.axis[0]);
    int64_t lod = 0;
    if (distance > 0) {
        const float radius = std::abs(light.sphereRadius);
        const Mat4& P = tr.viewParms.projectionMatrix;
        // The height on the screen of a point one radius above the view axis at this distance, as
        // clip y over w and at most 1. In a symmetric view with a scale term of 1, radius 100 at
        // distance 400 gives 0.25; with r_shadowLodScale at 1, that is (1 - 0.25) * 5 = 3.75,
        // level 3.
        const float projected = std::min(
            (P[3][1] + radius * P[1][1] - distance * P[2][1]) / (P[3][3] + radius * P[1][3] - distance * P[2][3]),
            1.0f);
        if (projected != 0)
            lod = SaturateCast<int>((1 - std::min(r_shadowLodScale.Get(), 20.0f) * projected) * 5);
    }
    // Held at 0 both before and after the bias, so a negative bias stops at the largest map, while
    // a positive one can push a small light past 4 and so to no shadow map.
    lod = std::max<int64_t>(std::max<int64_t>(lod, 0) + r_shadowLodBias.Get(), 0);
    if (lod > 4)
        return -1;
    // Omni lights never use the largest level.
    return static_cast<int8_t>(lod == 0 && light.rlType == refLightType_t::OMNI ? 1 : lod);
}

shader_t* AttenuationMaterial(const trRefLight_t& light) {
    if (light.materialHandle != 0)
        return R_GetShaderByHandle(light.materialHandle);
    return light.rlType == refLightType_t::PROJECTED ? trMaterials.defaultProjectedLightShader
                                                     : trMaterials.defaultDynamicLightShader;
}

float SphereRadius(const Bounds& local) {
    // Takes the longer side of each axis, which gives the distance from the light's own origin to
    // the farthest corner. An omni light of radius 100 gets about 173.
    return glm::length(glm::max(glm::abs(local.mins), glm::abs(local.maxs)));
}

} // namespace

bool R_SetupLightForView(trRefLight_t& light) {
    // A light that this view skips keeps no list from an earlier one.
    light.firstInteraction = light.lastInteraction = nullptr;
    light.numInteractions = light.numShadowOnlyInteractions = light.numLightOnlyInteractions = 0;
    light.noSort = false;

    // Has to come before SetupView, because aiming changes the type and the vectors that the later
    // steps read.
    if (light.negative && light.rlType == refLightType_t::OMNI && light.firstTiedEntity >= 0 &&
        !AimAtTiedEntities(light))
        return false;

    SetupView(light);
    SetupOrientation(light);
    if (!SetupProjection(light))
        return false;
    SetupLocalBounds(light);

    const Bounds worldBox = MatrixTransformBounds(light.transformMatrix, light.localBounds);
    if (!IsInView(worldBox))
        return false;
    // Stored only once the light is known to be in view; R_CullLightWorldBounds and the box edges
    // of the scissor work from this and the frustum below.
    light.worldBounds = worldBox;
    light.sphereRadius = SphereRadius(light.localBounds);
    SetupWorldFrustum(light);

    // A scene without the world has no visible bounds to test against.
    const bool walkedWorld = r_drawworld.Get() && !(tr.refdef.rdflags & REFDEF_NOWORLD);
    // visBounds has to be that of the current view, so its world walk has to be over by now.
    if (walkedWorld && !light.worldBounds.Intersects(tr.viewParms.visBounds))
        return false;

    SetupScissor(light);
    light.shadowLOD = ShadowLod(light);
    light.shader = AttenuationMaterial(light);
    return true;
}

void R_AddEdgeToLightScissor(trRefLight_t& light, Vec3 start, Vec3 end) {
    const frustum_t& planes = tr.viewParms.frustum;
    switch (r_lightScissors.Get()) {
    case 1:
        // Cutting at the near plane first matters because AddScissorPoint divides by w, which
        // loses its meaning for points behind the eye.
        if (ClipEdge(planes[FRUSTUM_NEAR], start, end)) {
            AddScissorPoint(light.scissor, start);
            AddScissorPoint(light.scissor, end);
        }
        break;
    case 2:
        for (int i = 0; i < FRUSTUM_FAR; i++) {
            // Each plane cuts a fresh copy of the edge and not what the previous plane left, so
            // one edge can add a pair of points for each plane before the far one.
            Vec3 a = start, b = end;
            if (ClipEdge(planes[i], a, b)) {
                AddScissorPoint(light.scissor, a);
                AddScissorPoint(light.scissor, b);
            }
        }
        break;
    }
}

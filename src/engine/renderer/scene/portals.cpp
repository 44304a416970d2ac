#include "engine/renderer/scene/portals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <glm/gtc/quaternion.hpp>

#include "common/saturate.h"
#include "engine/core/log.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/gl/settings.h"
#include "engine/renderer/material/material.h"
#include "engine/renderer/scene/command_list.h"
#include "engine/renderer/scene/orientation.h"
#include "engine/renderer/scene/render_view.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/surfaces.h"

namespace {

/// How far from a portal's plane its marker may stand.
constexpr float MARKER_REACH = 64;

/// The surface that PortalOffScreenOrOutOfRange tessellated last.
portalMesh_t portalMesh;

bool OfWorld(const drawSurf_t& surface) {
    return surface.entity == &tr.worldEntity;
}

Vec3 EntityOrigin(const drawSurf_t& surface) {
    return OfWorld(surface) ? Vec3(0) : surface.entity->e.origin;
}

/// The third axis of a packed frame.
Vec3 NormalOf(const qtangent_t& packed) {
    const auto part = [&](int i) { return std::max(packed[i] / 32767.0f, -1.0f); };
    const float x = part(0), y = part(1), z = part(2), w = part(3);
    return {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
}

/// The plane of a surface in its entity's space. What has no plane of its own gets an arbitrary one.
plane_t LocalPlane(const surface_t& surface) {
    switch (surface.surfaceType) {
    case SF_POLY: {
        const auto& poly = static_cast<const srfPoly_t&>(surface);
        if (poly.numVerts >= 3)
            return PlaneFromPoints(poly.verts[0].xyz, poly.verts[1].xyz, poly.verts[2].xyz);
        break;
    }
    case SF_TRIANGLES: {
        const auto& soup = static_cast<const srfTriangles_t&>(surface);
        if (!soup.triangles.empty()) {
            const auto [a, b, c] = soup.triangles.front().indexes;
            return PlaneFromPoints(soup.verts[a].xyz, soup.verts[b].xyz, soup.verts[c].xyz);
        }
        break;
    }
    case SF_FACE: {
        const cplane_t& plane = static_cast<const srfSurfaceFace_t&>(surface).plane;
        return {plane.normal, plane.dist};
    }
    default: break;
    }
    return {{1, 0, 0}, 0};
}

/// Which planes of the clip cube a point lies beyond, at most one of each pair.
int ClipFlags(const Vec4& clip) {
    const auto pair = [&](float value, int above, int below) {
        return value >= clip.w ? above : value <= -clip.w ? below : 0;
    };
    return pair(clip.x, 1, 2) | pair(clip.y, 4, 8) | pair(clip.z, 16, 32);
}

/// Narrows `rect` to the box around the surface on the screen, unless part of it lies before the near plane. False
/// when the whole surface lies beyond one plane of the clip cube.
bool FitsOnScreen(screenRect_t& rect) {
    constexpr int BEFORE_NEAR = 32;
    const viewParms_t& view = tr.viewParms;
    const Mat4 toClip = view.projectionMatrix * tr.orientation.modelViewMatrix;

    int allFlags = ~0, anyFlags = 0;
    Vec2 low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
    for (Vec3 position : portalMesh.positions) {
        const Vec4 clip = toClip * Vec4(position, 1);
        const Vec2 window = (Vec2(clip) / clip.w + 1.0f) * 0.5f * Vec2(view.viewportWidth, view.viewportHeight) +
                            Vec2(view.viewportX, view.viewportY) + 0.5f;
        low = glm::min(low, window);
        high = glm::max(high, window);
        const int flags = ClipFlags(clip);
        allFlags &= flags;
        anyFlags |= flags;
    }

    if (!(anyFlags & BEFORE_NEAR)) {
        rect.left = std::max(rect.left, SaturateCast<int>(low.x));
        rect.bottom = std::max(rect.bottom, SaturateCast<int>(low.y));
        rect.right = std::min(rect.right, SaturateCast<int>(high.x));
        rect.top = std::min(rect.top, SaturateCast<int>(high.y));
    }
    return allFlags == 0;
}

/// The smallest squared distance from the viewer to the first corner of a triangle, or nothing when every triangle
/// turns its back on the viewer.
std::optional<float> NearestFacingDistance(const drawSurf_t& surface) {
    const Vec3 viewer = tr.viewParms.pvsOrigin - EntityOrigin(surface);
    float nearest = std::numeric_limits<float>::max();
    bool facing = false;
    for (size_t i = 0; i + 2 < portalMesh.indexes.size(); i += 3) {
        const uint32_t corner = portalMesh.indexes[i];
        const Vec3 toCorner = portalMesh.positions[corner] - viewer;
        facing |= glm::dot(NormalOf(portalMesh.qtangents[corner]), toCorner) < 0;
        nearest = std::min(nearest, glm::dot(toCorner, toCorner));
    }
    return facing ? std::optional(nearest) : std::nullopt;
}

bool IsMirror(const refEntity_t& marker) {
    return marker.origin == marker.oldorigin;
}

/// Whether the first marker near the plane is a mirror's, which is seen at any distance.
bool MirrorMarksPlane(const plane_t& plane) {
    for (const trRefEntity_t& entity : tr.refdef.entities) {
        if (entity.e.reType == RT_PORTALSURFACE && std::abs(plane.Distance(entity.e.origin)) <= MARKER_REACH)
            return IsMirror(entity.e);
    }
    return false;
}

/// The marker nearest to a point; the first of equals.
trRefEntity_t* NearestMarker(Vec3 point) {
    trRefEntity_t* nearest = nullptr;
    float nearestDistance = std::numeric_limits<float>::max();
    for (trRefEntity_t& entity : tr.refdef.entities) {
        const Vec3 offset = entity.e.origin - point;
        if (entity.e.reType == RT_PORTALSURFACE && glm::dot(offset, offset) < nearestDistance) {
            nearest = &entity;
            nearestDistance = glm::dot(offset, offset);
        }
    }
    return nearest;
}

Vec3 Centroid() {
    Vec3 sum(0);
    for (Vec3 position : portalMesh.positions)
        sum += position;
    return sum / static_cast<float>(portalMesh.positions.size());
}

/// The portal's plane in the world, with its front towards the viewer.
plane_t WorldPlane(const drawSurf_t& surface) {
    plane_t plane = LocalPlane(*surface.surface);
    if (!OfWorld(surface)) {
        plane.normal = R_RotateEntityForViewParms(*surface.entity, tr.viewParms).axis * plane.normal;
        plane.dist += glm::dot(plane.normal, surface.entity->e.origin);
    }
    return plane;
}

/// Where the new view looks from and along, and the plane beyond which it sees nothing, as a point on the plane and
/// the normal of its hidden side.
struct portalEye_t {
    Vec3 origin;
    Axis axis;
    Vec3 pvsOrigin;
    Vec3 clipNormal;
    Vec3 clipPoint;
};

Vec3 Reflect(Vec3 vector, Vec3 normal) {
    return vector - 2 * glm::dot(vector, normal) * normal;
}

portalEye_t MirrorEye(const orientationr_t& eye, const plane_t& plane, const refEntity_t& marker) {
    const Vec3 n = plane.normal;
    portalEye_t result;
    result.origin = eye.origin - 2 * plane.Distance(eye.origin) * n;
    result.axis[0] = Reflect(eye.axis[0], n);
    result.axis[1] = Reflect(eye.axis[1], n);
    result.axis[2] = glm::cross(result.axis[0], result.axis[1]);
    result.pvsOrigin = marker.oldorigin + n;
    result.clipNormal = -n;
    result.clipPoint = plane.dist * n;
    return result;
}

/// A rotating camera swings its second axis about its first, a little more in each view of the scene.
void TurnCamera(refEntity_t& marker) {
    if (marker.oldframe == 0)
        return;
    const double milliseconds = tr.refdef.time;
    const double degrees = marker.frame != 0 ? marker.frame * 0.001 * milliseconds : 4 * std::sin(0.003 * milliseconds);
    marker.axis[1] = glm::angleAxis(static_cast<float>(glm::radians(degrees)), marker.axis[0]) * marker.axis[1];
    marker.axis[2] = glm::cross(marker.axis[0], marker.axis[1]);
}

/// The turn that takes the view looking into the portal to the camera looking out of its own.
Quat PortalTurn(const refEntity_t& marker, Vec3 normal) {
    const Vec3 camera = AxisToAngles(marker.axis);
    const Vec3 into = -normal;
    const Vec3 side(normal.y, -normal.x, 0);
    const Vec3 frame = AxisToAngles(Axis(into, side, glm::cross(into, side)));
    return QuatFromAngles(camera[PITCH], camera[YAW], camera[ROLL]) * QuatFromAngles(0, 0, -frame[ROLL]) *
           QuatFromAngles(-frame[PITCH], 0, 0) * QuatFromAngles(0, -frame[YAW], 0);
}

portalEye_t CameraEye(const orientationr_t& eye, const plane_t& plane, refEntity_t& marker, Vec3 centroid) {
    TurnCamera(marker);
    const Quat turn = PortalTurn(marker, plane.normal);
    portalEye_t result;
    for (int k = 0; k < 3; k++)
        result.axis[k] = turn * eye.axis[k];
    result.origin = marker.oldorigin - turn * (centroid - eye.origin);
    result.pvsOrigin = marker.oldorigin;
    result.clipNormal = -marker.axis[0];
    result.clipPoint = marker.oldorigin;
    return result;
}

/// The scissor of the new view, from an inclusive rectangle that may be inside out.
void SetScissor(viewParms_t& view, const screenRect_t& rect) {
    view.scissorX = rect.left;
    view.scissorY = rect.bottom;
    view.scissorWidth = rect.right + 1 - rect.left;
    view.scissorHeight = rect.top - rect.bottom + 1;
    if (view.scissorWidth < 0) {
        view.scissorWidth = -view.scissorWidth;
        view.scissorX = rect.right + 1;
    }
    if (view.scissorHeight < 0) {
        view.scissorHeight = -view.scissorHeight;
        view.scissorY = rect.top + 1;
    }
}

/// The planes through the eye and the edges of the scissor, in the eye space of GL, which is the same for the new
/// view as for the one that it is seen from.
void SetEdgePlanes(viewParms_t& view, const Mat4& outerProjection) {
    Mat4 windowToEye = MatrixInverse(outerProjection);
    windowToEye[3] -= windowToEye[0] + windowToEye[1] + windowToEye[2];
    windowToEye[0] *= 2.0f / glConfig.windowWidth;
    windowToEye[1] *= 2.0f / glConfig.windowHeight;
    windowToEye[2] *= 2.0f;

    const float x0 = view.scissorX, x1 = view.scissorX + view.scissorWidth - 1;
    const float y0 = view.scissorY, y1 = view.scissorY + view.scissorHeight - 1;
    const auto corner = [&](float x, float y) { return Vec3(windowToEye * Vec4(x, y, -1, 1)); };
    const Vec3 c00 = corner(x0, y0), c10 = corner(x1, y0), c11 = corner(x1, y1), c01 = corner(x0, y1);
    const auto edge = [](Vec3 a, Vec3 b) { return cplane_t::Make(Normalize(glm::cross(a, b)), 0); };
    view.portalFrustum[FRUSTUM_LEFT] = edge(c00, c01);
    view.portalFrustum[FRUSTUM_RIGHT] = edge(c11, c10);
    view.portalFrustum[FRUSTUM_BOTTOM] = edge(c10, c00);
    view.portalFrustum[FRUSTUM_TOP] = edge(c01, c11);
}

/// The portal's plane in the new view's eye space, in the form that the back end's oblique clip takes: a point p
/// of that space is seen when dot(normal, p) + dist >= 0.
void SetPortalPlane(viewParms_t& view, const portalEye_t& eye) {
    const Vec3 n = eye.clipNormal;
    const Vec3 normal(glm::dot(eye.axis[1], n), -glm::dot(eye.axis[2], n), glm::dot(eye.axis[0], n));
    view.portalFrustum[FRUSTUM_NEAR] = cplane_t::Make(normal, glm::dot(n, eye.clipPoint - eye.origin));
}

/// The distance to the nearest place where a corner of the scissor meets the portal, but at least r_znear.
float PortalZNear(const viewParms_t& view) {
    const auto plane = [&](int i) { return plane_t{view.portalFrustum[i].normal, view.portalFrustum[i].dist}; };
    float nearest = std::numeric_limits<float>::max();
    for (auto [side, edge] : {std::pair{0, 3}, {1, 3}, {1, 2}, {0, 2}}) {
        const Vec3 point = PlanesGetIntersectionPoint(plane(side), plane(edge), plane(FRUSTUM_NEAR));
        nearest = std::min(nearest, glm::dot(point, point));
    }
    return std::max(std::sqrt(nearest), r_znear.Get());
}

void QueueClosedPortal(const drawSurf_t& surface) {
    R_CommandList().Add(PreparePortalCommand{{tr.refdef, tr.viewParms}, &surface});
    R_CommandList().Add(FinalisePortalCommand{{tr.refdef, tr.viewParms}, &surface});
}

/// Renders the view through the portal, between the commands that confine it to the portal's pixels.
void RenderThrough(const drawSurf_t& surface, const portalEye_t& eye, bool mirror, const screenRect_t& rect) {
    viewParms_t view = tr.viewParms;
    view.orientation.origin = eye.origin;
    view.orientation.axis = eye.axis;
    view.pvsOrigin = eye.pvsOrigin;
    view.isMirror = mirror;
    // Only a reflection turns the winding over; a camera seen in a mirror keeps the mirrored axes that it was given.
    if (mirror && ++view.mirrorCount % 2 == 1)
        view.orientation.axis[2] = -view.orientation.axis[2];

    R_CommandList().Add(PreparePortalCommand{{tr.refdef, tr.viewParms}, &surface});
    const viewParms_t outer = tr.viewParms;
    view.portalLevel = outer.portalLevel + 1;
    SetScissor(view, rect);
    SetEdgePlanes(view, outer.projectionMatrix);
    SetPortalPlane(view, eye);
    view.zNear = PortalZNear(view);

    R_RenderView(view);

    tr.viewParms = outer;
    tr.viewParms.isPortal = true;
    R_CommandList().Add(FinalisePortalCommand{{tr.refdef, tr.viewParms}, &surface});
}

} // namespace

portalSight_t PortalOffScreenOrOutOfRange(const drawSurf_t& surface, screenRect_t& rect) {
    const viewParms_t& view = tr.viewParms;
    rect = {view.scissorX, view.scissorY, view.scissorX + view.scissorWidth - 1,
            view.scissorY + view.scissorHeight - 1};
    tr.currentEntity = surface.entity;
    tr.orientation = OfWorld(surface) ? view.world : R_RotateEntityForViewParms(*surface.entity, view);

    // The render thread owns the tesselator.
    if (GLimp_RenderThreadRunning()) {
        Log::Warn("portals are not compatible with r_smp");
        return PORTAL_CLOSED;
    }
    if (R_TessellatePortalSurface)
        R_TessellatePortalSurface(surface, portalMesh);
    if (!R_TessellatePortalSurface || portalMesh.fromBuffers || portalMesh.positions.empty() ||
        portalMesh.indexes.empty()) {
        Log::Warn("failed to generate portal vertices");
        return PORTAL_CLOSED;
    }

    if (!FitsOnScreen(rect))
        return PORTAL_OFF_SCREEN;
    const std::optional<float> nearest = NearestFacingDistance(surface);
    if (!nearest)
        return PORTAL_OFF_SCREEN;

    plane_t plane = LocalPlane(*surface.surface);
    plane.dist += glm::dot(plane.normal, EntityOrigin(surface));
    if (MirrorMarksPlane(plane))
        return PORTAL_OPEN;
    const float range = surface.shader->portalRange;
    return *nearest > range * range ? PORTAL_CLOSED : PORTAL_OPEN;
}

void R_MirrorViewBySurface(const drawSurf_t& surface) {
    const int level = tr.viewParms.portalLevel;
    if ((level >= 1 && level >= r_max_portal_levels.Get()) || r_noportals.Get())
        return;

    screenRect_t rect;
    const portalSight_t sight = PortalOffScreenOrOutOfRange(surface, rect);
    if (sight == PORTAL_OFF_SCREEN)
        return;
    if (sight == PORTAL_CLOSED)
        return QueueClosedPortal(surface);

    const plane_t plane = WorldPlane(surface);
    Vec3 centroid = Centroid() + EntityOrigin(surface);
    trRefEntity_t* marker = NearestMarker(centroid);
    if (!marker)
        return;

    const orientationr_t& eye = tr.viewParms.orientation;
    const bool mirror = IsMirror(marker->e);
    const portalEye_t through = mirror ? MirrorEye(eye, plane, marker->e) : CameraEye(eye, plane, marker->e, centroid);
    RenderThrough(surface, through, mirror, rect);
}

void R_RenderPortalViews() {
    const viewParms_t& view = tr.viewParms;
    const int first = view.firstDrawSurfOfSort[static_cast<int>(SS_PORTAL)];
    const int end = view.firstDrawSurfOfSort[static_cast<int>(SS_PORTAL) + 1];
    // The portal views replace tr.viewParms while they are built, so the list is taken first.
    const std::span<drawSurf_t> portals = view.drawSurfs.subspan(first, std::max(end - first, 0));
    for (const drawSurf_t& surface : portals)
        R_MirrorViewBySurface(surface);
}

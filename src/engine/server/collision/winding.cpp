/*
 * Makes a huge square on a plane and cuts convex polygons down by further planes. Each cut keeps
 * the front part and sorts points by Side, whose tolerance treats points within POINT_EPSILON as
 * lying on the plane.
 */
#include "engine/server/collision/winding.h"

#include <algorithm>

#include "common/errors.h"
#include "engine/core/log.h"

namespace {

constexpr size_t USUAL_WINDING_POINTS = 64;
constexpr size_t MAX_POINTS_ON_WINDING = 256;
/// Rounding can make a convex polygon cross a plane more than twice.
constexpr size_t MAX_POINTS_GAINED = 4;

/// 1 in front, -1 behind, 0 on the plane.
int Side(float distance) {
    return (distance > POINT_EPSILON) - (distance < -POINT_EPSILON);
}

Vec3 Crossing(Vec3 from, Vec3 to, const plane_t& plane) {
    const float start = plane.Distance(from);
    // Called only for ends on opposite sides, so the divisor cannot be zero. Distances 3 and -1
    // put the point at 3/4 of the way.
    Vec3 point = from + start / (start - plane.Distance(to)) * (to - from);
    for (int axis = 0; axis < 3; axis++) {
        // On an axial plane the coordinate is known exactly, so it replaces the rounded one.
        if (std::abs(plane.normal[axis]) == 1)
            point[axis] = plane.normal[axis] * plane.dist;
    }
    return point;
}

void CheckPointCount(size_t before, size_t after) {
    if (after > before + MAX_POINTS_GAINED)
        Sys::Drop("ClipWinding: points exceeded estimate");
    if (after > USUAL_WINDING_POINTS)
        Log::Debug(
            "ClipWinding: MAX_POINTS_ON_WINDING, %d > %d, please fix Torvex#169, applying workaround just for you",
            after, USUAL_WINDING_POINTS);
    if (after > MAX_POINTS_ON_WINDING)
        Sys::Drop(
            "ClipWinding: MAX_POINTS_ON_WINDING, can't workaround more, %d > %d, maybe that's an issue on map side?",
            after, MAX_POINTS_ON_WINDING);
}

} // namespace

winding_t BaseWindingForPlane(const plane_t& plane) {
    int major = -1;
    float largest = -1;
    for (int axis = 0; axis < 3; axis++) {
        // Comparisons with NaN are false, so such a normal leaves `major` at -1.
        if (std::abs(plane.normal[axis]) > largest) {
            largest = std::abs(plane.normal[axis]);
            major = axis;
        }
    }
    if (major < 0)
        Sys::Drop("BaseWindingForPlane: no axis found");

    // Picks an axis that cannot be parallel to the normal, or else nothing would remain after the
    // projection.
    Vec3 up = major == 2 ? Vec3(1, 0, 0) : Vec3(0, 0, 1);
    up = Normalize(up - glm::dot(up, plane.normal) * plane.normal);
    // Uses `up` while it still has unit length; scaling it first would apply the size twice.
    const Vec3 right = glm::cross(up, plane.normal) * BASE_WINDING_HALF_SIZE;
    up *= BASE_WINDING_HALF_SIZE;
    const Vec3 centre = plane.normal * plane.dist;
    return {centre - right + up, centre + right + up, centre + right - up, centre - right - up};
}

void ChopWindingInPlace(winding_t& winding, const plane_t& plane) {
    auto reaches = [&](int side) {
        return std::ranges::any_of(winding, [&](Vec3 point) { return Side(plane.Distance(point)) == side; });
    };
    // A polygon lying wholly on the plane is cleared too. The next test then finds no points and
    // returns.
    if (!reaches(1))
        winding.clear();
    if (!reaches(-1))
        return;

    winding_t kept;
    kept.reserve(winding.size() + MAX_POINTS_GAINED);
    for (size_t i = 0; i < winding.size(); i++) {
        const Vec3 point = winding[i], next = winding[(i + 1) % winding.size()];
        const int side = Side(plane.Distance(point));
        if (side >= 0)
            kept.push_back(point);
        // The product is negative only for an edge that truly crosses. One that ends on the plane
        // gains no point, as that end is kept itself. A square with two corners on each side keeps
        // two and gains two.
        if (side * Side(plane.Distance(next)) < 0)
            kept.push_back(Crossing(point, next, plane));
    }
    CheckPointCount(winding.size(), kept.size());
    winding = std::move(kept);
}

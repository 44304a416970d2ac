/*
 * Stores the planes of one surface without duplicates, in hash buckets keyed by distance from the
 * origin. Each bucket is a linked list that starts in `newest_` and goes on through `older_`,
 * which grows in step with `planes_`. Both lookups search through Find and append only when
 * nothing matches.
 */
#include "engine/server/collision/plane_table.h"

#include "common/errors.h"
#include "common/frustum.h"
#include "engine/server/collision/winding.h"

namespace {

constexpr size_t MAX_SURFACE_PLANES = 20000;
constexpr unsigned BUCKETS = 8192;
constexpr float NORMAL_EPSILON = 0.0001f;
constexpr float DIST_EPSILON = 0.02f;

// The sign is dropped so that a plane and its flipped twin share a bucket. Offset -1 from bucket 0
// wraps to 8191, as unsigned arithmetic wraps at a multiple of 8192.
unsigned Bucket(float dist, int offset = 0) {
    return (static_cast<unsigned>(SaturateCast<int>(std::abs(dist))) + offset) % BUCKETS;
}

} // namespace

bool PlanesEqual(const plane_t& a, const plane_t& b) {
    return std::abs(a.dist - b.dist) < DIST_EPSILON &&
           glm::all(glm::lessThan(glm::abs(a.normal - b.normal), Vec3(NORMAL_EPSILON)));
}

PlaneTable::PlaneTable() : newest_(BUCKETS, NO_PLANE) {}

void PlaneTable::Clear() {
    // The stored distances tell which buckets are in use, so this must precede planes_.clear().
    for (const cPatchPlane_t& stored : planes_)
        newest_[Bucket(stored.plane.dist)] = NO_PLANE;
    planes_.clear();
    older_.clear();
}

int PlaneTable::Find(float dist, auto matches) const {
    // Nearly equal distances can fall on either side of a whole number: 12.99 is in bucket 12 and
    // 13.005 in 13.
    for (int offset : {-1, 0, 1}) {
        for (int number = newest_[Bucket(dist, offset)]; number != NO_PLANE; number = older_[number]) {
            if (matches(planes_[number].plane))
                return number;
        }
    }
    return NO_PLANE;
}

int PlaneTable::Append(const plane_t& plane) {
    if (planes_.size() == MAX_SURFACE_PLANES)
        Sys::Drop("CM_FindPlane: SHADER_MAX_TRIANGLES");
    const int number = static_cast<int>(planes_.size());
    planes_.push_back({plane, cplane_t::Make(plane.normal, plane.dist).signbits});
    older_.push_back(std::exchange(newest_[Bucket(plane.dist)], number));
    return number;
}

int PlaneTable::CM_FindPlane(Vec3 p1, Vec3 p2, Vec3 p3) {
    const plane_t plane = PlaneFromPoints(p1, p2, p3);
    if (plane.normal == Vec3(0))
        return NO_PLANE;
    const int found = Find(plane.dist, [&](const plane_t& stored) {
        auto holds = [&](Vec3 point) { return std::abs(stored.Distance(point)) <= POINT_EPSILON; };
        // A stored plane of like facing will do if it holds all three points.
        return glm::dot(stored.normal, plane.normal) >= 0 && holds(p1) && holds(p2) && holds(p3);
    });
    return found != NO_PLANE ? found : Append(plane);
}

cBorder_t PlaneTable::CM_FindPlane2(const plane_t& plane) {
    const int found = Find(
        plane.dist, [&](const plane_t& stored) { return PlanesEqual(stored, plane) || PlanesEqual(stored, -plane); });
    if (found == NO_PLANE)
        return {Append(plane), false};
    // With normal (0, 0, 1) and dist 8 stored, asking for (0, 0, -1) and -8 returns that plane
    // with `inward` set.
    return {found, !PlanesEqual(planes_[found].plane, plane)};
}

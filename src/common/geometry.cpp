/*
 * Computes planes from points, the meeting point of three planes, and the bounds of transformed
 * boxes.
 */
#include "common/geometry.h"

plane_t PlaneFromPoints(Vec3 a, Vec3 b, Vec3 c) {
    // Swapping the two factors would flip the normal and put the front on the other side.
    Vec3 normal = Normalize(glm::cross(c - a, b - a));
    return {normal, glm::dot(normal, a)};
}

Vec3 PlanesGetIntersectionPoint(const plane_t& p1, const plane_t& p2, const plane_t& p3) {
    Vec3 n1 = Normalize(p1.normal), n2 = Normalize(p2.normal), n3 = Normalize(p3.normal);
    float denominator = glm::dot(n1, glm::cross(n2, n3));
    if (denominator == 0)
        return Vec3(0);
    return (p1.dist * glm::cross(n2, n3) + p2.dist * glm::cross(n3, n1) + p3.dist * glm::cross(n1, n2)) / denominator;
}

Bounds MatrixTransformBounds(const Mat4& m, const Bounds& bounds) {
    Bounds result{m[3], m[3]};
    for (int column = 0; column < 3; column++) {
        // A negative matrix entry swaps the two ends, so they are sorted per component before
        // being added to the translation.
        Vec3 low = m[column] * bounds.mins[column];
        Vec3 high = m[column] * bounds.maxs[column];
        result.mins += glm::min(low, high);
        result.maxs += glm::max(low, high);
    }
    return result;
}

/*
 * Finds the texture directions of a triangle and packs a tangent frame into four 16-bit integers.
 * R_TBNtoQtangents settles the normal first, then makes the other two vectors perpendicular to it
 * and to each other, and turns the frame into a quaternion. A quaternion holds only a rotation, so
 * a mirrored frame has its tangent flipped beforehand and is marked by the sign of w.
 */
#include "common/tangents.h"

#include <cmath>

namespace {

constexpr float QTANGENT_SCALE = 32767;

bool HasDirection(Vec3 v) {
    constexpr float MIN_SQUARED_LENGTH = 0.001f;
    // Vectors shorter than about 0.032 count as having no direction, and so does NaN, which fails
    // the comparison.
    return glm::dot(v, v) >= MIN_SQUARED_LENGTH;
}

Vec3 WithoutPartAlong(Vec3 v, Vec3 unit) {
    return v - unit * glm::dot(unit, v);
}

/// Turns two unit vectors in the plane of `normal` by equal angles until they are perpendicular.
Tangents SpreadAboutBisector(Vec3 tangent, Vec3 binormal, Vec3 normal) {
    const Vec3 sum = tangent + binormal;
    // Opposite vectors have no sum to follow, so a perpendicular in the plane serves as the
    // bisector.
    const Vec3 bisector = HasDirection(sum) ? Normalize(sum) : glm::cross(binormal, normal);

    Vec3 tangentSide = WithoutPartAlong(tangent, bisector);
    Vec3 binormalSide = WithoutPartAlong(binormal, bisector);
    // Both vectors lie along the bisector, so the sides are made up, in the order that gives an
    // unmirrored frame.
    if (!HasDirection(tangentSide)) {
        tangentSide = glm::cross(bisector, normal);
        binormalSide = -tangentSide;
    }
    // Equal lengths along and across the bisector put each result 45 degrees from it. Vectors at 0
    // and 60 degrees become -15 and 75.
    return {Normalize(bisector + Normalize(tangentSide)), Normalize(bisector + Normalize(binormalSide))};
}

Tangents Orthonormalize(Vec3 tangent, Vec3 binormal, Vec3 normal) {
    tangent = WithoutPartAlong(tangent, normal);
    binormal = WithoutPartAlong(binormal, normal);
    if (HasDirection(tangent) && HasDirection(binormal))
        return SpreadAboutBisector(Normalize(tangent), Normalize(binormal), normal);
    // The missing vector comes from a cross product ordered so that the frame is not mirrored.
    if (HasDirection(binormal))
        return {glm::cross(Normalize(binormal), normal), Normalize(binormal)};

    tangent = HasDirection(tangent) ? Normalize(tangent) : PerpendicularVector(normal);
    return {tangent, glm::cross(normal, tangent)};
}

/// The rotation whose matrix has the columns t, b and n, as (x, y, z, w), worked out from its largest component.
Vec4 RotationOfFrame(Vec3 t, Vec3 b, Vec3 n) {
    // The chosen entry is four times the square of its component and the others are four times a
    // product with it, so one factor scales all. The branches below choose an entry of at least 1,
    // which keeps the root away from zero.
    const auto scaled = [](Vec4 q, int largest) { return q * (0.5f / std::sqrt(q[largest])); };
    if (t.x + b.y + n.z > 0)
        return scaled({b.z - n.y, n.x - t.z, t.y - b.x, 1 + t.x + b.y + n.z}, 3);
    if (t.x > b.y && t.x > n.z)
        return scaled({1 + t.x - b.y - n.z, t.y + b.x, t.z + n.x, b.z - n.y}, 0);
    if (b.y > n.z)
        return scaled({t.y + b.x, 1 + b.y - t.x - n.z, n.y + b.z, n.x - t.z}, 1);
    return scaled({t.z + n.x, n.y + b.z, 1 + n.z - t.x - b.y, t.y - b.x}, 2);
}

} // namespace

Tangents R_CalcTangents(Vec3 p0, Vec3 p1, Vec3 p2, Vec2 st0, Vec2 st1, Vec2 st2) {
    const Vec3 e1 = p1 - p0;
    const Vec3 e2 = p2 - p0;
    const Vec2 d1 = st1 - st0;
    const Vec2 d2 = st2 - st0;
    // The usual division by this determinant is left out, since normalizing removes its size and
    // only its sign matters.
    const float sign = d1.x * d2.y - d2.x * d1.y < 0 ? -1 : 1;
    return {Normalize(sign * (d2.y * e1 - d1.y * e2)), Normalize(sign * (d1.x * e2 - d2.x * e1))};
}

qtangent_t R_TBNtoQtangents(Vec3 tangent, Vec3 binormal, Vec3 normal) {
    normal = Normalize(HasDirection(normal) ? normal : glm::cross(tangent, binormal));
    if (!HasDirection(normal))
        normal = {0, 0, 1};

    const Tangents frame = Orthonormalize(tangent, binormal, normal);
    const bool mirrored = glm::dot(frame.tangent, glm::cross(frame.binormal, normal)) < 0;
    Vec4 rotation = RotationOfFrame(mirrored ? -frame.tangent : frame.tangent, frame.binormal, normal);
    // Negating all four keeps the rotation and frees the sign of w.
    if (rotation.w < 0)
        rotation = -rotation;

    // Rounding comes before the check of w, so that a w of 0.00001, which rounds to 0, is raised
    // to 1.
    for (int i = 0; i < 4; i++)
        rotation[i] = std::nearbyint(rotation[i] * QTANGENT_SCALE);
    // Its sign has to carry the handedness.
    if (!(rotation.w >= 1))
        rotation.w = 1;

    qtangent_t packed;
    // Negating everything, not just w, keeps the rotation intact. The mirrored form of (0, 0, 0,
    // 32767) is (0, 0, 0, -32767).
    for (int i = 0; i < 4; i++)
        packed[i] = SaturateCast<int16_t>(mirrored ? -rotation[i] : rotation[i]);
    return packed;
}

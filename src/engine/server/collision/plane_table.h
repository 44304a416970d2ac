#pragma once

#include <vector>

#include "engine/server/collision/patch_collide.h"

/// The number of a plane that does not exist.
inline constexpr int NO_PLANE = -1;

/// Whether two planes are the same, with the same facing, but for rounding.
bool PlanesEqual(const plane_t& a, const plane_t& b);

/// The planes of the surface that is being built, each stored once. Drops when it is full.
class PlaneTable {
public:
    PlaneTable();

    /// Empties the table in a time that depends only on what it holds.
    void Clear();

    /// A plane from whose front the points run clockwise, or NO_PLANE if they lie on one line.
    int CM_FindPlane(Vec3 p1, Vec3 p2, Vec3 p3);

    /// The border that has a facet behind `plane`. It shares a stored plane of either facing.
    cBorder_t CM_FindPlane2(const plane_t& plane);

    const plane_t& operator[](int number) const { return planes_[number].plane; }
    const std::vector<cPatchPlane_t>& All() const { return planes_; }

private:
    int Find(float dist, auto matches) const;
    int Append(const plane_t& plane);

    std::vector<cPatchPlane_t> planes_;
    std::vector<int> older_;  ///< For each plane, the next in its bucket
    std::vector<int> newest_; ///< For each bucket, its first plane
};

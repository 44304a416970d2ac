#pragma once

#include <vector>

#include "common/geometry.h"

/// Points closer than this to a plane lie on it, and points this close on every axis are one.
inline constexpr float POINT_EPSILON = 0.1f;

/// Half the side of the square that BaseWindingForPlane starts with.
inline constexpr float BASE_WINDING_HALF_SIZE = 65535;

/// The corners of a convex polygon; none once it has been clipped away.
using winding_t = std::vector<Vec3>;

/// A square on the plane that is larger than any map. Drops when the normal is not a number.
winding_t BaseWindingForPlane(const plane_t& plane);

/// Keeps what lies in front of the plane.
void ChopWindingInPlace(winding_t& winding, const plane_t& plane);

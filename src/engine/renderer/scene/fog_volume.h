#pragma once

#include <span>

#include "abi/poly_vert.h"
#include "common/geometry.h"

// Each gives the number of the first fog of the world that something reaches into, or 0.

/// A polygon is in a fog that it only touches.
int R_PolygonFogNum(std::span<const polyVert_t> verts);

/// For an entity of the scene being rendered, which is not in a fog that it only touches.
int R_BoxFogNum(const Bounds& box);

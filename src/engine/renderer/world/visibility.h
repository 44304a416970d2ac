#pragma once

#include "common/map_file.h"
#include "engine/renderer/world/world.h"

/// A point on a plane counts as behind it.
bspNode_t& R_PointInLeaf(const world_t& world, Vec3 point);

/// Every cluster, if the map has no row for this one.
ClusterRow R_ClusterPVS(const world_t& world, int cluster);

// These ask the loaded world, and drop when there is none.

bspNode_t& R_PointInLeaf(Vec3 point);

/// Whether `p2` may be seen from `p1`.
bool R_inPVS(Vec3 p1, Vec3 p2);
/// Whether `p2` may be seen from anywhere that may be seen from `p1`.
bool R_inPVVS(Vec3 p1, Vec3 p2);

#pragma once

#include "standin/content/map_builder.h"

namespace Content {

/// Gives a map whose surfaces, brushes and models are in place its nodes, leafs and their lists. The planes are axial:
/// first the walls of the rooms, then halvings of leafs that hold many surfaces.
void BuildTree(MapFile& map, const MapModel& world, std::span<const MapRoom> rooms);

} // namespace Content

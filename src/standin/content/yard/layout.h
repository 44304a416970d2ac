#pragma once

#include "standin/content/map_builder.h"

namespace Content::Yard {

/// Towards the sun, which stands in the south-west. East is +x and north +y.
inline const Vec3 SUN_DIRECTION = Normalize({-0.52f, -0.66f, 0.54f});

struct Lamp {
    Vec3 origin;
    Vec3 color; ///< The linear light that falls on a surface 64 units away
};

struct Scene {
    MapBuilder map;
    std::vector<Lamp> lamps;
};

/// The yard, not yet lit.
///
/// A walled court with a pool faces a house with an arcade and a tower. The door behind the arcade parts the two areas.
/// Beyond it a passage turns north, so that the court cannot see the misty cellar at its end.
Scene Layout();

} // namespace Content::Yard

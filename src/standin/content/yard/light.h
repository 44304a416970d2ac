#pragma once

#include "standin/content/yard/layout.h"

namespace Content::Yard {

/// Lights the scene's surfaces by the sun, the sky and its lamps, with the shadows of its brushes: lightmaps for faces
/// and patches, vertex colours for triangle soups, and the light grid.
void Bake(Scene& scene);

} // namespace Content::Yard

#pragma once

#include "standin/content/pak.h"

namespace Content::Yard {

/// The images of data/yard/scripts/yard.shader: colour and normal maps, leaves and flames with clear parts, and the
/// sky's cube and clouds.
void AddTextures(Pak& pak);

} // namespace Content::Yard

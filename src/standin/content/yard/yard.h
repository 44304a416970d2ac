#pragma once

#include "standin/content/pak.h"

namespace Content {

/// The sample map with its textures and baked light. Its materials are in data/yard/.
void AddYardAssets(Pak& pak);

} // namespace Content

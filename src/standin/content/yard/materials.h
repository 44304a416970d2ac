#pragma once

#include "standin/content/map_shapes.h"

// The materials of data/yard/scripts/yard.shader, with the sizes of their textures in the world.
namespace Content::Yard {

inline const MapMaterial PAVING("textures/yard/paving", 192);
inline const MapMaterial ASHLAR("textures/yard/ashlar", 192);
inline const MapMaterial PLASTER("textures/yard/plaster", 192);
inline const MapMaterial LIMESTONE("textures/yard/limestone", 96);
inline const MapMaterial VOUSSOIRS("textures/yard/voussoirs", 96);
inline const MapMaterial ROOF("textures/yard/roof", 96);
inline const MapMaterial WOOD("textures/yard/wood", 64, CONTENTS_SOLID, SURF_WOOD);
inline const MapMaterial MOSAIC("textures/yard/mosaic", 32);
inline const MapMaterial TERRACOTTA("textures/yard/terracotta", 64);
inline const MapMaterial IRON("textures/yard/iron", 32, CONTENTS_SOLID, SURF_METAL);
inline const MapMaterial DOOR("textures/yard/door", 128, CONTENTS_SOLID, SURF_WOOD);
inline const MapMaterial SHUTTER("textures/yard/shutter", 1, 0);
inline const MapMaterial WINDOW("textures/yard/window", 1, 0);

// These let light through where their textures are clear.
inline const MapMaterial LEAVES("textures/yard/leaves", 1, 0, SURF_ALPHASHADOW | SURF_NOMARKS);
inline const MapMaterial BLOSSOM("textures/yard/blossom", 1, 0, SURF_ALPHASHADOW | SURF_NOMARKS);
inline const MapMaterial CYPRESS("textures/yard/cypress", 1, 0, SURF_ALPHASHADOW | SURF_NOMARKS);
inline const MapMaterial BANNER("textures/yard/banner", 1, 0, SURF_ALPHASHADOW | SURF_NOMARKS);

// Translucent ones cast no shadow.
inline const MapMaterial WATER("textures/yard/water", 96, CONTENTS_WATER | CONTENTS_TRANSLUCENT, SURF_NOMARKS);
inline const MapMaterial HAZE("textures/yard/haze", 1, CONTENTS_TRANSLUCENT, SURF_NOLIGHTMAP | SURF_NOMARKS);
inline const MapMaterial MIST("textures/yard/mist", 128, CONTENTS_FOG | CONTENTS_TRANSLUCENT,
                              SURF_NOLIGHTMAP | SURF_NOMARKS);
inline const MapMaterial FLAME("textures/yard/flame", 32, CONTENTS_TRANSLUCENT, SURF_NOLIGHTMAP | SURF_NOMARKS);
inline const MapMaterial SKY("textures/yard/sky", 1024, CONTENTS_SOLID | CONTENTS_TRANSLUCENT,
                             SURF_SKY | SURF_NOLIGHTMAP | SURF_NOIMPACT | SURF_NOMARKS);
inline const MapMaterial MIRROR("textures/yard/mirror", 1, 0, SURF_NOLIGHTMAP | SURF_NOMARKS);
inline const MapMaterial PORTAL("textures/yard/portal", 1, 0, SURF_NOLIGHTMAP | SURF_NOMARKS);
/// Plays the base pak's video.
inline const MapMaterial SCREEN("textures/yard/screen", 1, 0, SURF_NOLIGHTMAP | SURF_NOMARKS);

/// For brushes that stand in for a shape that has none.
inline const MapMaterial CLIP("textures/yard/clip", 128, CONTENTS_SOLID | CONTENTS_TRANSLUCENT, SURF_NODRAW);

} // namespace Content::Yard

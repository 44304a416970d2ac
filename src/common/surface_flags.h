/*
 * Masks of one bit each, in two separate sets that are combined with a bitwise or. SURF_ values
 * describe a surface and CONTENTS_ values a volume, and the sets reuse the same bits: 0x10 is
 * SURF_NOIMPACT in one and CONTENTS_SLAG in the other. A number therefore means nothing until it
 * is known which set it belongs to, and the two must not be mixed in one variable.
 */
#pragma once

#include <cstdint>

// What materials and map files say about a surface and about the volume behind it. The values are stored in maps
// and known to the gamelogic modules.

inline constexpr uint32_t SURF_NODAMAGE = 0x1;
inline constexpr uint32_t SURF_SLICK = 0x2;
inline constexpr uint32_t SURF_SKY = 0x4;
inline constexpr uint32_t SURF_LADDER = 0x8;
inline constexpr uint32_t SURF_NOIMPACT = 0x10;
inline constexpr uint32_t SURF_NOMARKS = 0x20;
inline constexpr uint32_t SURF_SPLASH = 0x40;
inline constexpr uint32_t SURF_NODRAW = 0x80;
// 0x100 and 0x200 are not named here, so the values do not simply count on from the line above.
inline constexpr uint32_t SURF_NOLIGHTMAP = 0x400;
inline constexpr uint32_t SURF_POINTLIGHT = 0x800;
inline constexpr uint32_t SURF_METAL = 0x1000;
inline constexpr uint32_t SURF_NOSTEPS = 0x2000;
inline constexpr uint32_t SURF_NONSOLID = 0x4000;
inline constexpr uint32_t SURF_LIGHTFILTER = 0x8000;
inline constexpr uint32_t SURF_ALPHASHADOW = 0x10000;
inline constexpr uint32_t SURF_WOOD = 0x40000;
inline constexpr uint32_t SURF_GRASS = 0x80000;
inline constexpr uint32_t SURF_GRAVEL = 0x100000;
inline constexpr uint32_t SURF_GLASS = 0x200000;
inline constexpr uint32_t SURF_SNOW = 0x400000;
inline constexpr uint32_t SURF_ROOF = 0x800000;
inline constexpr uint32_t SURF_RUBBLE = 0x1000000;
inline constexpr uint32_t SURF_CARPET = 0x2000000;
inline constexpr uint32_t SURF_MONSTERSLICK = 0x4000000;
// The four directions have bits of their own and do not include SURF_MONSTERSLICK.
inline constexpr uint32_t SURF_MONSTERSLICK_WEST = 0x8000000;
inline constexpr uint32_t SURF_MONSTERSLICK_NORTH = 0x10000000;
inline constexpr uint32_t SURF_MONSTERSLICK_EAST = 0x20000000;
inline constexpr uint32_t SURF_MONSTERSLICK_SOUTH = 0x40000000;

inline constexpr uint32_t CONTENTS_SOLID = 0x1;
// Lava, slag and water are neighbouring bits; together they make the mask 0x38.
inline constexpr uint32_t CONTENTS_LAVA = 0x8;
inline constexpr uint32_t CONTENTS_SLAG = 0x10;
inline constexpr uint32_t CONTENTS_WATER = 0x20;
inline constexpr uint32_t CONTENTS_FOG = 0x40;
inline constexpr uint32_t CONTENTS_CLIPMISSILE = 0x80;
inline constexpr uint32_t CONTENTS_AREAPORTAL = 0x8000;
inline constexpr uint32_t CONTENTS_PLAYERCLIP = 0x10000;
inline constexpr uint32_t CONTENTS_MONSTERCLIP = 0x20000;
inline constexpr uint32_t CONTENTS_CLUSTERPORTAL = 0x100000;
inline constexpr uint32_t CONTENTS_DONOTENTER = 0x200000;
// A bit apart from CONTENTS_DONOTENTER, so testing for one does not find the other.
inline constexpr uint32_t CONTENTS_DONOTENTER_LARGE = 0x400000;
inline constexpr uint32_t CONTENTS_ORIGIN = 0x1000000;
inline constexpr uint32_t CONTENTS_DETAIL = 0x8000000;
inline constexpr uint32_t CONTENTS_STRUCTURAL = 0x10000000;
inline constexpr uint32_t CONTENTS_TRANSLUCENT = 0x20000000;
// The top bit, which would make a signed 32-bit integer negative; keep such masks unsigned.
inline constexpr uint32_t CONTENTS_NODROP = 0x80000000;

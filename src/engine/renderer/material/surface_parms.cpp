/*
 * Turns the name of a surface parameter into bits on a material, by a lookup in a constant table
 * and an OR into the shader's surface and content flags. Bits are only added here, so several
 * parameters combine and their order does not matter. The result tells a known name from an
 * unknown one, which leaves the shader untouched.
 */
#include "common/surface_flags.h"
#include "engine/renderer/material/material_parser.h"

namespace {

// The zero defaults let a row end after its surface flags, or after the name alone.
struct InfoParm {
    std::string_view name;
    uint32_t surfaceFlags = 0;
    uint32_t contentFlags = 0;
};

// The middle column is the surface flags, so a row with content flags needs its explicit 0:
// without it, the content bits would land in surfaceFlags. Several names may share a bit, as
// 'metal' and 'metalsteps' do.
constexpr InfoParm infoParms[] = {
    {"clipmissile", 0, CONTENTS_CLIPMISSILE},
    {"water", 0, CONTENTS_WATER},
    {"slag", 0, CONTENTS_SLAG},
    {"lava", 0, CONTENTS_LAVA},
    {"playerclip", 0, CONTENTS_PLAYERCLIP},
    {"monsterclip", 0, CONTENTS_MONSTERCLIP},
    {"nodrop", 0, CONTENTS_NODROP},
    {"blood", 0, CONTENTS_WATER},
    {"origin", 0, CONTENTS_ORIGIN},
    {"trans", 0, CONTENTS_TRANSLUCENT},
    {"translucent", 0, CONTENTS_TRANSLUCENT},
    {"detail", 0, CONTENTS_DETAIL},
    {"structural", 0, CONTENTS_STRUCTURAL},
    {"areaportal", 0, CONTENTS_AREAPORTAL},
    {"clusterportal", 0, CONTENTS_CLUSTERPORTAL},
    {"donotenter", 0, CONTENTS_DONOTENTER},
    {"donotenterlarge", 0, CONTENTS_DONOTENTER_LARGE},
    {"fog", 0, CONTENTS_FOG},
    {"nonsolid", SURF_NONSOLID},
    {"sky", SURF_SKY},
    {"lightfilter", SURF_LIGHTFILTER},
    {"alphashadow", SURF_ALPHASHADOW},
    {"hint", SURF_NODRAW},
    {"slick", SURF_SLICK},
    {"noimpact", SURF_NOIMPACT},
    {"nomarks", SURF_NOMARKS},
    {"nooverlays", SURF_NOMARKS},
    {"ladder", SURF_LADDER},
    {"nodamage", SURF_NODAMAGE},
    {"monsterslick", SURF_MONSTERSLICK},
    {"glass", SURF_GLASS},
    {"splash", SURF_SPLASH},
    {"metal", SURF_METAL},
    {"metalsteps", SURF_METAL},
    {"nosteps", SURF_NOSTEPS},
    {"wood", SURF_WOOD},
    {"woodsteps", SURF_WOOD},
    {"grasssteps", SURF_GRASS},
    {"gravelsteps", SURF_GRAVEL},
    {"carpetsteps", SURF_CARPET},
    {"snowsteps", SURF_SNOW},
    {"roofsteps", SURF_ROOF},
    {"rubble", SURF_RUBBLE},
    {"nodraw", SURF_NODRAW},
    {"pointlight", SURF_POINTLIGHT},
    {"nolightmap", SURF_NOLIGHTMAP},
    {"monsterslicknorth", SURF_MONSTERSLICK_NORTH},
    {"monsterslickeast", SURF_MONSTERSLICK_EAST},
    {"monsterslicksouth", SURF_MONSTERSLICK_SOUTH},
    {"monsterslickwest", SURF_MONSTERSLICK_WEST},

    // Known, without effect on drawing.
    {"nodlight"},
    {"stone"},
    {"cardboard"},
    {"liquid"},
    {"plastic"},
    {"ricochet"},
    {"surftype10"},
    {"surftype11"},
    {"surftype12"},
    {"surftype13"},
    {"surftype14"},
    {"surftype15"},
    {"trigger"},
    {"flashlight_trigger"},
    {"aassolid"},
    {"aasobstacle"},
    {"nullNormal"},
    {"discrete"},
};

} // namespace

bool ApplySurfaceParm(std::string_view name, shader_t& shader) {
    const InfoParm* parm = FindByName(infoParms, name);
    if (!parm)
        return false;
    // A row without flags ORs in zeros, so 'trigger' changes nothing and still counts as known.
    // 'trans' followed by 'nomarks' leaves one content bit and one surface bit set.
    shader.surfaceFlags |= parm->surfaceFlags;
    shader.contentFlags |= parm->contentFlags;
    return true;
}

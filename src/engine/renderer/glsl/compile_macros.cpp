/*
 * Holds what each macro needs and rules out, and judges a program's choice of macros by it. The
 * table is indexed by the macro's own number, whereas a choice counts positions in one program's
 * list; IsLegalPermutation translates between the two.
 */
#include "engine/renderer/glsl/compile_macros.h"

#include <iterator>

#include "engine/renderer/gl/config.h"

namespace {

constexpr uint32_t Bit(CompileMacro macro) {
    return 1u << macro;
}

struct MacroInfo {
    std::string_view name;
    uint32_t excludes = 0; ///< Said on one side only.
    AttributeBits attributes = 0;
    bool (*usable)() = nullptr;
};

// Must follow the order of the enum. The assertion below compares only the count and would not
// notice two rows that changed places.
constexpr MacroInfo MACROS[] = {
    {.name = "USE_BSP_SURFACE", .excludes = Bit(USE_GRID_DELUXE_MAPPING)},
    {.name = "USE_VERTEX_SKINNING",
     .excludes = Bit(USE_VERTEX_ANIMATION),
     .attributes = ATTR_BONE_FACTORS,
     .usable = [] { return glConfig2.vertexSkinningAvailable; }},
    {.name = "USE_VERTEX_ANIMATION", .attributes = ATTR_POSITION2 | ATTR_QTANGENT2},
    {.name = "USE_TCGEN_ENVIRONMENT", .excludes = Bit(USE_TCGEN_LIGHTMAP), .attributes = ATTR_QTANGENT},
    {.name = "USE_TCGEN_LIGHTMAP"},
    {.name = "USE_DELUXE_MAPPING",
     .excludes = Bit(USE_GRID_LIGHTING) | Bit(USE_GRID_DELUXE_MAPPING),
     .usable = [] { return glConfig2.deluxeMapping; }},
    {.name = "USE_GRID_LIGHTING"},
    {.name = "USE_GRID_DELUXE_MAPPING", .usable = [] { return glConfig2.deluxeMapping; }},
    {.name = "USE_HEIGHTMAP_IN_NORMALMAP", .usable = [] { return glConfig2.normalMapping || glConfig2.reliefMapping; }},
    {.name = "USE_RELIEF_MAPPING", .usable = [] { return glConfig2.reliefMapping; }},
    {.name = "USE_REFLECTIVE_SPECULAR",
     .excludes = Bit(USE_PHYSICAL_MAPPING),
     .usable = [] { return glConfig2.specularMapping; }},
    {.name = "USE_SHADOWING"},
    {.name = "LIGHT_DIRECTIONAL"},
    {.name = "USE_DEPTH_FADE"},
    {.name = "USE_PHYSICAL_MAPPING", .usable = [] { return glConfig2.physicalMapping; }},
};
static_assert(std::size(MACROS) == NUM_COMPILE_MACROS);

} // namespace

std::string_view MacroName(CompileMacro macro) {
    return MACROS[macro].name;
}

AttributeBits MacroAttributes(CompileMacro macro) {
    return MACROS[macro].attributes;
}

bool IsLegalPermutation(std::span<const CompileMacro> macros, MacroBits chosen) {
    uint32_t present = 0;
    uint32_t excluded = 0;
    for (size_t i = 0; i < macros.size(); i++) {
        if (!(chosen >> i & 1))
            continue;
        const MacroInfo& info = MACROS[macros[i]];
        if (info.usable && !info.usable())
            return false;
        present |= Bit(macros[i]);
        excluded |= info.excludes;
    }
    // Tested once all chosen macros are gathered, so an exclusion works whichever side states it
    // and whichever comes first. USE_VERTEX_SKINNING is number 1 and USE_VERTEX_ANIMATION number
    // 2: with both on, present is 6 and excluded is 4, and the choice is refused. Choosing nothing
    // is legal.
    return !(present & excluded);
}

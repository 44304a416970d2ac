#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/geometry.h"
#include "common/limits.h"
#include "common/text.h"

// The records of a map file, byte for byte. common/map_file.h reads and checks them.

/// Both versions have the same layout.
inline constexpr int32_t BSP_VERSION = 47;
inline constexpr int32_t BSP_VERSION_G3 = 46;

/// The side of a lightmap inside the file, in RGB pixels.
inline constexpr int LIGHTMAP_SIZE = 128;
inline constexpr size_t LIGHTMAP_BYTES = LIGHTMAP_SIZE * LIGHTMAP_SIZE * 3;

/// A snapshot has one bit for each area.
inline constexpr int MAX_MAP_AREAS = 256;

/// A brush begins with the sides of its bounding box: -x, +x, -y, +y, -z, +z.
inline constexpr int AXIAL_BRUSH_SIDES = 6;

enum lumpType_t : int32_t {
    LUMP_ENTITIES,
    LUMP_SHADERS,
    LUMP_PLANES,
    LUMP_NODES,
    LUMP_LEAFS,
    LUMP_LEAFSURFACES,
    LUMP_LEAFBRUSHES,
    LUMP_MODELS,
    LUMP_BRUSHES,
    LUMP_BRUSHSIDES,
    LUMP_DRAWVERTS,
    LUMP_DRAWINDEXES,
    LUMP_FOGS,
    LUMP_SURFACES,
    LUMP_LIGHTMAPS,
    LUMP_LIGHTGRID,
    LUMP_VISIBILITY,
    HEADER_LUMPS,
};

struct lump_t {
    int32_t fileofs;
    int32_t filelen;
};

struct dheader_t {
    std::array<char, 4> ident; ///< Nobody checks it.
    int32_t version;
    std::array<lump_t, HEADER_LUMPS> lumps;
};

struct dshader_t {
    std::string_view Name() const { return Str::FromField(shader); }

    std::array<char, MAX_GPATH> shader;
    uint32_t surfaceFlags;
    uint32_t contentFlags;
};

using dplane_t = plane_t;

/// Turns a node's negative child into a leaf number, and back.
constexpr int32_t LeafOfChild(int32_t child) {
    return -1 - child;
}

struct dnode_t {
    int32_t planeNum;
    std::array<int32_t, 2> children; ///< Front and back. A negative one is a leaf.
    glm::ivec3 mins;
    glm::ivec3 maxs;
};

struct dleaf_t {
    int32_t cluster; ///< -1 for none
    int32_t area;    ///< -1 for none
    glm::ivec3 mins;
    glm::ivec3 maxs;
    int32_t firstLeafSurface;
    int32_t numLeafSurfaces;
    int32_t firstLeafBrush;
    int32_t numLeafBrushes;
};

/// Model 0 is the world; the others are brush models.
struct dmodel_t {
    Vec3 mins;
    Vec3 maxs;
    int32_t firstSurface;
    int32_t numSurfaces;
    int32_t firstBrush;
    int32_t numBrushes;
};

/// A convex volume: what lies behind all of its sides.
struct dbrush_t {
    int32_t firstSide;
    int32_t numSides;
    int32_t shaderNum;
};

struct dbrushside_t {
    int32_t planeNum;
    int32_t shaderNum;
};

struct drawVert_t {
    Vec3 xyz;
    Vec2 st;
    Vec2 lightmap;
    Vec3 normal;
    std::array<uint8_t, 4> color;
};

struct dfog_t {
    std::string_view Name() const { return Str::FromField(shader); }

    std::array<char, MAX_GPATH> shader;
    int32_t brushNum;    ///< -1 for a fog that fills the world
    int32_t visibleSide; ///< Counted from the brush's first side; -1 for none
};

enum mapSurfaceType_t : int32_t { MST_BAD, MST_PLANAR, MST_PATCH, MST_TRIANGLE_SOUP, MST_FLARE, MST_FOLIAGE };

struct dsurface_t {
    int32_t shaderNum;
    int32_t fogNum; ///< -1 for none
    mapSurfaceType_t surfaceType;
    int32_t firstVert;
    int32_t numVerts;
    int32_t firstIndex;
    int32_t numIndexes;
    int32_t lightmapNum; ///< Its low 16 bits, signed; -1 for none
    int32_t lightmapX;
    int32_t lightmapY;
    int32_t lightmapWidth;
    int32_t lightmapHeight;
    Vec3 lightmapOrigin; ///< A flare's origin
    /// A face has its normal in [2], a patch the corners of its bounds in [0] and [1], a flare its colour in [0] and
    /// its normal in [2].
    std::array<Vec3, 3> lightmapVecs;
    int32_t patchWidth;
    int32_t patchHeight;
};

struct dgridpoint_t {
    std::array<uint8_t, 3> ambient;
    std::array<uint8_t, 3> directed;
    /// The polar angle and the azimuth of the direction to the light, in 255ths of a turn.
    std::array<uint8_t, 2> latLong;
};

static_assert(sizeof(dheader_t) == 144 && sizeof(dshader_t) == 72 && sizeof(dnode_t) == 36 && sizeof(dleaf_t) == 48);
static_assert(sizeof(dmodel_t) == 40 && sizeof(dbrush_t) == 12 && sizeof(dbrushside_t) == 8 && sizeof(dfog_t) == 72);
static_assert(sizeof(drawVert_t) == 44 && sizeof(dgridpoint_t) == 8 && sizeof(dsurface_t) == 104);
static_assert(offsetof(dsurface_t, lightmapOrigin) == 48 && offsetof(dsurface_t, patchWidth) == 96);

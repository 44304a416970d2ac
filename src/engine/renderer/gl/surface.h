#pragma once

#include <array>
#include <cstdint>

#include "common/tangents.h"

/// A batch holds fewer than these, and so must a surface that is copied into one.
inline constexpr uint32_t SHADER_MAX_VERTEXES = 10'000;
inline constexpr uint32_t SHADER_MAX_INDEXES = 60'000;

enum surfaceType_t : int32_t {
    SF_BAD,
    SF_SKIP,
    SF_FACE,
    SF_GRID,
    SF_TRIANGLES,
    SF_POLY,
    SF_MDV,
    SF_MD5,
    SF_IQM,
    SF_FLARE,
    SF_ENTITY,
    SF_VBO_MESH,
    SF_VBO_MD5MESH,
    SF_VBO_MDVMESH,
    SF_NUM_SURFACE_TYPES
};

/// The base of every record that can be drawn. Its type says which derived record it is.
struct surface_t {
    surfaceType_t surfaceType;
};

/// A vertex of a world surface.
struct srfVert_t {
    Vec3 xyz;
    Vec2 st;
    Vec2 lightmap; ///< Follows `st`, so that the two are one attribute.
    Vec3 normal;
    qtangent_t qtangent;
    std::array<uint8_t, 4> lightColor;
};

struct srfTriangle_t {
    std::array<int32_t, 3> indexes; ///< Into the surface's own vertices.
};

#pragma once

#include <cstdint>

#include "abi/poly_vert.h"
#include "engine/renderer/gl/surface.h"

struct shader_t;
struct trRefEntity_t;

/// A surface that a view draws.
struct drawSurf_t {
    // The fields of the sort key, from the least significant.
    static constexpr int ORDER_BITS = 16;
    static constexpr int FOG_BITS = 13;
    static constexpr int ENTITY_BITS = 10;
    static constexpr int LIGHTMAP_BITS = 9;
    static constexpr int MATERIAL_BITS = 16;

    /// `entityNum` is -1 for the world, `lightmapNum` -1 for none. Each value is cut to its field.
    static constexpr uint64_t MakeSortKey(int sortedIndex, int lightmapNum, int entityNum, int fogNum, int order) {
        uint64_t key = Cut(sortedIndex, MATERIAL_BITS);
        key = key << LIGHTMAP_BITS | Cut(lightmapNum + 1, LIGHTMAP_BITS);
        key = key << ENTITY_BITS | Cut(entityNum + 1, ENTITY_BITS);
        key = key << FOG_BITS | Cut(fogNum, FOG_BITS);
        return key << ORDER_BITS | Cut(order, ORDER_BITS);
    }

    int FogNum() const { return static_cast<int>(Cut(sortKey >> ORDER_BITS, FOG_BITS)); }
    int LightmapNum() const {
        return static_cast<int>(Cut(sortKey >> (ORDER_BITS + FOG_BITS + ENTITY_BITS), LIGHTMAP_BITS)) - 1;
    }

    trRefEntity_t* entity; ///< tr.worldEntity for the world and for polygons.
    const surface_t* surface;
    shader_t* shader;
    uint64_t sortKey;
    drawSurf_t* depthSurface; ///< The companion that draws the material's depth pass. Sorting does not update it.
    bool bspSurface;          ///< It belongs to the map.
    bool isDepthPass;         ///< It is such a companion.

private:
    static constexpr uint64_t Cut(uint64_t value, int bits) { return value & ((uint64_t{1} << bits) - 1); }
};

/// A polygon of a scene.
struct srfPoly_t : surface_t {
    int hShader;
    int16_t numVerts;
    int16_t fogIndex;        ///< 0 for none.
    const polyVert_t* verts; ///< In the frame's pool.
};

/// Adds a surface of tr.currentEntity to the view being built, with the companion that its material may have. It is
/// ignored once the frame is full.
void R_AddDrawSurf(const surface_t* surface, shader_t* shader, int lightmapNum, int fogNum, bool bspSurface);

/// Sorts the surfaces of the view being built, and finds where each material sort starts. Drops on SS_BAD.
void R_SortDrawSurfs();

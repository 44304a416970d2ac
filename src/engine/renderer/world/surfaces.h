#pragma once

#include <span>

#include "common/frustum.h"
#include "engine/renderer/gl/surface.h"

struct IBO_t;
struct VBO_t;
struct shader_t;

// The records of a map's surfaces. They and their arrays are in the hunk.

/// Where a map's bounds start before points are added.
inline constexpr Bounds CLEARED_BOUNDS{Vec3(99999), Vec3(-99999)};

/// What can be culled, and lies in static buffers: SF_FACE, SF_GRID, SF_TRIANGLES and SF_VBO_MESH.
struct srfBounded_t : surface_t {
    /// Also fits the sphere around them.
    void SetBounds(const Bounds& box) {
        bounds = box;
        origin = box.Center();
        radius = glm::length(box.maxs - origin);
    }

    Bounds bounds;
    Vec3 origin;
    float radius;

    int firstIndex; ///< In `ibo`.
    VBO_t* vbo;     ///< Both are null for a surface without a static copy.
    IBO_t* ibo;
};

/// A triangle soup, and the base of faces and patches.
struct srfTriangles_t : srfBounded_t {
    std::span<srfVert_t> verts;
    std::span<srfTriangle_t> triangles;
};

struct srfSurfaceFace_t : srfTriangles_t {
    cplane_t plane;
};

/// A curved patch. Its vertices are row after row, and each cell is two triangles in the same order.
struct srfGridMesh_t : srfTriangles_t {
    int width;
    int height;

    /// Patches that agree in both form a group, whose shared edges are kept from cracking.
    Vec3 lodOrigin;
    float lodRadius;
    /// For each column and each row: 0 if it is always drawn, and the larger the sooner it could be dropped.
    std::span<float> widthLodError;
    std::span<float> heightLodError;
};

/// A range of an index buffer.
struct srfVBOMesh_t : srfBounded_t {
    shader_t* shader;
    int lightmapNum;
    int fogIndex;
    int numIndexes;
    int numVerts;
};

struct srfFlare_t : surface_t {
    Vec3 origin;
    Vec3 normal;
    Vec3 color;
};

/// Whether the record is a srfTriangles_t.
inline bool HasTriangles(const surface_t& surface) {
    return surface.surfaceType == SF_FACE || surface.surfaceType == SF_GRID || surface.surfaceType == SF_TRIANGLES;
}

/// Whether the record is a srfBounded_t.
inline bool HasBounds(const surface_t& surface) {
    return HasTriangles(surface) || surface.surfaceType == SF_VBO_MESH;
}

/// A surface of the map, with what it is drawn with.
struct bspSurface_t {
    int viewCount = -1;      ///< The last view that took it.
    int lightCount = -1;     ///< The last light that took it.
    int interactionBits = 0; ///< The kinds of interaction that this light has with it so far.

    int16_t lightmapNum = -1; ///< -1 for none. It may lie outside the lists of images.
    int16_t fogIndex = 0;     ///< Always within the world's fogs; 0 for none.
    shader_t* shader = nullptr;
    surface_t* data = nullptr;
};

/// A brush model: a part of the map that moves as one. The first is the world itself.
struct bspModel_t {
    Bounds bounds;
    std::span<bspSurface_t> surfaces;
};

#pragma once

#include <vector>

#include "engine/renderer/world/world.h"

/// What goes into the world's vertex and index buffers.
struct StaticGeometry {
    std::vector<srfVert_t> verts;
    std::vector<srfTriangle_t> triangles;
    std::vector<srfBounded_t*> users; ///< The records that draw a range of it.
};

/// Lays out the surfaces that need no work on the CPU, those that can share a draw call next to each other, and with
/// r_mergeLeafSurfaces makes one surface of such neighbours in a leaf. Needs no GL. Empty if there is no triangle.
StaticGeometry R_PackWorldSurfaces(world_t& world);

/// Packs the surfaces and gives them their buffers.
void R_CreateWorldBuffers(world_t& world);

/// Lists the distinct view surfaces of each leaf. After the surfaces have been merged.
void R_ListLeafDrawSurfaces(world_t& world);

const srfVBOMesh_t& R_CreateSkyboxMesh();

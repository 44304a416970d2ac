#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/frustum.h"
#include "common/map_file.h"
#include "engine/server/collision/patch_collide.h"

// What the server knows of the current map. Main thread only.

struct cNode_t {
    const cplane_t* plane;
    std::array<int32_t, 2> children; ///< Front and back. A negative one is a leaf.
};

struct cLeaf_t {
    int32_t cluster = 0; ///< -1 for none
    int32_t area = 0;    ///< -1 for none
    std::span<const int32_t> brushes;
    std::span<const int32_t> surfaces;
};

struct cModel_t {
    Bounds bounds{};
    cLeaf_t leaf; ///< Its own brushes and surfaces; the world has none here
};

struct cBrushSide_t {
    const cplane_t* plane;
    uint32_t surfaceFlags;
};

struct cBrush_t {
    uint32_t contents;
    Bounds bounds;
    std::span<const cBrushSide_t> sides;
};

struct cArea_t {
    int32_t floodNum = 0; ///< Equal for areas that open portals connect
    uint32_t floodValid = 0;
};

struct cSurface_t {
    uint32_t surfaceFlags;
    uint32_t contents;
    mapSurfaceType_t type;
    cPatchCollide_t collide;
};

/// Its records point into its own tables, so it can be moved but not copied.
struct cMap_t {
    std::vector<dshader_t> shaders;
    std::vector<cBrushSide_t> brushSides;
    std::vector<cplane_t> planes;
    std::vector<cNode_t> nodes;
    std::vector<cLeaf_t> leafs;
    std::vector<int32_t> leafBrushes;
    std::vector<int32_t> leafSurfaces;
    std::vector<cModel_t> subModels;
    std::vector<int32_t> modelNumbers; ///< 0, 1, 2 and so on: the lists of the submodels are stretches of it
    std::vector<cBrush_t> brushes;

    MapVisibility visibility;
    bool vised = false; ///< Otherwise there is a single row, which sees every cluster

    std::string entityString;

    std::vector<cArea_t> areas;
    std::vector<int32_t> areaPortals; ///< How many open portals join two areas, with a row for each area
    uint32_t floodValid = 0;

    std::vector<std::unique_ptr<cSurface_t>> surfaces; ///< Null for a surface without collision
    bool perPolyCollision = false;
};

extern cMap_t cm;

/// Replaces `cm` by "maps/<name>.bsp", with the entities of "maps/<name>.ent" if there are any. Drops on any fault.
void CM_LoadMap(std::string_view name);

/// The part of CM_LoadMap that needs no file system. An empty `entities` leaves the map its own.
cMap_t CM_ParseMap(std::string_view name, ByteSpan file, std::string_view entities);

void CM_ClearMap();

/// The leaf that holds a point. Drops when no map is loaded.
const cLeaf_t& CM_PointLeaf(Vec3 point);

/// The clusters that may be seen from one. A cluster outside the map gets the first row.
ClusterRow CM_ClusterPVS(int cluster);

/// Whether open portals join two areas. Always true under "cm_noAreas"; otherwise false when either is negative, and a
/// drop when either is too high.
bool CM_AreasConnected(int area1, int area2);

/// Whether "cm_noAreas" makes every area connected to every other.
bool CM_NoAreas();

/// Sets the bit of each area connected to a leaf's area, or all bits for area -1 and under "cm_noAreas". Clears none.
/// Returns the number of bytes that the map's areas take.
int CM_WriteAreaBits(std::span<uint8_t, MAX_MAP_AREAS / 8> bits, int area);

/// Counts one portal between two areas as opened or closed. A negative area does nothing; one too high drops.
void CM_AdjustAreaPortalState(int area1, int area2, bool open);

/// Gives the areas their flood numbers from the portal counts.
void CM_FloodAreaConnections();

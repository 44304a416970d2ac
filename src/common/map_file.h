#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/map_format.h"
#include "common/result.h"

/// A leaf's cluster is below this. It bounds the row that a map without visibility data is given.
inline constexpr int MAX_MAP_CLUSTERS = 1 << 20;

/// No path from the root to a leaf passes more nodes, so a walk of the tree may recurse.
inline constexpr int MAX_TREE_DEPTH = 4096;

/// Chooses the lumps that are read and checked. The others stay empty and may hold anything.
enum class MapUse {
    /// Everything but fogs, lightmaps and the light grid. Only patches and triangle soups have their vertex and index
    /// ranges checked, and the indexes themselves are the caller's to check.
    COLLISION,
    /// Everything but the leafs' brushes. Brushes and their sides are read only if there are fogs, and checked only as
    /// far as a fog uses them. A leaf's area may be any number.
    DRAWING,
};

/// Why a map is refused. A loader words the kinds for which it has messages and uses Describe for the rest.
struct MapFault {
    enum class Kind {
        NO_HEADER,
        VERSION,        ///< `number` is the version
        OUTSIDE_FILE,   ///< The lump is not within the file
        LUMP_SIZE,      ///< The lump is no whole number of records
        EMPTY_LUMP,     ///< The lump must have a record
        SHADER_NUMBER,  ///< A brush side, brush or surface names the material `number`
        SURFACE_NUMBER, ///< A leaf lists the surface `number`
        SURFACE_TYPE,   ///< `number` is the type; only for drawing
        VERTEX_INDEX,   ///< Surface `number` has a triangle outside its vertices; only for drawing
        FOG_BRUSH,      ///< Fog `number` names no brush
        FOG_SIDE,       ///< The brush of fog `number` lacks its axial sides
        REFERENCE,      ///< Record `number` of the lump has some other number or range outside its table
        TREE,           ///< Node `number` is reached twice or lies too deep
        AREA,           ///< A leaf has the area `number`, which is too high; only for collision
        VISIBILITY,     ///< The rows are not what their header says
    };

    /// A phrase such as "lump 3 (nodes) is empty".
    std::string Describe() const;

    Kind kind;
    lumpType_t lump = LUMP_ENTITIES;
    int32_t number = 0;
};

/// One row of the visibility table.
struct ClusterRow {
    /// False for a cluster outside the map.
    bool Sees(int cluster) const {
        return cluster >= 0 && cluster < numClusters && bits[cluster >> 3] >> (cluster & 7) & 1;
    }

    std::span<const uint8_t> bits;
    int32_t numClusters = 0;
};

struct MapVisibility {
    /// A cluster outside the table has an empty row.
    ClusterRow Row(int cluster) const;

    int32_t numClusters = 0;
    int32_t clusterBytes = 0; ///< Has a bit for every cluster
    std::vector<uint8_t> rows;
};

/// The records of a map file, in which every number and range that refers to another table lies inside it, the nodes
/// form a tree, and there is a node, a leaf and a model. Floats are as the file has them, NaN included.
struct MapFile {
    /// Copies what it needs from `file`.
    static Result<MapFile, MapFault> Read(ByteSpan file, MapUse use);

    /// A patch gives its control points, row by row, or none unless both of its sizes are positive.
    std::span<const drawVert_t> Vertices(const dsurface_t& surface) const;
    /// Three for each triangle, counted from the surface's first vertex; a remainder is left out.
    std::span<const int32_t> Indexes(const dsurface_t& surface) const;
    std::span<const int32_t> Surfaces(const dleaf_t& leaf) const;
    std::span<const int32_t> Brushes(const dleaf_t& leaf) const;
    std::span<const dbrushside_t> Sides(const dbrush_t& brush) const;

    /// The box of its axial sides.
    Bounds BrushBounds(const dbrush_t& brush) const;
    /// The plane of the fog's visible side, facing out of the fog. A fog without a brush has none.
    std::optional<plane_t> FogSurface(const dfog_t& fog) const;
    /// A point on a node's plane counts as in front of it.
    const dleaf_t& LeafAt(Vec3 point) const;

    dheader_t header;
    std::string entities; ///< Up to the lump's first zero byte
    std::vector<dshader_t> shaders;
    std::vector<dplane_t> planes;
    std::vector<dnode_t> nodes;
    std::vector<dleaf_t> leafs; ///< A cluster may lie beyond the visibility table
    std::vector<int32_t> leafSurfaces;
    std::vector<int32_t> leafBrushes;
    std::vector<dmodel_t> models;
    std::vector<dbrush_t> brushes;
    std::vector<dbrushside_t> brushSides;
    std::vector<drawVert_t> drawVerts;
    std::vector<int32_t> drawIndexes;
    std::vector<dfog_t> fogs;
    std::vector<dsurface_t> surfaces; ///< A fogNum outside the fogs has become -1
    Bytes lightmaps;                  ///< Whole images of LIGHTMAP_BYTES; a remainder is left out
    /// A remainder is left out here too: the header has the lump's true length.
    std::vector<dgridpoint_t> lightGrid;
    std::optional<MapVisibility> visibility;

    /// One more than the highest that any leaf has.
    int32_t numLeafClusters = 0;
    /// Likewise; only for collision.
    int32_t numAreas = 0;
};

/// The first entity of a map's entity text, as views into that text.
struct Worldspawn {
    struct Pair {
        std::string_view key;
        std::string_view value;
    };

    /// Leaves out keys with an empty value.
    explicit Worldspawn(std::string_view entities);

    std::vector<Pair> pairs;
    bool closed = false; ///< False if the text ended before the closing brace
};

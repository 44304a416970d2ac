#pragma once

#include <string_view>

#include "common/tokenizer.h"
#include "engine/renderer/world/surfaces.h"

/// The number of clusters whose visible nodes stay marked.
inline constexpr int MAX_VISCOUNTS = 5;
inline constexpr int MAX_LEAF_LIST = 32;
/// Half the extent of a fog that fills the world.
inline constexpr float MAX_WORLD_COORD = 131072;
/// The `contents` of an inner node.
inline constexpr int CONTENTS_NODE = -1;

/// The two-step table: row r marks every cluster that a cluster that r sees can see, in the layout of `vis`. Where
/// clusters see far, the whole table is clusters x seen x row bytes of work, more than all the rest of a load, while
/// few rows are ever asked for; so a row is worked out the first time it is asked for, and kept. Main thread only, as
/// the hunk is.
class TwoStepRows {
public:
    TwoStepRows() = default;
    /// Over `vis`, which holds `numClusters` rows of `clusterBytes`. Takes room for as many rows from the hunk.
    TwoStepRows(std::span<const uint8_t> vis, int numClusters, int clusterBytes);

    /// Empty when the map has no visibility.
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    /// Of a cluster in the table.
    std::span<const uint8_t> Row(int cluster);

private:
    std::span<const uint8_t> vis_;
    int numClusters_ = 0;
    size_t clusterBytes_ = 0;
    std::span<uint8_t> rows_;
    std::span<uint8_t> built_;
};

/// An inner node or a leaf of the map's tree.
struct bspNode_t {
    bool IsLeaf() const { return contents != CONTENTS_NODE; }

    int contents = 0;
    std::array<int, MAX_VISCOUNTS> visCounts{-1}; ///< One stamp for each marked cluster.
    Bounds bounds{};
    bspNode_t* parent = nullptr; ///< Null for the root, and for what it does not reach. A shared leaf has its last.

    // Of an inner node.
    const cplane_t* plane = nullptr;
    std::array<bspNode_t*, 2> children{}; ///< Front and back.

    // Of a leaf. Cluster and area are -1 for none, and have no upper bound.
    int cluster = 0;
    int area = 0;
    int firstMarkSurface = 0;
    int numMarkSurfaces = 0;
    int firstDrawSurface = 0; ///< In the world's leafDrawSurfaces.
    int numDrawSurfaces = 0;
};

struct fog_t {
    int originalBrushNumber; ///< -1 for a fog that fills the world.
    Bounds bounds;
    Vec4 color;
    float tcScale; ///< From a distance to a coordinate of the fog image.
    Vec4 fogParms; ///< The material's colour, and the depth at which it is opaque.
    bool hasSurface;
    plane_t surfacePlane; ///< Faces into the fog.
};

/// A point of the light grid, as a texel of the first grid image. It is black where there is no sample.
struct bspGridPoint1_t {
    std::array<uint8_t, 3> color; ///< The mean of the ambient and the directed colour.
    uint8_t ambientPart;
};

/// The same point as a texel of the second image.
struct bspGridPoint2_t {
    std::array<uint8_t, 3> direction; ///< Towards the light: 128 + 127 times the unit vector.
    uint8_t unused;
};

/// A loaded map. It and all that it points to are in the hunk.
struct world_t {
    std::span<bspNode_t> Leafs() const { return nodes.subspan(numDecisionNodes); }

    std::span<bspSurface_t*> MarkSurfaces(const bspNode_t& leaf) const {
        return markSurfaces.subspan(leaf.firstMarkSurface, leaf.numMarkSurfaces);
    }
    std::span<bspSurface_t*> ViewSurfaces(const bspNode_t& leaf) const {
        return viewSurfaces.subspan(leaf.firstMarkSurface, leaf.numMarkSurfaces);
    }
    std::span<bspSurface_t*> DrawSurfaces(const bspNode_t& leaf) const {
        return leafDrawSurfaces.subspan(leaf.firstDrawSurface, leaf.numDrawSurfaces);
    }

    std::string_view name;     ///< "maps/arena.bsp"
    std::string_view baseName; ///< "arena"
    int dataSize;              ///< The bytes of hunk that it took.

    std::span<bspModel_t> models; ///< Never empty.
    std::span<cplane_t> planes;
    std::span<bspNode_t> nodes; ///< The inner nodes, of which the first is the root, and then the leafs.
    int numDecisionNodes;       ///< The inner nodes: at least one.

    /// What scenes with REFDEF_LEAFLIST draw. The first of them fills it.
    std::array<bspNode_t*, MAX_LEAF_LIST> leafList;
    int numLeafList;

    std::span<bspSurface_t> surfaces;      ///< In the order of the file.
    std::span<bspSurface_t*> markSurfaces; ///< The surfaces of each leaf.
    std::span<bspSurface_t*> viewSurfaces; ///< What to draw for each of those: itself, or the merged surface it is in.
    std::span<bspSurface_t> mergedSurfaces;
    /// The view surfaces of each leaf, each once, in the order in which they first come: the members of a merged
    /// surface are many entries of the leaf, and it is drawn once.
    std::span<bspSurface_t*> leafDrawSurfaces;
    VBO_t* vbo; ///< Both are null when no surface can be drawn from static buffers.
    IBO_t* ibo;

    std::span<fog_t> fogs; ///< The first is all zero, and stands for no fog.
    int globalFog;         ///< The one that fills the world, or -1.
    Vec4 globalOriginalFog;

    // The light grid, x fastest. All of it is zero without 3D textures.
    Vec3 lightGridOrigin;
    Vec3 lightGridSize; ///< From one point to the next.
    Vec3 lightGridInverseSize;
    Vec3 lightGridGLOrigin; ///< The place that has the texture coordinates 0.
    Vec3 lightGridGLScale;  ///< From an offset from there to texture coordinates.
    glm::ivec3 lightGridBounds;
    std::span<bspGridPoint1_t> lightGridData1;
    std::span<bspGridPoint2_t> lightGridData2;

    // Rows of `clusterBytes` bytes with a bit for each cluster. `vis` is empty if the map has none.
    int numClusters;
    int clusterBytes;
    std::span<const uint8_t> vis;
    TwoStepRows visvis;             ///< Empty with `vis`.
    std::span<const uint8_t> novis; ///< One row with every bit set.

    std::string_view entityString;
    TextCursor entityParsePoint; ///< Of R_GetEntityToken.
};

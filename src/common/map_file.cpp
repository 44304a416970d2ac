/*
 * Answers questions about a map that has been read: the records of a surface, leaf or brush, the
 * leaf at a point, a row of visibility. The range lookups go through Slice, which gives nothing
 * for a bad range, while BrushBounds and LeafAt index the tables directly and rely on the checks
 * made by MapFile::Read. Spans and references point into the map's own tables and last no longer
 * than these.
 */
#include "common/map_file.h"

#include "common/tokenizer.h"

namespace {

/// Empty unless the whole range lies in the table, so that ranges which a use does not check are harmless.
template <typename T>
std::span<const T> Slice(const std::vector<T>& table, int64_t first, int64_t count) {
    // The sum is taken in 64 bits, so two large 32-bit numbers from the file cannot wrap round to
    // a range that seems to fit.
    if (first < 0 || count <= 0 || first + count > std::ssize(table))
        return {};
    return std::span(table).subspan(first, count);
}

} // namespace

std::string MapFault::Describe() const {
    // Indexed by the lump number, so the order must be that of lumpType_t.
    static constexpr std::string_view LUMP_NAMES[HEADER_LUMPS] = {
        "entities",     "shaders",  "planes",    "nodes",       "leafs",     "leaf surfaces",
        "leaf brushes", "models",   "brushes",   "brush sides", "vertices",  "indexes",
        "fogs",         "surfaces", "lightmaps", "light grid",  "visibility"};
    const std::string name = Str::Format("lump %d (%s)", lump, LUMP_NAMES[lump]);
    switch (kind) {
    case Kind::NO_HEADER: return "the file is shorter than its header";
    case Kind::VERSION: return Str::Format("the version is %d", number);
    case Kind::OUTSIDE_FILE: return name + " lies outside the file";
    case Kind::LUMP_SIZE: return name + " is no whole number of records";
    case Kind::EMPTY_LUMP: return name + " is empty";
    case Kind::SHADER_NUMBER: return Str::Format("%s names the missing shader %d", name, number);
    case Kind::SURFACE_NUMBER: return Str::Format("%s names the missing surface %d", name, number);
    case Kind::SURFACE_TYPE: return Str::Format("a surface has the type %d", number);
    case Kind::TREE: return Str::Format("node %d is reached twice or lies too deep", number);
    case Kind::AREA: return Str::Format("area %d is beyond the limit of %d areas", number, MAX_MAP_AREAS);
    case Kind::VISIBILITY: return name + " does not hold the rows that it announces";
    case Kind::VERTEX_INDEX:
    case Kind::FOG_BRUSH:
    case Kind::FOG_SIDE:
    case Kind::REFERENCE: break;
    }
    return Str::Format("record %d of %s has a number out of range", number, name);
}

ClusterRow MapVisibility::Row(int cluster) const {
    // With 3 bytes to a row, cluster 2 begins at byte 6. A cluster of -1 gives an empty row with
    // no clusters, so Sees returns before it touches the bits.
    const auto bits = Slice(rows, int64_t{cluster} * clusterBytes, clusterBytes);
    return {bits, bits.empty() ? 0 : numClusters};
}

std::span<const drawVert_t> MapFile::Vertices(const dsurface_t& surface) const {
    if (surface.surfaceType != MST_PATCH)
        return Slice(drawVerts, surface.firstVert, surface.numVerts);
    // Without the clamp, sizes of -3 and -3 would multiply to 9 points. A negative height gives a
    // count that Slice turns down.
    return Slice(drawVerts, surface.firstVert, int64_t{std::max(surface.patchWidth, 0)} * surface.patchHeight);
}

std::span<const int32_t> MapFile::Indexes(const dsurface_t& surface) const {
    return Slice(drawIndexes, surface.firstIndex, surface.numIndexes / 3 * 3);
}

std::span<const int32_t> MapFile::Surfaces(const dleaf_t& leaf) const {
    return Slice(leafSurfaces, leaf.firstLeafSurface, leaf.numLeafSurfaces);
}

std::span<const int32_t> MapFile::Brushes(const dleaf_t& leaf) const {
    return Slice(leafBrushes, leaf.firstLeafBrush, leaf.numLeafBrushes);
}

std::span<const dbrushside_t> MapFile::Sides(const dbrush_t& brush) const {
    return Slice(brushSides, brush.firstSide, brush.numSides);
}

Bounds MapFile::BrushBounds(const dbrush_t& brush) const {
    // The even sides face down their axis, so a box that begins at x = -64 has the distance 64
    // there, hence the sign. Needs the six axial sides in their fixed order.
    auto dist = [&](int side) { return planes[brushSides[brush.firstSide + side].planeNum].dist; };
    return {{-dist(0), -dist(2), -dist(4)}, {dist(1), dist(3), dist(5)}};
}

std::optional<plane_t> MapFile::FogSurface(const dfog_t& fog) const {
    if (fog.brushNum < 0 || fog.visibleSide < 0)
        return std::nullopt;
    auto side = Slice(brushSides, int64_t{brushes[fog.brushNum].firstSide} + fog.visibleSide, 1);
    return side.empty() ? std::nullopt : std::optional(planes[side[0].planeNum]);
}

const dleaf_t& MapFile::LeafAt(Vec3 point) const {
    int32_t at = 0;
    // Child -1 is leaf 0 and child -3 is leaf 2. The walk ends because the nodes were checked to
    // form a tree; a NaN distance compares false and takes the front child.
    while (at >= 0)
        at = nodes[at].children[planes[nodes[at].planeNum].Distance(point) < 0];
    return leafs[LeafOfChild(at)];
}

Worldspawn::Worldspawn(std::string_view entities) {
    TextCursor cursor(entities);
    // The closing brace stops the loop before the next entity; an empty key stops it too, with
    // `closed` still false.
    for (std::string_view key; !closed && !(key = COM_ParseExt2(cursor, true)).empty();) {
        if (key == "}")
            closed = true;
        else if (key == "{")
            continue;
        else if (std::string_view value = COM_ParseExt2(cursor, false); !value.empty())
            pairs.push_back({key, value});
    }
}

/*
 * Turns the bytes of a map file into a MapFile, or into the first fault found. MapReader reads the
 * header, then the lumps that the use needs, and then compares the tables with each other, which
 * has to wait until they are all loaded. A failed Require throws a MapFault through all of this,
 * and MapFile::Read catches it, so a partly checked map does not reach the caller. Some checks
 * also tidy the records, and those run before the map is moved out.
 */
#include "common/map_file.h"
#include "common/surface_flags.h"

namespace {

using Kind = MapFault::Kind;

/// A fault leaves the checks as an exception, which MapFile::Read turns into its result.
void Require(bool holds, Kind kind, lumpType_t lump, int64_t number = 0) {
    if (!holds)
        throw MapFault{kind, lump, static_cast<int32_t>(number)};
}

// The signed size matters: against an unsigned one, a negative index would be converted to a huge
// number.
bool Holds(const auto& table, int64_t index) {
    return index >= 0 && index < std::ssize(table);
}

/// An empty range may begin anywhere.
bool Holds(const auto& table, int64_t first, int64_t count) {
    // In a table of 10, a range from 8 may have 2 records but not 3. The 64-bit sum cannot
    // overflow for numbers that come from 32-bit fields.
    return count == 0 || (first >= 0 && count > 0 && first + count <= std::ssize(table));
}

/// Requires `sound` of every record of a lump.
void RequireOfAll(const auto& records, lumpType_t lump, auto sound) {
    // A false result is reported as REFERENCE with the record's index; `sound` may also call
    // Require itself to report a more fitting kind.
    for (size_t i = 0; i < records.size(); i++)
        Require(sound(records[i]), Kind::REFERENCE, lump, i);
}

// Serves for one Read, which moves the map out. It keeps a view of the file, whose bytes must stay
// alive until then.
class MapReader {
public:
    MapReader(ByteSpan file, MapUse use) : file_(file), drawing_(use == MapUse::DRAWING) {}

    MapFile Read() {
        ReadHeader();
        map_.entities = Str::UpToNul(AsText(Lump(LUMP_ENTITIES)));
        if (drawing_)
            ReadDrawingLumps();
        else
            ReadCollisionLumps();
        ReadVisibility();

        // For drawing, the brush tables are loaded just for the fogs, so they are checked from the
        // fogs' side and not as a whole.
        if (drawing_)
            CheckFogs();
        else
            CheckBrushes();
        CheckSurfaces();
        CheckLeafs();
        CheckModels();
        CheckTree();
        // A member is not moved by a plain return; without the move, all tables would be copied.
        return std::move(map_);
    }

private:
    enum Need { OPTIONAL, NEEDED };

    void ReadHeader() {
        ByteReader reader(file_);
        map_.header = reader.Read<dheader_t>();
        // The lump is a mere placeholder for these two kinds, whose wording in Describe does not
        // use it.
        Require(reader.Ok(), Kind::NO_HEADER, {});
        const int32_t version = map_.header.version;
        Require(version == BSP_VERSION || version == BSP_VERSION_G3, Kind::VERSION, {}, version);
    }

    ByteSpan Lump(lumpType_t lump) const {
        const auto [offset, length] = map_.header.lumps[lump];
        Require(Holds(file_, offset, length), Kind::OUTSIDE_FILE, lump);
        // An empty lump passes the check above with any offset, even a negative one, so the offset
        // must not reach subspan.
        return length == 0 ? ByteSpan() : file_.subspan(offset, length);
    }

    template <typename T>
    void ReadLump(std::vector<T>& records, lumpType_t lump, Need need = OPTIONAL) const {
        const ByteSpan bytes = Lump(lump);
        Require(bytes.size() % sizeof(T) == 0, Kind::LUMP_SIZE, lump);
        // A needed lump has a record 0, which later code takes for granted: LeafAt starts at node
        // 0 and CheckTree marks it without asking.
        Require(need == OPTIONAL || !bytes.empty(), Kind::EMPTY_LUMP, lump);
        records = ByteReader(bytes).ReadArray<T>(bytes.size() / sizeof(T));
    }

    void ReadCollisionLumps() {
        ReadLump(map_.shaders, LUMP_SHADERS, NEEDED);
        ReadLump(map_.leafBrushes, LUMP_LEAFBRUSHES);
        ReadLump(map_.leafSurfaces, LUMP_LEAFSURFACES);
        ReadLump(map_.leafs, LUMP_LEAFS, NEEDED);
        ReadLump(map_.planes, LUMP_PLANES, NEEDED);
        // The loader words a bad shader number before it looks at the lumps that follow.
        ReadLump(map_.brushSides, LUMP_BRUSHSIDES);
        // Needs the shaders loaded above. CheckBrushes does not look at shader numbers again.
        for (const dbrushside_t& side : map_.brushSides)
            CheckShader(side.shaderNum, LUMP_BRUSHSIDES);
        ReadLump(map_.brushes, LUMP_BRUSHES);
        for (const dbrush_t& brush : map_.brushes)
            CheckShader(brush.shaderNum, LUMP_BRUSHES);
        ReadLump(map_.models, LUMP_MODELS, NEEDED);
        ReadLump(map_.nodes, LUMP_NODES, NEEDED);
        ReadSurfaceLumps();
    }

    void ReadDrawingLumps() {
        ReadLump(map_.shaders, LUMP_SHADERS);
        const ByteSpan lightmaps = Lump(LUMP_LIGHTMAPS);
        // Bypasses ReadLump, which would refuse a remainder. An image takes 49152 bytes, so a lump
        // of 100000 keeps two images, 98304 bytes.
        map_.lightmaps = ToBytes(lightmaps.first(lightmaps.size() / LIGHTMAP_BYTES * LIGHTMAP_BYTES));
        ReadLump(map_.planes, LUMP_PLANES, NEEDED);
        ReadSurfaceLumps();
        ReadLump(map_.leafSurfaces, LUMP_LEAFSURFACES);
        ReadLump(map_.nodes, LUMP_NODES, NEEDED);
        ReadLump(map_.leafs, LUMP_LEAFS, NEEDED);
        ReadLump(map_.models, LUMP_MODELS, NEEDED);
        ReadLump(map_.fogs, LUMP_FOGS);
        // Without fogs both tables stay empty, which is why the drawing checks of models and leafs
        // leave brush ranges alone.
        if (!map_.fogs.empty()) {
            ReadLump(map_.brushes, LUMP_BRUSHES);
            ReadLump(map_.brushSides, LUMP_BRUSHSIDES);
        }
        const ByteSpan grid = Lump(LUMP_LIGHTGRID);
        map_.lightGrid = ByteReader(grid).ReadArray<dgridpoint_t>(grid.size() / sizeof(dgridpoint_t));
    }

    void ReadSurfaceLumps() {
        ReadLump(map_.surfaces, LUMP_SURFACES);
        ReadLump(map_.drawVerts, LUMP_DRAWVERTS);
        ReadLump(map_.drawIndexes, LUMP_DRAWINDEXES);
    }

    void ReadVisibility() {
        ByteReader reader(Lump(LUMP_VISIBILITY));
        // An empty lump leaves `visibility` unset, which differs from a table of no clusters.
        if (reader.Remaining() == 0)
            return;
        MapVisibility& table = map_.visibility.emplace();
        // Held in 64 bits so that the products below cannot overflow.
        const int64_t clusters = table.numClusters = reader.Read<int32_t>();
        const int64_t rowBytes = table.clusterBytes = reader.Read<int32_t>();
        // 20 clusters need 3 bytes, since 2 give just 16 bits. As the clusters are not negative,
        // this also rules out a negative row size.
        Require(clusters >= 0 && rowBytes * 8 >= clusters, Kind::VISIBILITY, LUMP_VISIBILITY);
        table.rows = reader.ReadArray<uint8_t>(clusters * rowBytes);
        Require(reader.Ok(), Kind::VISIBILITY, LUMP_VISIBILITY);
    }

    void CheckShader(int32_t number, lumpType_t lump) const {
        Require(Holds(map_.shaders, number), Kind::SHADER_NUMBER, lump, number);
    }

    void CheckBrushes() const {
        RequireOfAll(map_.brushSides, LUMP_BRUSHSIDES,
                     [&](const dbrushside_t& side) { return Holds(map_.planes, side.planeNum); });
        RequireOfAll(map_.brushes, LUMP_BRUSHES, [&](const dbrush_t& brush) {
            // BrushBounds reads the first six sides without a check of its own, so a brush with
            // fewer is refused here.
            return brush.numSides >= AXIAL_BRUSH_SIDES && Holds(map_.brushSides, brush.firstSide, brush.numSides);
        });
        RequireOfAll(map_.leafBrushes, LUMP_LEAFBRUSHES, [&](int32_t brush) { return Holds(map_.brushes, brush); });
    }

    void CheckFogs() const {
        auto checkPlane = [&](int64_t side) {
            Require(Holds(map_.planes, map_.brushSides[side].planeNum), Kind::REFERENCE, LUMP_BRUSHSIDES, side);
        };
        for (size_t i = 0; i < map_.fogs.size(); i++) {
            const dfog_t& fog = map_.fogs[i];
            // Other negative numbers are not skipped, and fail the next check.
            if (fog.brushNum == -1)
                continue;
            Require(Holds(map_.brushes, fog.brushNum), Kind::FOG_BRUSH, LUMP_FOGS, i);
            const int64_t first = map_.brushes[fog.brushNum].firstSide;
            // The six sides are held against the whole table; the brush's own numSides plays no
            // part.
            Require(Holds(map_.brushSides, first, AXIAL_BRUSH_SIDES), Kind::FOG_SIDE, LUMP_FOGS, i);
            for (int side = 0; side < AXIAL_BRUSH_SIDES; side++)
                checkPlane(first + side);
            // A visible side outside the table is no fault, because FogSurface then reports no
            // plane.
            if (fog.visibleSide >= 0 && Holds(map_.brushSides, first + fog.visibleSide))
                checkPlane(first + fog.visibleSide);
        }
    }

    void CheckSurfaces() {
        for (size_t i = 0; i < map_.surfaces.size(); i++) {
            dsurface_t& surface = map_.surfaces[i];
            const mapSurfaceType_t type = surface.surfaceType;
            // The fogs are not loaded for collision, so there each surface ends up with -1.
            if (!Holds(map_.fogs, surface.fogNum))
                surface.fogNum = -1;
            if (drawing_)
                Require(type >= MST_PLANAR && type <= MST_FOLIAGE, Kind::SURFACE_TYPE, LUMP_SURFACES, type);
            else if (type != MST_PATCH && type != MST_TRIANGLE_SOUP)
                continue;

            CheckShader(surface.shaderNum, LUMP_SURFACES);
            // Must come before the index loop: Indexes gives an empty span for a bad range, and
            // the loop would then pass it in silence.
            Require(HasSoundRanges(surface), Kind::REFERENCE, LUMP_SURFACES, i);
            if (drawing_ && DrawsTriangles(surface)) {
                // Indexes count from the surface's first vertex, so with 4 vertices they may be 0
                // to 3, wherever those lie in the table.
                for (int32_t index : map_.Indexes(surface))
                    Require(index >= 0 && index < surface.numVerts, Kind::VERTEX_INDEX, LUMP_SURFACES, i);
            }
        }
    }

    /// Each loader has its own words for a patch whose sizes are not positive.
    bool HasSoundRanges(const dsurface_t& surface) const {
        // A flare carries its origin and normal in its own record, so its ranges are not looked
        // at.
        if (surface.surfaceType == MST_FLARE)
            return true;
        // A patch of 3 by 3 needs nine vertices, whatever numVerts says. Its index range is not
        // checked here, but Indexes gives none for a bad one.
        if (surface.surfaceType == MST_PATCH)
            return surface.patchWidth <= 0 || surface.patchHeight <= 0 || !map_.Vertices(surface).empty();
        return Holds(map_.drawVerts, surface.firstVert, surface.numVerts) &&
               Holds(map_.drawIndexes, surface.firstIndex, surface.numIndexes);
    }

    bool DrawsTriangles(const dsurface_t& surface) const {
        // The shader number can be used as an index since CheckShader has already passed it.
        if (surface.surfaceType == MST_TRIANGLE_SOUP || surface.surfaceType == MST_FOLIAGE)
            return !(map_.shaders[surface.shaderNum].surfaceFlags & SURF_NODRAW);
        return surface.surfaceType == MST_PLANAR && surface.numVerts > 0;
    }

    void CheckLeafs() {
        for (int32_t surface : map_.leafSurfaces)
            Require(Holds(map_.surfaces, surface), Kind::SURFACE_NUMBER, LUMP_LEAFSURFACES, surface);
        RequireOfAll(map_.leafs, LUMP_LEAFS, [&](const dleaf_t& leaf) {
            // Throws its own kind, so that an area that is too high is not reported as a plain
            // REFERENCE.
            Require(drawing_ || leaf.area < MAX_MAP_AREAS, Kind::AREA, LUMP_LEAFS, leaf.area);
            return leaf.cluster < MAX_MAP_CLUSTERS &&
                   Holds(map_.leafSurfaces, leaf.firstLeafSurface, leaf.numLeafSurfaces) &&
                   (drawing_ || Holds(map_.leafBrushes, leaf.firstLeafBrush, leaf.numLeafBrushes));
        });
        // Any negative cluster or area becomes -1, so it adds nothing to the counts. A highest
        // cluster of 11 makes numLeafClusters 12.
        for (dleaf_t& leaf : map_.leafs) {
            leaf.cluster = std::max(leaf.cluster, -1);
            leaf.area = std::max(leaf.area, -1);
            map_.numLeafClusters = std::max(map_.numLeafClusters, leaf.cluster + 1);
            // For drawing, the area has no upper bound, and adding one to the largest int32_t
            // would overflow.
            if (!drawing_)
                map_.numAreas = std::max(map_.numAreas, leaf.area + 1);
        }
    }

    void CheckModels() const {
        RequireOfAll(map_.models, LUMP_MODELS, [&](const dmodel_t& model) {
            return Holds(map_.surfaces, model.firstSurface, model.numSurfaces) &&
                   (drawing_ || Holds(map_.brushes, model.firstBrush, model.numBrushes));
        });
    }

    void CheckTree() const {
        auto exists = [&](int32_t child) {
            return child >= 0 ? Holds(map_.nodes, child) : Holds(map_.leafs, LeafOfChild(child));
        };
        // Both children must exist before the walk below, which uses them as indexes into
        // `depths`.
        RequireOfAll(map_.nodes, LUMP_NODES, [&](const dnode_t& node) {
            return Holds(map_.planes, node.planeNum) && exists(node.children[0]) && exists(node.children[1]);
        });

        // Zero means not reached yet. The root starts at 1, so a child that leads back to it is
        // caught like any other second visit.
        std::vector<int> depths(map_.nodes.size());
        depths[0] = 1;
        // Uses its own stack, since recursion would be unsafe until the depth is known to be
        // bounded. A node is pushed at most once, so even a file with a cycle comes to an end.
        for (std::vector<int32_t> open{0}; !open.empty();) {
            const int32_t node = open.back();
            open.pop_back();
            for (int32_t child : map_.nodes[node].children) {
                if (child < 0)
                    continue;
                // A node at depth 4096 may still have leafs as children but no further node.
                Require(depths[child] == 0 && depths[node] < MAX_TREE_DEPTH, Kind::TREE, LUMP_NODES, child);
                depths[child] = depths[node] + 1;
                open.push_back(child);
            }
        }
    }

    ByteSpan file_;
    bool drawing_;
    MapFile map_;
};

} // namespace

Result<MapFile, MapFault> MapFile::Read(ByteSpan file, MapUse use) {
    // Other exceptions, such as a failed allocation, pass through to the caller.
    try {
        return MapReader(file, use).Read();
    } catch (const MapFault& fault) {
        return fault;
    }
}

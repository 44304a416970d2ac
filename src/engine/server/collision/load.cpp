/*
 * Turns the bytes of a map file into the global `cm`, which the collision queries read. CM_LoadMap
 * reads the files and clears the old map, then CM_ParseMap decodes the bytes and fills a fresh map
 * table by table. The order matters: nodes, leafs, brushes and submodels hold pointers and spans
 * into tables filled before them, and those tables must not grow afterwards. Once `cm` is in
 * place, CM_FloodAreaConnections has to run before areas are compared. Unreadable or damaged input
 * ends in Sys::Drop.
 */
#include <numeric>

#include "common/errors.h"
#include "engine/core/cvar.h"
#include "engine/filesystem/pak_path.h"
#include "engine/server/collision/collision_map.h"
#include "engine/server/collision/log.h"

cMap_t cm;
Log::Logger cmLog("common.cm");

namespace {

// Read for each surface in CM_ParseMap, where it gives triangle soups a collision surface just as
// the map's own perPolyCollision does.
Cvar::Cvar<bool> cm_forceTriangles("cm_forceTriangles", "Convert all patches into triangles?",
                                   Cvar::READ_ONLY | Cvar::CHEAT, false);

// Looks for a message by kind and lump together, then by kind alone, and last uses the fault's own
// description. A wrong size of the node lump has no entry in the table, so it ends at the
// MOD_LoadBmodel message.
[[noreturn]] void Refuse(std::string_view name, const MapFault& fault) {
    using Kind = MapFault::Kind;
    struct Message {
        Kind kind;
        lumpType_t lump;
        std::string_view format;
    };
    static constexpr Message MESSAGES[] = {
        {Kind::LUMP_SIZE, LUMP_SHADERS, "CMod_LoadShaders: funny lump size"},
        {Kind::LUMP_SIZE, LUMP_MODELS, "CMod_LoadSubmodels: funny lump size"},
        {Kind::LUMP_SIZE, LUMP_SURFACES, "CMod_LoadSurfaces: funny lump size"},
        {Kind::LUMP_SIZE, LUMP_DRAWVERTS, "CMod_LoadSurfaces: funny lump size"},
        {Kind::LUMP_SIZE, LUMP_DRAWINDEXES, "CMod_LoadSurfaces: funny lump size"},
        {Kind::EMPTY_LUMP, LUMP_SHADERS, "Map with no shaders"},
        {Kind::EMPTY_LUMP, LUMP_LEAFS, "Map with no leafs"},
        {Kind::EMPTY_LUMP, LUMP_PLANES, "Map with no planes"},
        {Kind::EMPTY_LUMP, LUMP_MODELS, "Map with no models"},
        {Kind::EMPTY_LUMP, LUMP_NODES, "Map has no nodes"},
        {Kind::SHADER_NUMBER, LUMP_BRUSHSIDES, "CMod_LoadBrushSides: bad shaderNum: %i"},
        {Kind::SHADER_NUMBER, LUMP_BRUSHES, "CMod_LoadBrushes: bad shaderNum: %i"},
    };
    for (const Message& message : MESSAGES) {
        if (message.kind == fault.kind && message.lump == fault.lump)
            Sys::Drop(message.format, fault.number);
    }
    if (fault.kind == Kind::LUMP_SIZE)
        Sys::Drop("MOD_LoadBmodel: funny lump size");
    if (fault.kind == Kind::VERSION)
        Sys::Drop("CM_LoadMap: %s has wrong version number (%i should be %i for VX or %i for G3)", name, fault.number,
                  BSP_VERSION, BSP_VERSION_G3);
    Sys::Drop("CM_LoadMap: %s is damaged: %s", name, fault.Describe());
}

/// An empty range may begin anywhere.
template <typename T>
std::span<const T> Stretch(const std::vector<T>& table, int32_t first, int32_t count) {
    // Zero is tested first because subspan needs `first` to lie within the table even when it
    // takes nothing. With 10 entries, first 900 and count 0 give an empty span, not undefined
    // behaviour.
    return count == 0 ? std::span<const T>() : std::span(table).subspan(first, count);
}

void LoadTree(cMap_t& map, const MapFile& file) {
    for (const dplane_t& plane : file.planes)
        map.planes.push_back(cplane_t::Classify(plane));
    // A node keeps the address of its plane, so the planes must all be stored by now; a later
    // push_back could move them.
    for (const dnode_t& node : file.nodes)
        map.nodes.push_back({&map.planes[node.planeNum], node.children});

    // The leafs below view these copies and not the tables of `file`, which is gone once
    // CM_ParseMap returns.
    map.leafBrushes = file.leafBrushes;
    map.leafSurfaces = file.leafSurfaces;
    for (const dleaf_t& leaf : file.leafs) {
        map.leafs.push_back({leaf.cluster, leaf.area,
                             Stretch(map.leafBrushes, leaf.firstLeafBrush, leaf.numLeafBrushes),
                             Stretch(map.leafSurfaces, leaf.firstLeafSurface, leaf.numLeafSurfaces)});
    }
    map.areas.resize(file.numAreas);
    // One count of open portals for each ordered pair of areas, starting at zero. Three areas take
    // nine entries, and the one from 1 to 2 is at 1 * 3 + 2 = 5.
    map.areaPortals.resize(file.numAreas * file.numAreas);
}

void LoadBrushes(cMap_t& map, const MapFile& file) {
    for (const dbrushside_t& side : file.brushSides)
        map.brushSides.push_back({&map.planes[side.planeNum], file.shaders[side.shaderNum].surfaceFlags});
    for (const dbrush_t& brush : file.brushes) {
        map.brushes.push_back({file.shaders[brush.shaderNum].contentFlags, file.BrushBounds(brush),
                               Stretch(map.brushSides, brush.firstSide, brush.numSides)});
    }
}

void LoadSubmodels(cMap_t& map, const MapFile& file) {
    // Entry n holds n, so a submodel's run of consecutive brushes can be viewed as a list of
    // numbers, like that of a leaf. Brushes and surfaces share the table, hence the larger size.
    // With firstBrush 4 and numBrushes 3 the leaf sees 4, 5, 6.
    map.modelNumbers.resize(std::max(file.brushes.size(), file.surfaces.size()));
    std::iota(map.modelNumbers.begin(), map.modelNumbers.end(), 0);
    for (const dmodel_t& model : file.models) {
        cLeaf_t leaf;
        // The first model keeps an empty leaf; only those after it list brushes and surfaces.
        if (!map.subModels.empty()) {
            leaf.brushes = Stretch(map.modelNumbers, model.firstBrush, model.numBrushes);
            leaf.surfaces = Stretch(map.modelNumbers, model.firstSurface, model.numSurfaces);
        }
        map.subModels.push_back({{model.mins - 1.0f, model.maxs + 1.0f}, leaf});
    }
}

void ReadWorldspawn(cMap_t& map) {
    const Worldspawn world(map.entityString);
    for (auto [key, value] : world.pairs) {
        if (Str::IsIEqual(key, "perPolyCollision") && value == "1") {
            cmLog.Notice("map features per poly collision detection");
            map.perPolyCollision = true;
        } else if (Str::IsIEqual(key, "classname") && value != "worldspawn") {
            // A wrong classname ends the scan, but a perPolyCollision pair met before it has
            // already taken effect.
            cmLog.Warn("expected worldspawn, found '%s'", value);
            return;
        }
    }
    if (!world.closed)
        cmLog.Warn("unexpected end of entities string while parsing worldspawn");
}

// Makes a single row with every bit set, enough because CM_ClusterPVS uses row 0 for each cluster
// of a map that is not vised. The row length is rounded up to a multiple of 32: 1 gives 32, 33
// gives 64.
MapVisibility SeeEverything(int32_t numClusters) {
    const int32_t clusterBytes = (numClusters + 31) & ~31;
    return {numClusters, clusterBytes, std::vector<uint8_t>(clusterBytes, 0xFF)};
}

std::unique_ptr<cSurface_t> LoadSurface(const MapFile& file, const dsurface_t& surface, bool withSoups) {
    const bool isPatch = surface.surfaceType == MST_PATCH;
    // Null marks a surface without collision. CM_ParseMap stores it all the same, which keeps
    // positions in `surfaces` equal to the surface numbers in the file.
    if (!isPatch && !(withSoups && surface.surfaceType == MST_TRIANGLE_SOUP))
        return nullptr;

    std::vector<Vec3> points;
    for (const drawVert_t& vertex : file.Vertices(surface))
        points.push_back(vertex.xyz);
    const dshader_t& shader = file.shaders[surface.shaderNum];
    return std::make_unique<cSurface_t>(
        cSurface_t{shader.surfaceFlags, shader.contentFlags, surface.surfaceType,
                   isPatch ? CM_GeneratePatchCollide(surface.patchWidth, surface.patchHeight, points)
                           : CM_GenerateTriangleSoupCollide(
                                 points, Stretch(file.drawIndexes, surface.firstIndex, surface.numIndexes))});
}

cMap_t EmptyMap() {
    cMap_t map;
    map.leafs.resize(1);
    map.areas.resize(1);
    map.areaPortals.resize(1);
    map.visibility = SeeEverything(1);
    return map;
}

} // namespace

cMap_t CM_ParseMap(std::string_view name, ByteSpan bytes, std::string_view entities) {
    Result<MapFile, MapFault> file = MapFile::Read(bytes, MapUse::COLLISION);
    if (!file)
        Refuse(name, file.Error());

    cMap_t map;
    map.shaders = file->shaders;
    LoadTree(map, *file);
    LoadBrushes(map, *file);
    LoadSubmodels(map, *file);
    map.entityString = entities.empty() ? file->entities : entities;
    // Needs entityString, and must precede the loop over the surfaces, because it sets the
    // perPolyCollision flag tested there.
    ReadWorldspawn(map);
    map.vised = file->visibility.has_value();
    map.visibility = map.vised ? std::move(*file->visibility) : SeeEverything(file->numLeafClusters);
    for (const dsurface_t& surface : file->surfaces)
        map.surfaces.push_back(LoadSurface(*file, surface, map.perPolyCollision || cm_forceTriangles.Get()));
    return map;
}

void CM_LoadMap(std::string_view name) {
    cmLog.Debug("CM_LoadMap(%s)", name);
    // The empty name is the map of no map, which has no file.
    if (name.empty()) {
        CM_ClearMap();
        cm = EmptyMap();
        CM_FloodAreaConnections();
        return;
    }

    std::error_code err;
    const std::string path = Str::Format("maps/%s.bsp", name);
    const std::string file = FS::PakPath::ReadFile(path, err);
    if (err)
        Sys::Drop("Could not load %s", path);
    // This file is optional. If it holds text, that replaces the entities inside the map.
    const std::string entities = FS::PakPath::ReadFile(Str::Format("maps/%s.ent", name), err);
    if (err && err != FS::filesystem_error::no_such_file)
        Sys::Drop("Could not read file 'maps/%s.ent': %s", name, err.message());

    // Both reads are done, so a failed one leaves the old map in `cm`. If parsing drops, `cm`
    // stays cleared.
    CM_ClearMap();
    try {
        cm = CM_ParseMap(name, AsBytes(file), entities);
    } catch (const std::bad_alloc&) {
        Sys::Error("CM_Alloc: Out of memory");
    }
    CM_FloodAreaConnections();
}

void CM_ClearMap() {
    cm = {};
}

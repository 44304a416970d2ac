/*
 * Turns a map that has been read into the world the renderer draws. R_ReadMapFile parses the bytes
 * and drops with a message on a fault; R_BuildWorld then allocates the world in the hunk and
 * passes it through the loaders. They link their results by pointers and spans into one another's
 * arrays, so planes and surfaces must exist before the mark surfaces, nodes and submodels that
 * refer to them. The loaders use the map's indices without range checks of their own and rely on
 * the reader for that.
 */
#include "engine/renderer/world/load_world.h"

#include "common/errors.h"
#include "engine/core/log.h"
#include "engine/filesystem/path.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/world/hunk_copy.h"
#include "engine/renderer/world/load_light_grid.h"
#include "engine/renderer/world/load_surfaces.h"

namespace {

/// The part of the fog image's width after which fog is opaque.
constexpr float FOG_OPAQUE_COORD = 0.125f;

/// The all-visible row is a multiple of this many bytes.
constexpr int NOVIS_GRANULE = 64;

std::string Describe(const MapFault& fault, std::string_view name) {
    using Kind = MapFault::Kind;
    switch (fault.kind) {
    case Kind::VERSION:
        // Here fault.number is the version found in the file; both accepted versions are printed
        // beside it.
        return Str::Format("RE_LoadWorldMap: %s has wrong version number (%i should be %i for VX or %i for G3)", name,
                           fault.number, BSP_VERSION, BSP_VERSION_G3);
    case Kind::LUMP_SIZE: return Str::Format("LoadMap: funny lump size in %s", name);
    case Kind::SHADER_NUMBER: return Str::Format("ShaderForShaderNum: bad num %i", fault.number);
    case Kind::SURFACE_NUMBER: return Str::Format("LoadMap: invalid surface number %d", fault.number);
    case Kind::SURFACE_TYPE: return "Bad surfaceType";
    case Kind::VERTEX_INDEX: return "Bad index in face surface";
    case Kind::FOG_BRUSH: return "fog brushNumber out of range";
    case Kind::FOG_SIDE: return "fog brush sideNumber out of range";
    // Kinds without a message of their own end up here and are worded by the fault itself.
    default: return Str::Format("LoadMap: %s is damaged: %s", name, fault.Describe());
    }
}

/// The file's empty ranges may begin anywhere.
int FirstOfRange(int first, int count) {
    // A subspan must not begin past the end of its array, even when it is empty. With 500
    // surfaces, a range of first 900 and count 0 becomes first 0, while a range with a count keeps
    // its first.
    return count == 0 ? 0 : first;
}

void R_LoadPlanes(world_t& world, const MapFile& map) {
    Log::Debug("...loading planes");
    world.planes = Hunk_AllocArray<cplane_t>(std::ssize(map.planes));
    std::transform(map.planes.begin(), map.planes.end(), world.planes.begin(), cplane_t::Classify);
}

void R_LoadMarkSurfaces(world_t& world, const MapFile& map) {
    Log::Debug("...loading mark surfaces");
    world.markSurfaces = Hunk_AllocArray<bspSurface_t*>(std::ssize(map.leafSurfaces));
    // Turns surface numbers into pointers into world.surfaces, so that array must have its final
    // place by now.
    for (size_t i = 0; i < map.leafSurfaces.size(); i++)
        world.markSurfaces[i] = &world.surfaces[map.leafSurfaces[i]];
    // A second array of the same length, which starts with the same pointers in the same order.
    world.viewSurfaces = HunkCopy(world.markSurfaces);
}

void R_SetParent(bspNode_t& node, bspNode_t* parent) {
    node.parent = parent;
    // Leaves end the recursion, so the calls nest as deep as the tree does.
    if (!node.IsLeaf()) {
        for (bspNode_t* child : node.children)
            R_SetParent(*child, &node);
    }
}

void R_LoadNodesAndLeafs(world_t& world, const MapFile& map) {
    Log::Debug("...loading nodes and leaves");
    // Decision nodes and leaves share one array, nodes first: with 100 nodes, leaf 0 is element
    // 100. The array has its full size from the start, so a pointer to a child is valid before
    // that child is filled in.
    world.nodes = Hunk_AllocArray<bspNode_t>(std::ssize(map.nodes) + std::ssize(map.leafs));
    world.numDecisionNodes = static_cast<int>(map.nodes.size());
    // A negative child number stands for a leaf, zero or more for a decision node.
    auto child = [&](int number) { return number >= 0 ? &world.nodes[number] : &world.Leafs()[LeafOfChild(number)]; };

    auto next = world.nodes.begin();
    for (const dnode_t& node : map.nodes) {
        *next++ = {.contents = CONTENTS_NODE,
                   .bounds = {node.mins, node.maxs},
                   .plane = &world.planes[node.planeNum],
                   .children = {child(node.children[0]), child(node.children[1])}};
    }
    // `next` carries on where the nodes ended, which puts the leaves right behind them.
    for (const dleaf_t& leaf : map.leafs) {
        *next++ = {.bounds = {leaf.mins, leaf.maxs},
                   .cluster = leaf.cluster,
                   .area = leaf.area,
                   .firstMarkSurface = FirstOfRange(leaf.firstLeafSurface, leaf.numLeafSurfaces),
                   .numMarkSurfaces = leaf.numLeafSurfaces};
    }
    // The root is the first element. This has to wait until the children are linked, as it walks
    // down through them.
    R_SetParent(world.nodes.front(), nullptr);
}

void R_LoadSubmodels(world_t& world, const MapFile& map) {
    Log::Debug("...loading submodels");
    world.models = Hunk_AllocArray<bspModel_t>(std::ssize(map.models));
    auto next = world.models.begin();
    // A model's surfaces are a view into world.surfaces, not a copy.
    for (const dmodel_t& model : map.models) {
        *next++ = {{model.mins, model.maxs},
                   world.surfaces.subspan(FirstOfRange(model.firstSurface, model.numSurfaces), model.numSurfaces)};
    }
}

fog_t ConvertFog(const MapFile& map, const dfog_t& in) {
    // Colour and depth come from the fog's material, not from the map, so this also registers that
    // material.
    const FogParms& parms = R_FindShader(in.Name(), shaderType_t::DYNAMIC_3D, REGISTER_DEFAULT)->fogParms;
    const std::optional<plane_t> surface = map.FogSurface(in);
    const Bounds everywhere{Vec3(-MAX_WORLD_COORD), Vec3(MAX_WORLD_COORD)};
    // A brush number of -1 means fog that fills the whole world. tcScale maps the depth at which
    // fog turns opaque to FOG_OPAQUE_COORD: a depth of 500 gives 0.125 / 500 = 0.00025, and 500 *
    // 0.00025 is 0.125 again. Depths below 1 count as 1, which keeps a depth of zero from dividing
    // by zero. Without a surface the plane is zero, so test hasSurface before using it.
    return {.originalBrushNumber = in.brushNum,
            .bounds = in.brushNum == -1 ? everywhere : map.BrushBounds(map.brushes[in.brushNum]),
            .color = Vec4(parms.color, 1),
            .tcScale = FOG_OPAQUE_COORD / std::max(1.0f, parms.depthForOpaque),
            .fogParms = Vec4(parms.color, parms.depthForOpaque),
            .hasSurface = surface.has_value(),
            .surfacePlane = surface ? -*surface : plane_t{}};
}

void R_LoadFogs(world_t& world, const MapFile& map) {
    Log::Debug("...loading fogs");
    // Fogs are numbered from 1: the map's fog 0 becomes element 1, and element 0 holds no fog of
    // the map.
    world.fogs = Hunk_AllocArray<fog_t>(std::ssize(map.fogs) + 1);
    world.globalFog = -1;
    for (int number = 1; number < std::ssize(world.fogs); number++) {
        const fog_t& fog = world.fogs[number] = ConvertFog(map, map.fogs[number - 1]);
        // If several fogs have no brush, the last one becomes the global fog. Without one,
        // globalFog stays -1.
        if (fog.originalBrushNumber == -1) {
            world.globalFog = number;
            world.globalOriginalFog = fog.fogParms;
        }
    }

    if (map.fogs.empty())
        Log::Debug("no fog volumes loaded");
    else
        Log::Debug("%i fog volumes loaded", world.fogs.size());
}

void R_LoadVisibility(world_t& world, const MapFile& map) {
    Log::Debug("...loading visibility");
    world.numClusters = map.numLeafClusters;
    // Rounds up to whole granules: 100 clusters give 163 / 64 * 64 = 128 bytes, and 64 clusters
    // give exactly 64.
    const auto novis =
        Hunk_AllocArray<uint8_t>((world.numClusters + NOVIS_GRANULE - 1) / NOVIS_GRANULE * NOVIS_GRANULE);
    // With all bits set, any cluster looked up in this row counts as visible.
    std::fill(novis.begin(), novis.end(), 0xFF);
    world.novis = novis;

    if (map.visibility) {
        // The visibility data's own count replaces the one taken from the leaves. Without such
        // data that count stays, and no rows are set here.
        world.numClusters = map.visibility->numClusters;
        world.clusterBytes = map.visibility->clusterBytes;
        world.vis = HunkCopy(map.visibility->rows);
        world.visvis = TwoStepRows(world.vis, world.numClusters, world.clusterBytes);
    }
}

} // namespace

MapFile R_ReadMapFile(std::string_view name, ByteSpan file) {
    Result<MapFile, MapFault> map = MapFile::Read(file, MapUse::DRAWING);
    // The dereference below relies on Sys::Drop not returning.
    if (!map)
        Sys::Drop("%s", Describe(map.Error(), name));
    return *std::move(map);
}

world_t& R_BuildWorld(std::string_view name, const MapFile& map, Vec3 gridSize) {
    auto& world = HunkNew<world_t>();
    world.name = HunkText(name.substr(0, MAX_GPATH - 1));
    // Made from the shortened name: "maps/foo.bsp" gives "foo". Without a slash, rfind returns
    // npos, and adding 1 wraps to 0, so the whole name is kept.
    world.baseName = HunkText(FS::Path::StripExtension(world.name.substr(world.name.rfind('/') + 1)));
    world.entityString = HunkText(map.entities);
    // The cursor reads the world's own text, not that of `map`.
    world.entityParsePoint = TextCursor(world.entityString);

    R_LoadPlanes(world, map);
    world.surfaces = R_LoadSurfaces(map);
    R_LoadMarkSurfaces(world, map);
    R_LoadNodesAndLeafs(world, map);
    R_LoadSubmodels(world, map);
    R_LoadFogs(world, map);
    R_LoadVisibility(world, map);
    R_LoadLightGrid(world, map, gridSize);
    return world;
}

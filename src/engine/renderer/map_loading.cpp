/*
 * Turns a map file into the world that the renderer draws. BuildWorld reads the file and builds
 * the world from it; RE_LoadWorldMap then derives the brush models, light grid images, buffers and
 * surface lists, and last chooses the lighting and prepares the shaders. The steps share trWorld
 * and depend on their order: LoadLightmaps, for one, records which light data is in use before
 * ChooseLighting reads it. Failures drop out of the whole load instead of being returned.
 */
#include "engine/renderer/map_loading.h"

#include <utility>

#include "common/errors.h"
#include "engine/core/hunk.h"
#include "engine/core/log.h"
#include "engine/filesystem/pak_path.h"
#include "engine/filesystem/path.h"
#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/render_thread.h"
#include "engine/renderer/glsl/setup.h"
#include "engine/renderer/gpu_driven/generation.h"
#include "engine/renderer/image/tr_images.h"
#include "engine/renderer/material/registry.h"
#include "engine/renderer/model/registry.h"
#include "engine/renderer/scene/frame_data.h"
#include "engine/renderer/scene/tr.h"
#include "engine/renderer/world/entities.h"
#include "engine/renderer/world/lightmaps.h"
#include "engine/renderer/world/load_light_grid.h"
#include "engine/renderer/world/load_world.h"
#include "engine/renderer/world/static_geometry.h"
#include "engine/renderer/world/tr_world.h"

namespace {

/// Until a sky material says otherwise.
constexpr Vec3 DEFAULT_SUN_DIRECTION(0.45f, 0.3f, 0.9f);

// The file's bytes die on return, so the MapFile must not point into them.
MapFile ReadMap(std::string_view name) {
    std::error_code error;
    const std::string file = FS::PakPath::ReadFile(name, error);
    if (error)
        Sys::Drop("RE_LoadWorldMap: %s not found", name);
    return R_ReadMapFile(name, AsBytes(file));
}

// Joins the lengths of five lumps, in bytes, into one text: lengths of 320, 72, 96, 24 and 208
// give "320 72 96 24 208".
std::string HeaderString(const dheader_t& header) {
    auto length = [&](lumpType_t lump) { return header.lumps[lump].filelen; };
    return Str::Format("%i %i %i %i %i", length(LUMP_PLANES), length(LUMP_NODES), length(LUMP_LEAFS),
                       length(LUMP_BRUSHES), length(LUMP_SURFACES));
}

/// A text beside the map replaces the map's own entities.
WorldspawnKeys LoadEntities(std::string_view name, MapFile& map) {
    Log::Debug("...loading entities");
    // For "maps/a.bsp" this is "maps/a.ent".
    const std::string path = FS::Path::StripExtension(name) + ".ent";
    std::error_code error;
    const std::string text = FS::PakPath::ReadFile(path, error);
    // Only a missing file is normal. With any other error the load stops, rather than quietly
    // going on with the map's own entities. An empty file counts like a missing one.
    if (error && error != FS::filesystem_error::no_such_file)
        Sys::Drop("Could not read file '%s': %s", path, error.message());
    if (!text.empty())
        map.entities = Str::UpToNul(text);
    // Parsed after the replacement, so the worldspawn keys also come from the text beside the map.
    return R_ParseWorldspawn(map.entities);
}

void ListShaders(const MapFile& map) {
    Log::Debug("...loading shaders");
    for (const dshader_t& shader : map.shaders)
        Log::Debug("loading shader: '%s'", shader.Name());
}

void LoadLightmaps(std::string_view name, const MapFile& map, const WorldspawnKeys& keys) {
    trWorld.worldLightMapping = r_precomputedLighting.Get() && trSettings.lightMode == lightMode_t::MAP;
    trWorld.worldDeluxeMapping = keys.deluxeMapping;
    // Deluxe mapping alone is reason enough to load, even when the light mode does not ask for
    // light maps.
    if (trWorld.worldLightMapping || trWorld.worldDeluxeMapping)
        R_LoadLightmaps(map, FS::Path::StripExtension(name.substr(0, MAX_GPATH - 1)), keys.worldHDR_RGBE);
}

void RegisterBrushModels(const world_t& world) {
    for (size_t i = 0; i < world.models.size(); i++) {
        model_t* model = R_AllocModel(Str::Format("*%d", i));
        if (!model)
            Sys::Drop("R_LoadSubmodels: R_AllocModel() failed");
        model->type = MOD_BSP;
        // The model only points into the world's array, which must therefore stay in place for as
        // long as the models are registered.
        model->bsp = &world.models[i];
        model->bounds = model->bsp->bounds;
    }
}

void MakeRoomForVisitedNodes(const world_t& world) {
    // With a render thread, one frame can be drawn while the next is prepared, so each of the two
    // needs its own list. Without it, only the first is used. A list has room for every node of
    // the world, the most that one walk without repeats can visit.
    for (backEndData_t& frame : std::span(backEndData).first(GLimp_RenderThreadRunning() ? 2 : 1)) {
        frame.visitedNodes = Hunk_AllocArray<bspNode_t*>(std::ssize(world.nodes));
        frame.numVisitedNodes = 0;
    }
}

/// Falls back from the mode that the settings ask for to what the map has.
void ChooseLighting() {
    const lightMode_t wanted = trSettings.lightMode;
    // Vertex lighting stands in for missing data: MAP without light maps and GRID without a grid
    // image both become VERTEX, while a wanted VERTEX or FULLBRIGHT passes unchanged.
    const bool lacksData = (wanted == lightMode_t::MAP && !trWorld.worldLightMapping) ||
                           (wanted == lightMode_t::GRID && !trWorld.lightGrid1Image);
    trWorld.worldLight = lacksData ? lightMode_t::VERTEX : wanted;
    if (trWorld.worldLight == lightMode_t::MAP && trWorld.worldDeluxeMapping)
        trWorld.worldDeluxe = deluxeMode_t::MAP;

    // Models take the grid whenever the map has one, whatever light the world itself uses, except
    // in fullbright mode.
    if (wanted != lightMode_t::FULLBRIGHT) {
        if (trWorld.lightGrid1Image)
            trWorld.modelLight = lightMode_t::GRID;
        if (trWorld.lightGrid2Image && glConfig2.deluxeMapping)
            trWorld.modelDeluxe = deluxeMode_t::GRID;
    }

    if (!trImages.overbrightClamping) {
        // Two to the power of the overbright bits: 2 bits give a factor of 4 and an inverse of
        // 0.25. With clamping, both factors keep their initial values.
        trWorld.mapLightFactor = std::ldexp(1.0f, trImages.mapOverBrightBits);
        trWorld.mapInverseLightFactor = 1 / trWorld.mapLightFactor;
    }
}

void SizeCubeProbeGrid(const world_t& world) {
    trWorld.cubeProbeGrid = R_SizeCubeProbeGrid(world.nodes.front().bounds, r_cubeProbeSpacing.Get());
    trWorld.cubeProbeCells = Hunk_AllocArray<uint32_t>(SaturateCast<int64_t>(trWorld.cubeProbeGrid.count));
    // Every cell is 0 now: the default probe serves until probes are built.
    R_ResetCubeProbes();
}

/// The file's records go as soon as the world is built, so that what is made from the world afterwards can take
/// their memory: with a large map they are tens of megabytes.
world_t& BuildWorld(std::string_view name) {
    MapFile map = ReadMap(name);
    if (glConfig2.reflectionMapping)
        trWorld.headerString = HeaderString(map.header);
    // The keys are needed first: they tell LoadLightmaps about deluxe mapping and the light map
    // encoding, and R_BuildWorld the size of the grid.
    const WorldspawnKeys keys = LoadEntities(name, map);
    tr.worldEntity.ambientLight = keys.ambientLight;
    ListShaders(map);
    LoadLightmaps(name, map, keys);
    return R_BuildWorld(name, map, keys.gridSize);
}

} // namespace

void RE_LoadWorldMap(std::string_view name) {
    // The flag is set before anything can fail, so a second attempt is refused even if the first
    // one dropped. It is cleared when the renderer resets trWorld.
    if (std::exchange(trWorld.worldMapLoaded, true))
        Sys::Drop("ERROR: attempted to redundantly load world map");
    Log::Debug("----- RE_LoadWorldMap( %s ) -----", name);
    GLimp_AwaitRenderThread();
    // Set before the build, so that a sky material registered during it can still replace the
    // direction.
    trMaterials.sunDirection = Normalize(DEFAULT_SUN_DIRECTION);
    const int64_t hunkBefore = Hunk_MemoryRemaining();

    world_t& world = BuildWorld(name);
    MakeRoomForVisitedNodes(world);
    RegisterBrushModels(world);
    R_CreateLightGridImages(world);
    R_CreateWorldBuffers(world);
    R_ListLeafDrawSurfaces(world);
    if (trMaterials.hasSkybox)
        trWorld.skybox = &R_CreateSkyboxMesh();

    // Counts the hunk memory taken by all the steps above, not just by BuildWorld. The cube probe
    // cells are allocated later and are not included.
    world.dataSize = SaturateCast<int>(hunkBefore - Hunk_MemoryRemaining());
    // The world is published only here, so a drop in any step above leaves trWorld.world unset.
    trWorld.world = &world;
    ChooseLighting();
    trMaterials.worldLoaded = true;

    GL_CheckErrors();
    // The number of slots depends on the largest stage count among the materials, so this must
    // come after the map's own materials are registered.
    GLSL_InitWorldShaders(glConfig2.materialSystemInUse ? SurfaceCommandSlots(trMaterials.maxStages) : 0);
    if (glConfig2.reflectionMapping)
        SizeCubeProbeGrid(world);
}

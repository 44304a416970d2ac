#pragma once

#include <string>
#include <vector>

#include "engine/renderer/gl/settings.h"
#include "engine/renderer/world/cube_probes.h"
#include "engine/renderer/world/probe_grid.h"
#include "engine/renderer/world/world.h"

struct image_t;

/// Where the direction of baked light comes from.
enum class deluxeMode_t { NONE, GRID, MAP };

/// What the loaded map adds to the renderer. Every renderer start and shutdown resets it.
struct trWorld_t {
    bool worldMapLoaded = false; ///< A load has been tried: the next needs a restart.
    world_t* world = nullptr;    ///< Null until a load has finished.

    // What the map carries.
    bool worldLightMapping = false;
    bool worldDeluxeMapping = false;

    // How the map and the models are lit.
    lightMode_t worldLight = lightMode_t::FULLBRIGHT;
    lightMode_t modelLight = lightMode_t::FULLBRIGHT;
    deluxeMode_t worldDeluxe = deluxeMode_t::NONE;
    deluxeMode_t modelDeluxe = deluxeMode_t::NONE;

    float mapLightFactor = 1; ///< By which the camera pass brightens the picture.
    float mapInverseLightFactor = 1;

    /// By a surface's lightmap number. An image that failed to load is null, and counts as a number out of range.
    std::vector<image_t*> lightmaps;
    std::vector<image_t*> deluxemaps;
    /// Null without a map, or without 3D textures.
    image_t* lightGrid1Image = nullptr;
    image_t* lightGrid2Image = nullptr;

    /// The cube that a sky is drawn on; null unless a sky material was parsed before the map's load ended.
    const srfVBOMesh_t* skybox = nullptr;

    /// Where reflection probes go, with one number for each cell; empty unless static reflections are on.
    CubeProbeGrid cubeProbeGrid{};
    std::span<uint32_t> cubeProbeCells; ///< The index in cubeProbes of the probe that serves each cell.
    /// Entry 0 is the default probe from the map's load on, while static reflections are on.
    std::vector<cubemapProbe_t> cubeProbes;

    /// The lengths of five lumps, which tell whether saved reflection probes are of this map.
    std::string headerString;
};

inline trWorld_t trWorld;

#pragma once

struct drawSurf_t;

/// While the material system collects the world for its materials, the world walk enters every node whatever the
/// view sees, and R_AddDrawSurf shows each draw surface that it adds to `take`. Main thread; set by the material
/// system.
struct WorldRecording {
    bool buildingWorldMaterials = false;
    void (*take)(drawSurf_t& added) = nullptr;
};
inline WorldRecording r_worldRecording;

/// Builds the material system's data of the loaded world unless it exists, for a scene that shows that world. Null
/// while the material system is not in use; set at every renderer start.
inline void (*R_PrepareWorldMaterials)() = nullptr;

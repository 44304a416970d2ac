#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "engine/filesystem/held_memory.h"
#include "engine/renderer/formats/iqm.h"
#include "engine/renderer/formats/md3.h"
#include "engine/renderer/formats/md5.h"
#include "engine/renderer/model/surfaces.h"

struct bspModel_t;

enum modtype_t : int32_t {
    MOD_BAD, ///< Nothing is loaded, or loading failed.
    MOD_BSP,
    MOD_MESH,
    MOD_MD5,
    MOD_IQM,
};

inline constexpr int MD3_MAX_LODS = 4;

/// What a model handle stands for. Of the data, only that of its type is set, and all of it.
struct model_t {
    std::string name; ///< At most 63 characters. Letter case matters.
    modtype_t type = MOD_BAD;
    int index = 0;    ///< Its handle.
    int dataSize = 0; ///< The bytes that listModels counts for it.
    Bounds bounds{};  ///< Set by its loader.

    bspModel_t* bsp = nullptr;
    /// The levels of detail, most detailed first. The first numLods each hold a mesh, which they may share.
    std::array<std::shared_ptr<const mdvModel_t>, MD3_MAX_LODS> mdv;
    int numLods = 0;
    std::unique_ptr<const md5Model_t> md5;
    /// Its animations are registered too, and point into it.
    std::unique_ptr<const IQModel_t> iqm;

    /// What the back end draws; made only while the renderer is registered.
    modelSurfaces_t surfaces;

    /// Of what the engine may hold of files read from paks, the parts that its files take while it is loaded, and
    /// then the part that its data take while it is kept.
    std::vector<FS::HeldMemory> held;
};

#pragma once

#include <cstdint>
#include <string>

#include "common/geometry.h"

struct bspModel_t;

enum modtype_t : int32_t {
    MOD_BAD, ///< Nothing is loaded, or loading failed.
    MOD_BSP,
    MOD_MESH,
    MOD_MD5,
    MOD_IQM,
};

/// What a model handle stands for. Of the pointers, only that of its type is set.
struct model_t {
    std::string name; ///< At most 63 characters. Letter case matters.
    modtype_t type = MOD_BAD;
    int index = 0;    ///< Its handle.
    int dataSize = 0; ///< The bytes that listModels counts for it.
    Bounds bounds{};  ///< Set by its loader.

    bspModel_t* bsp = nullptr;
};

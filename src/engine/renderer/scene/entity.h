#pragma once

#include "abi/ref_entity.h"
#include "common/frustum.h"

/// An entity of a scene, with what the front end has worked out for it.
struct trRefEntity_t {
    refEntity_t e;

    bool lightingCalculated;
    Vec3 lightDir;
    Vec3 ambientLight;
    Vec3 directedLight;

    cullResult_t cull; ///< Against the view being built.
    Bounds localBounds;
    Bounds worldBounds;
};

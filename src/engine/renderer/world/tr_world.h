#pragma once

#include <vector>

struct image_t;

/// What the loaded map adds to the renderer. Every renderer start resets it.
struct trWorld_t {
    float mapLightFactor = 1; ///< By which the camera pass brightens the picture.
    float mapInverseLightFactor = 1;

    std::vector<image_t*> lightmaps;
};

inline trWorld_t trWorld;

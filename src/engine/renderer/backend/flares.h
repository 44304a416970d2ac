#pragma once

#include "common/math.h"

struct srfFlare_t;
struct surface_t;

/// Where a flare of the map was last seen. Nothing draws them yet: the records are kept for the pass that will.
struct trackedFlare_t {
    trackedFlare_t* next;
    int frameAdded; ///< -1 for a record just taken from the free list.
    int portalLevel;
    int sceneNum;
    const srfFlare_t* surface;
    int fogNum;
    int fadeStart; ///< Milliseconds of scene time.
    bool visible;
    int screenX, screenY; ///< Pixels in the view's viewport.
    float viewDepth;      ///< Negative in front of the eye.
    Vec3 color;
};

inline constexpr int MAX_FLARES = 128;

/// Empties the pool; every renderer start does.
void R_ClearFlares();

/// The records in use, the newest first.
const trackedFlare_t* R_ActiveFlares();

/// Records a flare as the current view sees it, and draws nothing.
void Tess_SurfaceFlare(const surface_t& surface);

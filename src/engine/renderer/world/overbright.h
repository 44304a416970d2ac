#pragma once

#include "engine/renderer/image/color_shift.h"
#include "engine/renderer/image/tr_images.h"

/// Brightens a baked colour if that is done at load time; otherwise the map's light factor does it as it is drawn.
inline void R_ApplyOverbright(std::span<uint8_t, 3> rgb) {
    if (trImages.overbrightClamping)
        R_ColorShiftLightingBytes(rgb, trImages.mapOverBrightBits);
}

/*
 * Works out how many times an image is to be halved, from its longer side. Images marked to fit
 * the screen follow the window size and r_imageFitScreen; the others follow r_picMip and the size
 * limits of material and settings. IMGFLAG_NO_PICMIP overrides both and keeps the full size.
 */
#include "engine/renderer/image/reduction.h"

#include <climits>

#include "engine/renderer/gl/config.h"
#include "engine/renderer/gl/settings.h"

namespace {

constexpr int UNBOUNDED = INT_MAX;

/// The value of r_imageFitScreen with which an image may become smaller than the screen.
constexpr int FIT_WITHIN_SCREEN = 2;

int OrUnbounded(int limit) {
    return limit > 0 ? limit : UNBOUNDED;
}

int HalvingsToFitScreen(int side) {
    int screen = std::max(glConfig.windowWidth, glConfig.windowHeight);
    int halvings = 0;
    while (side >> halvings > screen)
        halvings++;
    // With a 1920 screen, 4096 takes two halvings to 1024. That falls below the screen, so one is
    // taken back and 2048 stays, unless the setting is FIT_WITHIN_SCREEN.
    if (halvings > 0 && side >> halvings < screen && r_imageFitScreen.Get() != FIT_WITHIN_SCREEN)
        halvings--;
    return halvings;
}

int HalvingsWithinLimits(int side, const imageParams_t& params) {
    int materialMaximum = r_ignoreMaterialMaxDimension.Get() ? UNBOUNDED : OrUnbounded(params.maxDimension);
    int maximum = std::min(materialMaximum, OrUnbounded(r_imageMaxDimension.Get()));
    int minimum = 1;
    if (params.minDimension > 0 && !r_ignoreMaterialMinDimension.Get())
        minimum = r_replaceMaterialMinDimensionIfPresentWithMaxDimension.Get() ? materialMaximum : params.minDimension;

    int halvings = 0;
    // The minimum wins over both other wishes. With a maximum of 512 and r_picMip 1, a side of
    // 2048 is halved twice; a minimum of 1024 stops it after one.
    for (; (side > maximum || halvings < r_picMip.Get()) && side / 2 >= minimum; side /= 2)
        halvings++;
    return halvings;
}

} // namespace

int R_ImageHalvings(int side, int bits, const imageParams_t& params) {
    if (bits & IMGFLAG_NO_PICMIP)
        return 0;
    return bits & IMGFLAG_FIT_SCREEN ? HalvingsToFitScreen(side) : HalvingsWithinLimits(side, params);
}

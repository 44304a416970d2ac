#pragma once

#include "engine/renderer/image/image.h"

/// How often the settings and the limits in `params` want an image halved whose longer side is `side`.
int R_ImageHalvings(int side, int bits, const imageParams_t& params);

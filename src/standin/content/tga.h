#pragma once

#include <functional>

#include "common/bytes.h"
#include "common/math.h"

namespace Content {

/// A TGA file. `paint` gives red, green, blue and alpha, 0 to 1, of the pixel in a column and row from the top left.
Bytes PaintTga(int width, int height, const std::function<Vec4(int x, int y)>& paint);

} // namespace Content

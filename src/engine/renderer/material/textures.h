#pragma once

#include "common/bytes.h"

/// The handle of a new 2D material that shows these RGBA pixels; 0 if they are not enough for the size.
int RE_GenerateTexture(ByteSpan pixels, int width, int height);

/// The size that a material's first image was made with. Leaves both alone if it has none.
void RE_GetTextureSize(int handle, int& width, int& height);

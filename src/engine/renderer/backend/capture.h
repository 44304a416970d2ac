#pragma once

#include "common/bytes.h"
#include "engine/renderer/gl/api.h"

/// The lower left of the bound framebuffer: packed rows of bytes, from the bottom up.
Bytes RB_ReadPixels(GLenum format, int bytesPerPixel, int width, int height);

/// Takes the screenshots and the video frame that were asked for since the last call. For the end of a frame, since
/// what the window's buffer holds after a swap is undefined.
void RB_TakeCaptures();

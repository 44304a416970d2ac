#pragma once

#include <array>

#include "abi/debug_draw.h"
#include "common/math.h"

// Immediate drawing of points, lines, triangles and quads in world space, in the current view, with alpha blending
// and the depth test. For the thread that holds the context.

/// Opens a batch, drawing an open one first. `size` is of points and lines, in pixels.
void DebugDrawBegin(debugDrawMode_t mode, float size);

/// Appends a vertex to the open batch, which is drawn and begun again when it is full, so that no primitive is split.
void DebugDrawVertex(Vec3 position, std::array<uint8_t, 4> color, Vec2 texCoords = Vec2(0));

/// Draws the open batch and closes it.
void DebugDrawEnd();

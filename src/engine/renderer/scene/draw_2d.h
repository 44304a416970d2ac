#pragma once

#include <optional>
#include <span>

#include "abi/poly_vert.h"
#include "common/color.h"

// Drawing on the screen, in window pixels from the top left. Each call only queues a command, and does nothing while
// the renderer is stopped. What does not fit into the frame, or into one batch, is dropped without a word.

/// Tints the pictures that follow.
void RE_SetColor(const Color::Color& color);

/// Makes the material's image, a strip of 16 x 256 or 256 x 16 texels, the grading table of a slot from 0 to 3.
void RE_SetColorGrading(int slot, int hShader);

/// Left, top, right and bottom. Only RE_StretchPic obeys it.
void RE_SetClipRegion(std::optional<Vec4> region);

void RE_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int hShader);

/// Turned about its centre by `angle` degrees, anticlockwise.
void RE_RotatedPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int hShader,
                   float angle);

/// Fades from the current colour at the top to `gradientColor` at the bottom, whatever the type.
void RE_StretchPicGradient(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int hShader,
                           const Color::Color& gradientColor, int gradientType);

/// A fan. Fewer than three vertices are ignored.
void RE_2DPolyies(std::span<const polyVert_t> verts, int hShader);

/// Triangles, seen from either side. They are ignored if an index names no vertex.
void RE_2DPolyiesIndexed(std::span<const polyVert_t> verts, std::span<const int> indexes, int translateX,
                         int translateY, int hShader);

/// False opens the scissor to the whole window. True does nothing: the rectangle comes with RE_ScissorSet.
void RE_ScissorEnable(bool enable);

/// From the bottom left, as GL counts.
void RE_ScissorSet(int x, int y, int w, int h);

/// Transforms all that follows, until the reset.
void RE_SetMatrixTransform(const Mat4& matrix);
void RE_ResetMatrixTransform();

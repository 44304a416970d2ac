#pragma once

#include <array>
#include <span>

#include "common/color.h"
#include "engine/renderer/gl/surface.h"

class GLShader;

// Ready-made geometry. All but Tess_InstantQuad append to the batch, which must have been begun.

/// A quad of origin +/- left +/- up that is lit as facing the viewer.
void Tess_AddQuadStampExt(Vec3 origin, Vec3 left, Vec3 up, const Color::Color& color);

void Tess_AddQuadStampExt2(const std::array<Vec3, 4>& corners, const Color::Color& color);

/// Positions and colours only.
void Tess_AddTetrahedron(const std::array<Vec3, 4>& corners, const Color::Color& color);

/// The box from position + minOffset to position + maxOffset. Each face has its own tangent frame.
void Tess_AddCube(Vec3 position, Vec3 minOffset, Vec3 maxOffset, const Color::Color& color);

void Tess_SurfaceVertsAndTris(std::span<const srfVert_t> verts, std::span<const srfTriangle_t> triangles);

/// Draws a white rectangle at once with `program`, which is bound, under the current projection. It discards the
/// batch and replaces the model-view matrix.
void Tess_InstantQuad(GLShader& program, float x, float y, float width, float height);

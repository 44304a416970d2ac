#pragma once

#include <optional>

#include "engine/renderer/backend/stage_kind.h"

/// One image times one colour, unlit.
extern const StageKind GENERIC_STAGE;

/// With the 2D program while the 2D projection is in force; otherwise Render_generic3D.
void Render_generic(const shaderStage_t& stage);

void Render_generic3D(const shaderStage_t& stage);

/// Binds the generic program for the batch's geometry, with no alpha test and the current matrices, to draw `image`
/// times `color`, or times the vertex colours if there is none. For overlays and debug views.
GLShader& RB_BindPlainProgram(const image_t* image, std::optional<Vec4> color, int deformIndex = 0);

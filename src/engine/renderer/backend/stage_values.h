#pragma once

#include "engine/renderer/material/stage.h"

// What a stage comes to for the back end's current time, entity and light. None of it allocates.

/// The value of an expression; `defaultValue` if it has none.
float RB_EvalExpression(const expression_t& expression, float defaultValue);

/// Whether the stage's condition holds.
bool RB_StageIsActive(const shaderStage_t& stage);

/// Sets tess.stageColor.
void Tess_ComputeColor(const shaderStage_t& stage);

/// The product of the bundle's modifiers, of which the last acts first.
Mat4 RB_CalcTexMatrix(const textureBundle_t& bundle);

/// Sets tess.bundleTexMatrices.
void Tess_ComputeTexMatrices(const shaderStage_t& stage);

/// The time of the current entity's deforms, for u_Time.
float RB_DeformTime();

/// The current entity's alpha, which some alpha tests compare with.
uint8_t RB_EntityAlpha();

/// GL_BindToTMU for the image that the bundle shows now.
uint64_t BindAnimatedImage(int unit, const textureBundle_t& bundle);

/// What the stages divide the light by, which the camera pass multiplies back. A scene without the world has no camera
/// pass, and 1.
float RB_InverseLightFactor();

#pragma once

#include "engine/renderer/backend/stage_kind.h"

// Stages that read what the view has drawn so far, or another view's picture. Each draws nothing where its program was
// not made (bloom, heat haze, portals or liquids off).

/// The picture of the stage's image, as for bloom.
extern const StageKind SCREEN_STAGE;
/// A portal's view, fading in with distance.
extern const StageKind PORTAL_STAGE;
extern const StageKind HEAT_HAZE_STAGE;
extern const StageKind LIQUID_STAGE;

/// The draw state of a stage as its renderer sets it: a heat haze writes no depth and tests no alpha, a liquid neither
/// blends nor writes depth, whatever the stage asks for.
uint32_t StageRendererStateBits(const shaderStage_t& stage);

void Render_screen(const shaderStage_t& stage);
void Render_portal(const shaderStage_t& stage);
void Render_heatHaze(const shaderStage_t& stage);
void Render_liquid(const shaderStage_t& stage);

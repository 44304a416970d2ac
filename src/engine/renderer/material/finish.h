#pragma once

#include "engine/renderer/material/material.h"

/// Turns a material as it was written into what is drawn, and registers it with its depth companion.
/// Null, with a warning, when the registry is full.
shader_t* FinishShader(shader_t&& shader);

// Its steps. Each leaves only active stages.

/// Merges a colour map with the light map after it, and moves maps into the stage that uses them.
void CollapseStages(shader_t& shader);

/// Fits the stages to the features that are switched on, and gives every bundle that a program reads an image.
void ConfigureStages(shader_t& shader);

/// Tells each stage what draws it, and in which passes.
void SetStagesRenderers(shader_t& shader);

/// Enters a material in the registry's lists. Null, with a warning, when they are full.
shader_t* MakeShaderPermanent(shader_t&& shader);

void RemoveInactiveStages(shader_t& shader);

#pragma once

#include "engine/renderer/material/assets.h"

/// Starts the registry afresh: makes the default material and skin, indexes the scripts and asks for the default
/// lights. The built-in images must exist, and `assets` must live as long as materials are requested.
void R_InitShaders(MaterialAssets& assets = EngineMaterialAssets());

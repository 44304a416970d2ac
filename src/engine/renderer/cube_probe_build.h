#pragma once

/// Loads the reflection probes of the loaded world from the home path, or renders them, as r_autoBuildCubeMaps says,
/// and sets glConfig2.cubeProbesBuilt. Main thread, between frames: it draws whole frames of its own.
void R_BuildCubeMaps();

#pragma once

/// Points the front and back ends at the material system while it is in use, and away from it otherwise. Every renderer
/// start, once the features are settled.
void R_HookMaterialSystem();

/// "glsl_restart". The world materials hold programs, so they are dropped first and generated anew by the next scene
/// of the world; built reflection probes stay usable.
void R_RestartPrograms();

#pragma once

#include <span>

#include "engine/renderer/gpu_driven/generation.h"

struct srfVert_t;
struct surface_t;

/// Points the front end at the material system while it is in use, and away from it otherwise. Every renderer start,
/// once the features are settled.
void R_HookMaterialSystem();

/// "glsl_restart". The world materials hold programs, so they are dropped first and generated anew by the next scene
/// of the world; built reflection probes stay usable.
void R_RestartPrograms();

/// The sphere that the culling tests a portal with: centred on the mean of the vertices, not on their bounds, and
/// reaching the farthest one.
BoundingSphere PortalSphere(std::span<const srfVert_t> vertices);

/// PortalSphere of a surface's vertices, or its own sphere when it keeps none on the CPU.
BoundingSphere PortalSphereOf(const surface_t& surface);

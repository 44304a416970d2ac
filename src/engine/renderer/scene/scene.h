#pragma once

#include <span>

#include "abi/poly_vert.h"
#include "abi/ref_entity.h"
#include "abi/refdef.h"

// How cgame describes a picture: it adds things to a scene and has it rendered, several times a frame if it likes.
// What is added is copied. The scenes of a frame share its limits, beyond which additions are ignored. While the
// renderer is stopped these calls do nothing.

// The flags of a light.
inline constexpr int LIGHT_FLAG_NEGATIVE = 1 << 0; ///< It takes light away.
inline constexpr int LIGHT_FLAG_TIED = 1 << 1;     ///< It is for the entities added between it and the next light.

/// Forgets what was added since the last scene was rendered.
void RE_ClearScene();

/// Drops on a type beyond the known ones.
void RE_AddRefEntityToScene(const refEntity_t& entity);

/// A fan. It is ignored if it has too many vertices for one batch.
void RE_AddPolyToSceneVX(int hShader, std::span<const polyVert_t> verts);

/// `numPolys` fans of `numVerts` vertices each. Counts that are negative or go beyond `verts` add nothing.
void RE_AddPolysToScene(int hShader, int numVerts, std::span<const polyVert_t> verts, int numPolys);

/// A point light. `hShader` is not used.
void RE_AddDynamicLightToSceneVX(Vec3 origin, float radius, float intensity, Vec3 color, int hShader, int flags);

/// A point light of the intensity r_lightScale.
void RE_AddDynamicLightToSceneG3A(Vec3 origin, float radius, Vec3 color);

/// Queues the commands that draw the scene, and begins the next. Drops if it is to show a world and none is loaded.
void RE_RenderScene(const refdef_t& definition);

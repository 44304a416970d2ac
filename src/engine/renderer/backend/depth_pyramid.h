#pragma once

struct WorldCulling;

/// Builds the maximum-depth pyramid "_depthImage" from the scene's depth "_currentDepth", for the occlusion culling
/// of the next frame: level 0 a copy, each further level the maximum of the texels below it. Only while the material
/// system is in use, with r_gpuOcclusionCulling on and r_lockpvs at 0 as the front end read them for `culling`, and
/// once on the first frame after the pyramid is made; otherwise the pyramid stays as it is.
void RB_BuildDepthPyramid(const WorldCulling& culling);

/// The GPU's culling of the views that the scene recorded, from the copy that its post-processing command carries,
/// right after the pyramid; the frame culled becomes the one drawn. Set by the GPU-driven path; it does nothing while
/// that path draws no world.
inline void (*RB_CullWorldSurfaces)(const WorldCulling& culling) = nullptr;

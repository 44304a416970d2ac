#pragma once

#include "abi/ref_skeleton.h"

// Poses of skeletal models for the client game. None of these allocates.

/// Writes the pose of the animation at `frac` between two frames, each bone relative to its parent. False, leaving
/// `skel` as it was, for a handle without an animation. Frames past the end repeat the last one, or wrap in a
/// looping IQM animation. `clearOrigin` moves the roots of an MD5 animation, and the bounds with them, to the origin.
bool RE_BuildSkeleton(refSkeleton_t& skel, int anim, int startFrame, int endFrame, float frac, bool clearOrigin);

/// Moves every bone of `skel` towards that of `blend` by `frac`, and joins their bounds. False, with a warning, when
/// they have different numbers of bones.
bool RE_BlendSkeleton(refSkeleton_t& skel, const refSkeleton_t& blend, float frac);

/// Whether the skeletal model and the animation have the same bones in the same order; on the way the model's
/// parents are copied into `skel`.
bool RE_CheckSkeleton(refSkeleton_t& skel, int hModel, int hAnim);

/// Spherical interpolation of unit quaternions, the shorter way round.
Quat QuatSlerp(const Quat& a, const Quat& b, float frac);

/// Linear interpolation the shorter way round, then normalised.
Quat QuatNlerp(const Quat& a, const Quat& b, float frac);

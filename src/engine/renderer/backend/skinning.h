#pragma once

#include <span>

#include "abi/ref_skeleton.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/formats/iqm.h"
#include "engine/renderer/formats/md5.h"

// Posing and skinning of skeletal models on the CPU. None of it allocates or needs GL.

/// The transform that takes a stored position of a model (one divided by `modelScale`) to where the entity's
/// skeleton puts it. Bones that the skeleton lacks keep their bind pose. Without an absolute skeleton the model
/// keeps its bind pose, or with `skipTangents` each bone is its bind transform; "looks odd" as that is, a depth
/// or shadow pass of an unposed model relies on it.
transform_t R_BoneTransform(const transform_t& bind, int bone, const refSkeleton_t& skeleton, float modelScale,
                            bool skipTangents);

/// Fills `out` with a transform for each bind transform.
void R_BoneTable(std::span<transform_t> out, std::span<const transform_t> bind, const refSkeleton_t& skeleton,
                 float modelScale, bool skipTangents);

/// A bone as the CPU applies it: the scaled rotation and the translation, and the rotation alone for directions.
struct skinMatrix_t {
    Mat3 scaledRotation;
    Vec3 translation;
    Mat3 rotation;
};

skinMatrix_t R_SkinMatrix(const transform_t& bone);

/// Writes the surface's vertices, skinned, to `out`: positions, texture coordinates and a zero colour, and tangent
/// frames unless `skipTangents`. Every bone index of the surface must have a matrix.
void R_SkinMD5Vertices(const md5Surface_t& surface, std::span<const skinMatrix_t> bones, bool skipTangents,
                       tessVertex_t* out);

/// The same for a range of an IQM model's vertices, with the model's colours. A vertex without weight is put at the
/// origin.
void R_SkinIQMVertices(const IQModel_t& model, int firstVertex, int numVertexes, std::span<const skinMatrix_t> bones,
                       bool skipTangents, tessVertex_t* out);

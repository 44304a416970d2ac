#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "abi/ref_skeleton.h"
#include "common/result.h"
#include "engine/renderer/formats/md3.h"
#include "engine/renderer/formats/model_failure.h"

inline constexpr int MD5_VERSION = 10;
inline constexpr uint32_t MD5_MAX_VERTS = 10000;
inline constexpr uint32_t MD5_MAX_TRIANGLES = 20000;
inline constexpr uint32_t MD5_MAX_WEIGHTS = 4;

struct md5Bone_t {
    std::string name;
    int16_t parentIndex; ///< Negative for a root.
    Vec3 origin;         ///< In model space, as is the rotation.
    Quat rotation;
    transform_t t; ///< The same, with a scale of 1.
};

struct md5Weight_t {
    uint16_t boneIndex; ///< Below the model's bone count.
    float boneWeight;
    Vec3 offset; ///< Of the vertex from the bone, in the bone's frame.
};

struct md5Vertex_t {
    Vec4 position; ///< Divided by the model's internalScale; w is 1.
    Vec4 tangent, binormal, normal;
    Vec2 texCoords;
    int32_t firstWeight;
    uint32_t numWeights; ///< At most 4; the weights lie inside the surface's.
    std::array<int32_t, 4> boneIndexes;
    std::array<float, 4> boneWeights;
};

struct md5Surface_t {
    std::string shader;
    std::vector<md5Vertex_t> verts;
    std::vector<modelTriangle_t> triangles; ///< Each index below the vertex count.
    std::vector<md5Weight_t> weights;
};

struct md5Model_t {
    std::vector<md5Bone_t> bones; ///< 1 to MAX_BONES, each parent one of them.
    std::vector<md5Surface_t> surfaces;
    Bounds bounds; ///< Of the bind pose, in model units.
    /// The largest coordinate of the bounds, by which positions are divided, so that they lie in [-1, 1].
    float internalScale;
};

struct md5Channel_t {
    std::string name;
    int16_t parentIndex;
    uint8_t componentsBits; ///< Translation x, y, z, then rotation x, y, z, from bit 0.
    /// With the set bits, the values lie inside a frame.
    uint32_t componentsOffset;
    Vec3 baseOrigin;
    Quat baseQuat;
};

struct md5Frame_t {
    Bounds bounds;
    std::vector<float> components; ///< numAnimatedComponents of them.
};

struct md5Animation_t {
    std::vector<md5Frame_t> frames;     ///< At least one.
    std::vector<md5Channel_t> channels; ///< At most MAX_BONES.
    int16_t frameRate;
    uint32_t numAnimatedComponents;
};

/// The w of a unit quaternion from its x, y and z: never positive, 0 where they are too long.
float CompleteQuatW(float x, float y, float z);

/// Reads an ".md5mesh" text. Too many vertices, triangles or weights, or a parent that is not a joint, is a drop.
Result<md5Model_t, ModelFailure> R_LoadMD5(std::string_view text, std::string_view modName);

/// Reads an MD5 animation text that starts with "MD5Version". A parent that is not a joint is a drop.
Result<md5Animation_t, ModelFailure> R_LoadMD5Anim(std::string_view text, std::string_view name);

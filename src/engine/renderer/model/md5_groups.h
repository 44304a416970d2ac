#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "engine/renderer/formats/md5.h"

/// A share of an MD5 mesh that one skinning pass can draw: triangles that use no more joints than its palette holds.
struct md5TriangleGroup_t {
    std::vector<modelTriangle_t> triangles; ///< In the order they were taken.
    int numBoneRemap = 0;
    std::array<int32_t, MAX_BONES> boneRemap{};        ///< Model joint to palette slot.
    std::array<int32_t, MAX_BONES> boneRemapInverse{}; ///< Palette slot to model joint, in ascending order.
};

/// Splits a mesh into groups of at most `limit` joints, taking triangles greedily in their order. Triangles that fit
/// no group, such as those without weights, are left out with a warning; the groups made until then stay.
std::vector<md5TriangleGroup_t> R_GroupMD5Triangles(const md5Surface_t& surface, int limit, std::string_view modName);

/// For each vertex of the mesh and each of its weights, the palette slot of its joint in the low byte and the weight
/// in 255ths in the high one; 0 for missing weights.
std::vector<std::array<uint16_t, 4>> R_MD5BoneFactors(const md5Surface_t& surface, const md5TriangleGroup_t& group);

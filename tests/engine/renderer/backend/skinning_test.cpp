/*
 * Checks how a bone's bind transform and a skeleton's pose join into one transform, and how an MD5
 * vertex follows several weighted bones. The expected positions come from Apply and Inverse, which
 * work the transforms out here instead of asking R_BoneTransform for them.
 */
#include "engine/renderer/backend/skinning.h"

#include <gmock/gmock.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/renderer/formats/quaternion.h"

namespace {

// The point is rotated and scaled before it is moved, so the scale never touches the translation.
Vec3 Apply(const transform_t& t, Vec3 p) {
    return t.scale * QuatTransformVector(t.rot, p) + t.trans;
}

// Solves q = s * R(p) + t for p. The conjugate undoes the rotation only if the quaternion has unit
// length, and the scale must not be zero.
transform_t Inverse(const transform_t& t) {
    const Quat inverse(t.rot.w, -t.rot.x, -t.rot.y, -t.rot.z);
    return {inverse, -QuatTransformVector(inverse, t.trans) / t.scale, 1 / t.scale};
}

const transform_t BIND{glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1)), Vec3(1, 2, 3), 2};
constexpr float MODEL_SCALE = 4;

// Bone 0 is filled in even when numBones is 0, so code that ignored the count would pick up the
// pose and miss the expected position.
refSkeleton_t Skeleton(refSkeletonType_t type, int numBones, const transform_t& bone) {
    refSkeleton_t skeleton{};
    skeleton.type = type;
    skeleton.numBones = static_cast<uint16_t>(numBones);
    skeleton.scale = 3;
    skeleton.bones[0].t = bone;
    return skeleton;
}

TEST(Skinning, ABoneTakesAStoredPositionWhereTheSkeletonPutsIt) {
    const transform_t pose{glm::angleAxis(0.7f, glm::normalize(Vec3(1, 2, 3))), Vec3(-5, 4, 1), 1.5f};
    const Vec3 stored(0.25f, -0.5f, 0.125f);
    struct Case {
        refSkeleton_t skeleton;
        bool skipTangents;
        Vec3 expected;
    };
    // The skeleton's scale times the model's: 3 * 4 * (0.25, -0.5, 0.125) = (3, -6, 1.5).
    const Vec3 unposed = 3 * MODEL_SCALE * stored;
    for (const auto& [skeleton, skipTangents, expected] : {
             // S E(B^-1(M p)).
             Case{Skeleton(SK_ABSOLUTE, 1, pose), false,
                  3.0f * Apply(pose, Apply(Inverse(BIND), MODEL_SCALE * stored))},
             // A bone that the skeleton lacks, or one in its bind pose, stays where the model has it.
             {Skeleton(SK_ABSOLUTE, 0, pose), false, unposed},
             {Skeleton(SK_ABSOLUTE, 1, BIND), true, unposed},
             {Skeleton(SK_RELATIVE, 1, pose), false, unposed},
             {Skeleton(SK_INVALID, 0, pose), false, unposed},
             // Without a pose, a pass without tangents takes the bind transform itself, scaled by M.
             {Skeleton(SK_RELATIVE, 1, pose), true,
              BIND.trans + BIND.scale * MODEL_SCALE * QuatTransformVector(BIND.rot, stored)},
         }) {
        const transform_t bone = R_BoneTransform(BIND, 0, skeleton, MODEL_SCALE, skipTangents);
        EXPECT_LE(glm::distance(Apply(bone, stored), expected), 1e-4f) << skeleton.type << " " << skipTangents;
    }
}

TEST(Skinning, AVertexFollowsItsWeightedBones) {
    md5Surface_t surface;
    md5Vertex_t& vertex = surface.verts.emplace_back();
    vertex.position = Vec4(1, 0, 0, 1);
    vertex.normal = Vec4(0, 0, 1, 0);
    vertex.tangent = Vec4(1, 0, 0, 0);
    vertex.binormal = Vec4(0, 1, 0, 0);
    vertex.numWeights = 2;
    // The indexes run against the bones' order, so weight 0.25 belongs to bone 1 and 0.75 to bone
    // 0. Pairing weights with bones by position would give (0.25, 4, 0).
    vertex.boneIndexes = {1, 0, 0, 0};
    vertex.boneWeights = {0.25f, 0.75f, 0, 0};
    const std::array<skinMatrix_t, 2> bones = {
        R_SkinMatrix({Quat(1, 0, 0, 0), Vec3(0, 10, 0), 1}),
        R_SkinMatrix({glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1)), Vec3(0), 2}),
    };
    tessVertex_t out{};
    R_SkinMD5Vertices(surface, bones, false, &out);
    // A quarter of (0, 2, 0) and three quarters of (1, 10, 0).
    EXPECT_LE(glm::distance(out.position, Vec3(0.75f, 8, 0)), 1e-5f);
    // Directions turn with the bones but take neither their translation nor their scale: the
    // tangent is 0.25 * (0, 1, 0) + 0.75 * (1, 0, 0). Bone 1's scale of 2 would have made its y
    // 0.5.
    EXPECT_EQ(out.qtangent, R_TBNtoQtangents(glm::normalize(Vec3(0.75f, 0.25f, 0)),
                                             glm::normalize(Vec3(-0.25f, 0.75f, 0)), Vec3(0, 0, 1)));
    EXPECT_EQ(out.color, (std::array<uint8_t, 4>{}));
}

} // namespace

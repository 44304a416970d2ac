// Skinning on the CPU against the plainest loop that gives the same vertices.

#include <random>

#include <glm/gtc/quaternion.hpp>

#include "engine/renderer/backend/skinning.h"
#include "harness/bench.h"

namespace {

// Times the engine's skinning path, from bone table to skin matrices to vertices, against
// BlendFirst on one shared surface and pose. Fixed seeds give both sides the same input. Each side
// runs once first and their outputs are compared vertex by vertex, so the timing starts only after
// the results agree.
constexpr int BONES = 64;
constexpr int VERTICES = 9999;

Vec3 RandomUnit(std::minstd_rand& random) {
    std::uniform_real_distribution<float> any(-1, 1);
    // The small offset keeps a draw of exactly (0, 0, 0) from being normalized, which would divide
    // by zero.
    return glm::normalize(Vec3(any(random), any(random), any(random)) + Vec3(0.01f));
}

/// A surface whose vertices follow four bones each.
md5Surface_t Surface() {
    std::minstd_rand random(7);
    std::uniform_int_distribution<int> bone(0, BONES - 1);
    md5Surface_t surface;
    for (int i = 0; i < VERTICES; i++) {
        md5Vertex_t& v = surface.verts.emplace_back();
        v.position = Vec4(RandomUnit(random), 1);
        v.normal = Vec4(RandomUnit(random), 0);
        // The cross product with a fixed direction is perpendicular to the normal but not of unit
        // length, hence the normalize. The binormal below needs none, being the cross product of
        // two perpendicular unit vectors.
        v.tangent = Vec4(glm::normalize(glm::cross(Vec3(v.normal), Vec3(0.3f, 1, 0.2f))), 0);
        v.binormal = Vec4(glm::cross(Vec3(v.normal), Vec3(v.tangent)), 0);
        v.numWeights = 4;
        v.boneIndexes = {bone(random), bone(random), bone(random), bone(random)};
        // The weights sum to 1, so the blended matrix keeps a bottom row of (0, 0, 0, 1) and a
        // position needs no division by w. A bone drawn twice just adds its weights.
        v.boneWeights = {0.4f, 0.3f, 0.2f, 0.1f};
    }
    return surface;
}

std::vector<transform_t> Pose() {
    std::minstd_rand random(11);
    std::vector<transform_t> bones;
    for (int i = 0; i < BONES; i++)
        bones.push_back({glm::angleAxis(0.1f * i, RandomUnit(random)), RandomUnit(random) * 10.0f, 1.5f});
    return bones;
}

// A zero vector comes back unchanged, since dividing by its length would give NaN. Blended
// rotations can cancel out to that.
Vec3 Unit(Vec3 v) {
    const float length = glm::length(v);
    return length == 0 ? v : v / length;
}

/// The plainest loop that blends first: one matrix from a vertex's four bones, then each vector through it.
void BlendFirst(const md5Surface_t& surface, std::span<const Mat4> bones, tessVertex_t* out) {
    for (const md5Vertex_t& vertex : surface.verts) {
        Mat4 m(0);
        for (int k = 0; k < 4; k++)
            m += vertex.boneWeights[k] * bones[vertex.boneIndexes[k]];
        // Dropping the fourth column leaves out the translation, which must not move directions.
        // The pose's common scale of 1.5 stays in and is removed by Unit.
        const Mat3 directions(m);
        tessVertex_t& v = *out++;
        v.position = Vec3(m * vertex.position);
        v.color = {};
        v.texCoords = Vec4(vertex.texCoords, 0, 0);
        v.qtangent = R_TBNtoQtangents(Unit(directions * Vec3(vertex.tangent)), Unit(directions * Vec3(vertex.binormal)),
                                      Unit(directions * Vec3(vertex.normal)));
    }
}

const Bench::Case skinning("skinning", 1.15, [] {
    const md5Surface_t surface = Surface();
    const std::vector<transform_t> pose = Pose();
    refSkeleton_t skeleton{};
    skeleton.type = SK_ABSOLUTE;
    skeleton.numBones = BONES;
    skeleton.scale = 1;
    for (int i = 0; i < BONES; i++)
        skeleton.bones[i].t = pose[i];
    // The bind pose is the identity, so the skeleton's bones are the skinning transforms.
    const std::vector<transform_t> bind(BONES, {Quat(1, 0, 0, 0), Vec3(0), 1});
    std::vector<tessVertex_t> ours(VERTICES), theirs(VERTICES);
    std::array<transform_t, MAX_BONES> table;
    std::array<skinMatrix_t, MAX_BONES> skin;
    const auto skinOurs = [&] {
        R_BoneTable(std::span(table).first(BONES), bind, skeleton, 1, false);
        for (int i = 0; i < BONES; i++)
            skin[i] = R_SkinMatrix(table[i]);
        R_SkinMD5Vertices(surface, std::span(skin).first(BONES), false, ours.data());
        Bench::DoNotOptimize(ours.data());
    };
    // Both sides make their bones' matrices from the pose each time, as a frame does.
    std::array<Mat4, BONES> matrices;
    const auto skinTheirs = [&] {
        for (int i = 0; i < BONES; i++) {
            const transform_t& t = pose[i];
            // The rightmost factor acts first: scale, rotate, then move. Bone 0 has angle 0, so it
            // takes (1, 0, 0) to (1.5, 0, 0) plus its translation.
            matrices[i] = glm::translate(Mat4(1), t.trans) * glm::mat4_cast(t.rot) * glm::scale(Mat4(1), Vec3(t.scale));
        }
        BlendFirst(surface, matrices, theirs.data());
        Bench::DoNotOptimize(theirs.data());
    };
    skinOurs();
    skinTheirs();
    for (int i = 0; i < VERTICES; i++) {
        // A NaN in either position fails this too, as its comparison is false.
        Bench::Check(glm::length(ours[i].position - theirs[i].position) < 1e-3f, "the positions differ");
        for (int c = 0; c < 4; c++)
            Bench::Check(std::abs(ours[i].qtangent[c] - theirs[i].qtangent[c]) <= 64, "the tangent frames differ");
    }
    return Bench::Compare(skinOurs, skinTheirs);
});

} // namespace

/*
 * Moves the vertices of skeletal models to their pose on the CPU. Bone transforms are worked out
 * first from the bind pose and the entity's skeleton, then turned into matrices, and these are
 * blended by weight for each vertex. The MD5 and IQM loops share the same blend and differ in how
 * weights and vertex data are stored. Callers provide the output memory, and the bone matrices
 * must exist before a skinning loop runs.
 */
#include "engine/renderer/backend/skinning.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/renderer/formats/quaternion.h"

namespace {

// Equals the inverse for a unit quaternion, which bone rotations must therefore be.
Quat Conjugate(const Quat& q) {
    return Quat(q.w, -q.x, -q.y, -q.z);
}

// A zero vector is returned unchanged, since dividing by its length would give NaN.
Vec3 Unit(Vec3 v) {
    const float length = glm::length(v);
    return length == 0 ? v : v / length;
}

/// The weighted sum of a vertex's bones, which then moves each of its vectors at the cost of one bone.
struct Blend {
    Mat3 scaledRotation{0};
    Vec3 translation{0};
    Mat3 rotation{0};

    // Without `withRotation` the rotation sum stays zero, so QTangent has nothing to work with and
    // must not be called.
    void Add(const skinMatrix_t& bone, float weight, bool withRotation) {
        scaledRotation += weight * bone.scaledRotation;
        translation += weight * bone.translation;
        if (withRotation)
            rotation += weight * bone.rotation;
    }

    // The weights should add up to 1; a smaller sum pulls the vertex towards the origin.
    Vec3 Position(Vec3 p) const { return scaledRotation * p + translation; }

    qtangent_t QTangent(Vec3 tangent, Vec3 binormal, Vec3 normal) const {
        return R_TBNtoQtangents(Unit(rotation * tangent), Unit(rotation * binormal), Unit(rotation * normal));
    }
};

} // namespace

transform_t R_BoneTransform(const transform_t& bind, int bone, const refSkeleton_t& skeleton, float modelScale,
                            bool skipTangents) {
    const float S = skeleton.scale;
    if (skeleton.type != SK_ABSOLUTE) {
        if (skipTangents)
            return {bind.rot, bind.trans, bind.scale * modelScale};
        // At rest the pose and the inverse bind transform cancel out, which leaves the scales.
        return {Quat(1, 0, 0, 0), Vec3(0), S * modelScale};
    }
    // A bone that the skeleton lacks stands where the bind pose puts it.
    if (bone >= skeleton.numBones)
        return {Quat(1, 0, 0, 0), Vec3(0), S * modelScale};

    const transform_t& e = skeleton.bones[bone].t;
    const Quat inverseRotation = Conjugate(bind.rot);
    const float inverseScale = 1 / bind.scale;
    // The inverse of the bind transform: rotate back, negate and divide by the scale.
    const Vec3 inverseTranslation = -QuatTransformVector(inverseRotation, bind.trans) * inverseScale;
    // Undoes the bind transform, then applies the skeleton's. With no rotation and scales of 1, a
    // bone bound at z = 10 and posed at z = 12 gets translation -10 + 12 = 2. At a modelScale of
    // 5, a vertex stored at z = 2 then ends at 2 * 5 + 2 = 12.
    return {QuatMultiply(e.rot, inverseRotation),
            S * (e.trans + e.scale * QuatTransformVector(e.rot, inverseTranslation)),
            S * e.scale * inverseScale * modelScale};
}

// `out` needs room for as many entries as `bind` has.
void R_BoneTable(std::span<transform_t> out, std::span<const transform_t> bind, const refSkeleton_t& skeleton,
                 float modelScale, bool skipTangents) {
    for (size_t i = 0; i < bind.size(); i++)
        out[i] = R_BoneTransform(bind[i], static_cast<int>(i), skeleton, modelScale, skipTangents);
}

skinMatrix_t R_SkinMatrix(const transform_t& bone) {
    const Mat3 rotation = glm::mat3_cast(bone.rot);
    return {bone.scale * rotation, bone.trans, rotation};
}

void R_SkinMD5Vertices(const md5Surface_t& surface, std::span<const skinMatrix_t> bones, bool skipTangents,
                       tessVertex_t* out) {
    for (const md5Vertex_t& vertex : surface.verts) {
        Blend blend;
        for (uint32_t k = 0; k < vertex.numWeights; k++)
            blend.Add(bones[vertex.boneIndexes[k]], vertex.boneWeights[k], !skipTangents);
        tessVertex_t& v = *out++;
        v.position = blend.Position(vertex.position);
        v.color = {};
        v.texCoords = Vec4(vertex.texCoords, 0, 0);
        // When skipped, the field is not written and keeps what the buffer held.
        if (!skipTangents)
            v.qtangent = blend.QTangent(vertex.tangent, vertex.binormal, vertex.normal);
    }
}

void R_SkinIQMVertices(const IQModel_t& model, int firstVertex, int numVertexes, std::span<const skinMatrix_t> bones,
                       bool skipTangents, tessVertex_t* out) {
    // Byte weights that add up to 255 come to 1: 191 and 64 become about 0.749 and 0.251.
    constexpr float BYTE_WEIGHT = 1.0f / 255;
    for (int i = firstVertex; i < firstVertex + numVertexes; i++) {
        const std::array<uint8_t, 4>& weights = model.blendWeights[i];
        const std::array<uint8_t, 4>& indexes = model.blendIndexes[i];
        Blend blend;
        for (int k = 0; k < 4; k++) {
            // The index of an unused slot is never looked up, so it need not name a valid bone.
            if (weights[k] != 0)
                blend.Add(bones[indexes[k]], weights[k] * BYTE_WEIGHT, !skipTangents);
        }
        // Output starts at the front of `out`: vertex firstVertex goes to the first element.
        tessVertex_t& v = *out++;
        v.position = blend.Position(model.positions[i]);
        v.color = model.colors[i];
        v.texCoords = Vec4(model.texcoords[i], 0, 0);
        if (!skipTangents)
            v.qtangent = blend.QTangent(model.tangents[i], model.bitangents[i], model.normals[i]);
    }
}

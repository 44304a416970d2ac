#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/math.h"

// Writers of the three model formats, for the paks and for tests that need a model of a certain shape.
namespace Content {

using ModelTriangle = std::array<uint32_t, 3>;

/// A place relative to the parent joint, or to the model for a root.
struct ModelPose {
    Vec3 translate{};
    Quat rotate{1, 0, 0, 0};
};

struct ModelJoint {
    std::string name;
    int parent; ///< Earlier in the list, or -1.
    ModelPose bind;
};

struct ModelVertex {
    Vec3 position; ///< In the bind pose.
    Vec3 normal;
    Vec2 st;
    /// The direction of s, and in w the sign of the binormal. Only IQM files keep it.
    Vec4 tangent{1, 0, 0, 1};
    /// Joints with a weight above 0 count; the weights add up to 1.
    std::array<uint8_t, 4> joints{};
    std::array<float, 4> weights{1, 0, 0, 0};
};

struct ModelMesh {
    std::string name;
    std::string material;
    std::vector<ModelVertex> vertices;
    std::vector<ModelTriangle> triangles;
};

struct ModelAnimation {
    std::string name;
    float frameRate = 10;
    bool loops = false;
    /// Each frame holds a pose for every joint.
    std::vector<std::vector<ModelPose>> frames;
};

struct SkeletalModel {
    std::vector<ModelJoint> joints;
    std::vector<ModelMesh> meshes;
    std::vector<ModelAnimation> animations;

    /// Model-space transforms of the joints in one pose, as matrices.
    std::vector<Mat4> Pose(const std::vector<ModelPose>& pose) const;
    std::vector<ModelPose> BindPose() const;
    /// Of the vertices skinned in that pose.
    std::array<Vec3, 2> Bounds(const std::vector<ModelPose>& pose) const;
};

/// Version 2, with bounds for every frame.
Bytes WriteIqm(const SkeletalModel& model);
std::string WriteMd5Mesh(const SkeletalModel& model);
std::string WriteMd5Anim(const SkeletalModel& model, const ModelAnimation& animation);

struct Md3TagFrame {
    Vec3 origin;
    Axis axis; ///< Its columns are the tag's axes.
};

struct Md3Surface {
    std::string name;
    std::string material;
    std::vector<Vec2> st;
    std::vector<ModelTriangle> triangles;
    /// Frame after frame, a position and a unit normal for each vertex. Positions are kept to 1/64 unit.
    std::vector<std::vector<Vec3>> positions;
    std::vector<std::vector<Vec3>> normals;
};

struct Md3Tag {
    std::string name;
    std::vector<Md3TagFrame> frames;
};

struct VertexModel {
    std::vector<Md3Surface> surfaces;
    std::vector<Md3Tag> tags;

    size_t Frames() const { return surfaces.empty() ? tags.at(0).frames.size() : surfaces[0].positions.size(); }
};

Bytes WriteMd3(const VertexModel& model);

/// The two angles of an MD3 normal, the one around z in the high byte.
uint16_t PackMd3Normal(Vec3 normal);

} // namespace Content

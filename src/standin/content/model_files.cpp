#include "standin/content/model_files.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "common/format.h"

namespace Content {
namespace {

Mat4 PoseMatrix(const ModelPose& pose) {
    return glm::translate(Mat4(1), pose.translate) * glm::mat4_cast(pose.rotate);
}

/// Both signs of a quaternion turn alike; MD5 files keep the one whose w is not positive.
Quat WithNegativeW(Quat q) {
    q = glm::normalize(q);
    return q.w > 0 ? -q : q;
}

std::string Vector(Vec3 v) {
    return Str::Format("( %.6f %.6f %.6f )", v.x, v.y, v.z);
}

std::string QuatXyz(Quat q) {
    q = WithNegativeW(q);
    return Vector({q.x, q.y, q.z});
}

} // namespace

std::vector<Mat4> SkeletalModel::Pose(const std::vector<ModelPose>& pose) const {
    std::vector<Mat4> matrices;
    for (size_t i = 0; i < joints.size(); i++) {
        Mat4 local = PoseMatrix(pose.at(i));
        matrices.push_back(joints[i].parent < 0 ? local : matrices.at(joints[i].parent) * local);
    }
    return matrices;
}

std::vector<ModelPose> SkeletalModel::BindPose() const {
    std::vector<ModelPose> pose;
    for (const ModelJoint& joint : joints)
        pose.push_back(joint.bind);
    return pose;
}

std::array<Vec3, 2> SkeletalModel::Bounds(const std::vector<ModelPose>& pose) const {
    std::vector<Mat4> bind = Pose(BindPose()), posed = Pose(pose);
    std::array<Vec3, 2> bounds{Vec3(INFINITY), Vec3(-INFINITY)};
    for (const ModelMesh& mesh : meshes) {
        for (const ModelVertex& vertex : mesh.vertices) {
            Vec3 p{};
            for (int k = 0; k < 4; k++) {
                if (vertex.weights[k] > 0 && !joints.empty())
                    p += vertex.weights[k] * Vec3(posed[vertex.joints[k]] * glm::inverse(bind[vertex.joints[k]]) *
                                                  Vec4(vertex.position, 1));
            }
            if (joints.empty())
                p = vertex.position;
            bounds = {glm::min(bounds[0], p), glm::max(bounds[1], p)};
        }
    }
    return bounds;
}

std::string WriteMd5Mesh(const SkeletalModel& model) {
    std::string text = "MD5Version 10\ncommandline \"\"\n\n";
    text += Str::Format("numJoints %d\nnumMeshes %d\n\njoints {\n", model.joints.size(), model.meshes.size());
    std::vector<Mat4> bind = model.Pose(model.BindPose());
    for (size_t i = 0; i < model.joints.size(); i++) {
        Vec3 origin = bind[i][3];
        Quat rotation = glm::quat_cast(Mat3(bind[i]));
        text += Str::Format("\t\"%s\" %d %s %s\n", model.joints[i].name, model.joints[i].parent, Vector(origin),
                            QuatXyz(rotation));
    }
    text += "}\n";

    for (const ModelMesh& mesh : model.meshes) {
        text += Str::Format("\nmesh {\n\tshader \"%s\"\n\n\tnumverts %d\n", mesh.material, mesh.vertices.size());
        std::string weights;
        size_t numWeights = 0;
        for (size_t v = 0; v < mesh.vertices.size(); v++) {
            const ModelVertex& vertex = mesh.vertices[v];
            size_t first = numWeights;
            for (int k = 0; k < 4; k++) {
                if (vertex.weights[k] <= 0)
                    continue;
                uint8_t joint = vertex.joints[k];
                Vec3 offset = glm::inverse(bind.at(joint)) * Vec4(vertex.position, 1);
                weights +=
                    Str::Format("\tweight %d %d %.6f %s\n", numWeights++, joint, vertex.weights[k], Vector(offset));
            }
            text +=
                Str::Format("\tvert %d ( %.6f %.6f ) %d %d\n", v, vertex.st.s, vertex.st.t, first, numWeights - first);
        }
        text += Str::Format("\n\tnumtris %d\n", mesh.triangles.size());
        for (size_t t = 0; t < mesh.triangles.size(); t++) {
            const ModelTriangle& triangle = mesh.triangles[t];
            text += Str::Format("\ttri %d %d %d %d\n", t, triangle[0], triangle[1], triangle[2]);
        }
        text += Str::Format("\n\tnumweights %d\n%s}\n", numWeights, weights);
    }
    return text;
}

std::string WriteMd5Anim(const SkeletalModel& model, const ModelAnimation& animation) {
    constexpr int ALL_COMPONENTS = 63, COMPONENTS = 6;
    std::string text = "MD5Version 10\ncommandline \"\"\n\n";
    text += Str::Format("numFrames %d\nnumJoints %d\nframeRate %d\nnumAnimatedComponents %d\n\nhierarchy {\n",
                        animation.frames.size(), model.joints.size(), static_cast<int>(animation.frameRate),
                        COMPONENTS * model.joints.size());
    for (size_t i = 0; i < model.joints.size(); i++)
        text += Str::Format("\t\"%s\" %d %d %d\n", model.joints[i].name, model.joints[i].parent, ALL_COMPONENTS,
                            COMPONENTS * i);

    text += "}\n\nbounds {\n";
    for (const auto& frame : animation.frames) {
        auto [mins, maxs] = model.Bounds(frame);
        text += Str::Format("\t%s %s\n", Vector(mins), Vector(maxs));
    }
    text += "}\n\nbaseframe {\n";
    for (const ModelJoint& joint : model.joints)
        text += Str::Format("\t%s %s\n", Vector(joint.bind.translate), QuatXyz(joint.bind.rotate));
    text += "}\n";

    for (size_t f = 0; f < animation.frames.size(); f++) {
        text += Str::Format("\nframe %d {\n", f);
        for (const ModelPose& pose : animation.frames[f]) {
            Quat q = WithNegativeW(pose.rotate);
            text += Str::Format("\t%.6f %.6f %.6f %.6f %.6f %.6f\n", pose.translate.x, pose.translate.y,
                                pose.translate.z, q.x, q.y, q.z);
        }
        text += "}\n";
    }
    return text;
}

uint16_t PackMd3Normal(Vec3 normal) {
    constexpr double STEP = 2 * std::numbers::pi / 255;
    normal = glm::normalize(normal);
    double around = std::atan2(normal.y, normal.x);
    if (around < 0)
        around += 2 * std::numbers::pi;
    auto a = static_cast<int>(std::lround(around / STEP)) % 255;
    auto b = static_cast<int>(std::lround(std::acos(std::clamp(normal.z, -1.0f, 1.0f)) / STEP));
    return static_cast<uint16_t>(a << 8 | b);
}

namespace {

void WriteMd3Surface(ByteWriter& out, const Md3Surface& surface) {
    size_t frames = surface.positions.size(), verts = surface.st.size();
    constexpr size_t HEADER = 108, SHADER = 68;
    size_t ofsTriangles = HEADER + SHADER, ofsSt = ofsTriangles + 12 * surface.triangles.size();
    size_t ofsXyz = ofsSt + 8 * verts, ofsEnd = ofsXyz + 8 * frames * verts;

    out.Append("IDP3");
    out.WriteText(surface.name, 64);
    out.Write(int32_t{0}, static_cast<int32_t>(frames), int32_t{1}, static_cast<int32_t>(verts),
              static_cast<int32_t>(surface.triangles.size()), static_cast<int32_t>(ofsTriangles),
              static_cast<int32_t>(HEADER), static_cast<int32_t>(ofsSt), static_cast<int32_t>(ofsXyz),
              static_cast<int32_t>(ofsEnd));
    out.WriteText(surface.material, 64);
    out.Write(int32_t{0});
    out.WriteArray(surface.triangles);
    out.WriteArray(surface.st);
    for (size_t f = 0; f < frames; f++) {
        for (size_t v = 0; v < verts; v++) {
            Vec3 p = glm::round(surface.positions[f].at(v) * 64.0f);
            out.Write(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), static_cast<int16_t>(p.z),
                      PackMd3Normal(surface.normals[f].at(v)));
        }
    }
}

} // namespace

Bytes WriteMd3(const VertexModel& model) {
    size_t frames = model.Frames();
    constexpr size_t HEADER = 108, FRAME = 56, TAG = 112;
    size_t ofsTags = HEADER + FRAME * frames, ofsSurfaces = ofsTags + TAG * frames * model.tags.size();

    ByteWriter out;
    out.Append("IDP3");
    out.Write(int32_t{15});
    out.WriteText("", 64);
    out.Write(int32_t{0}, static_cast<int32_t>(frames), static_cast<int32_t>(model.tags.size()),
              static_cast<int32_t>(model.surfaces.size()), int32_t{0}, static_cast<int32_t>(HEADER),
              static_cast<int32_t>(ofsTags), static_cast<int32_t>(ofsSurfaces), int32_t{0});

    for (size_t f = 0; f < frames; f++) {
        Vec3 mins(INFINITY), maxs(-INFINITY);
        for (const Md3Surface& surface : model.surfaces) {
            for (Vec3 p : surface.positions[f]) {
                mins = glm::min(mins, p);
                maxs = glm::max(maxs, p);
            }
        }
        if (model.surfaces.empty())
            mins = maxs = Vec3(0);
        out.Write(mins, maxs, Vec3(0), std::max(glm::length(mins), glm::length(maxs)));
        out.WriteText(Str::Format("frame%d", f), 16);
    }
    for (size_t f = 0; f < frames; f++) {
        for (const Md3Tag& tag : model.tags) {
            out.WriteText(tag.name, 64);
            out.Write(tag.frames.at(f).origin, tag.frames[f].axis);
        }
    }
    for (const Md3Surface& surface : model.surfaces)
        WriteMd3Surface(out, surface);
    out.Patch(104, static_cast<int32_t>(out.Size()));
    return out.Finish();
}

namespace {

/// The names of an IQM file, each ending in a zero, after an empty one at offset 0.
class IqmText {
public:
    uint32_t Add(std::string_view name) {
        auto offset = static_cast<uint32_t>(text_.size());
        text_ += name;
        text_ += '\0';
        return offset;
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_{'\0'};
};

/// The channel offsets, scales and mask of a joint's poses, and the values of each frame.
struct IqmChannels {
    float offset[10];
    float scale[10];
    uint32_t mask = 0;
};

std::array<float, 10> Channels(const ModelPose& pose) {
    return {pose.translate.x,
            pose.translate.y,
            pose.translate.z,
            pose.rotate.x,
            pose.rotate.y,
            pose.rotate.z,
            pose.rotate.w,
            1,
            1,
            1};
}

IqmChannels ChannelsOf(const std::vector<std::array<float, 10>>& frames) {
    IqmChannels channels{};
    for (int c = 0; c < 10; c++) {
        float low = frames.at(0)[c], high = low;
        for (const auto& values : frames) {
            low = std::min(low, values[c]);
            high = std::max(high, values[c]);
        }
        channels.offset[c] = low;
        channels.scale[c] = (high - low) / 65535;
        if (high > low)
            channels.mask |= 1u << c;
    }
    return channels;
}

struct IqmLayout {
    uint32_t Place(size_t bytes) {
        auto offset = static_cast<uint32_t>(end);
        end += (bytes + 3) / 4 * 4;
        return offset;
    }
    size_t end = 124;
};

} // namespace

Bytes WriteIqm(const SkeletalModel& model) {
    IqmText text;
    std::vector<ModelVertex> vertices;
    std::vector<ModelTriangle> triangles;
    std::vector<std::array<uint32_t, 6>> meshes;
    for (const ModelMesh& mesh : model.meshes) {
        meshes.push_back({text.Add(mesh.name), text.Add(mesh.material), static_cast<uint32_t>(vertices.size()),
                          static_cast<uint32_t>(mesh.vertices.size()), static_cast<uint32_t>(triangles.size()),
                          static_cast<uint32_t>(mesh.triangles.size())});
        for (ModelTriangle triangle : mesh.triangles)
            triangles.push_back(
                {triangle[0] + meshes.back()[2], triangle[1] + meshes.back()[2], triangle[2] + meshes.back()[2]});
        vertices.insert(vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
    }
    std::vector<uint32_t> jointNames, animNames;
    for (const ModelJoint& joint : model.joints)
        jointNames.push_back(text.Add(joint.name));
    for (const ModelAnimation& animation : model.animations)
        animNames.push_back(text.Add(animation.name));

    // The channels of every joint over all frames of all animations.
    std::vector<std::vector<std::array<float, 10>>> jointFrames(model.joints.size());
    std::vector<std::vector<ModelPose>> frames;
    for (const ModelAnimation& animation : model.animations)
        frames.insert(frames.end(), animation.frames.begin(), animation.frames.end());
    for (const auto& frame : frames) {
        for (size_t j = 0; j < model.joints.size(); j++)
            jointFrames[j].push_back(Channels(frame.at(j)));
    }
    std::vector<IqmChannels> channels;
    size_t frameChannels = 0;
    for (const auto& values : jointFrames) {
        channels.push_back(values.empty() ? IqmChannels{} : ChannelsOf(values));
        frameChannels += std::popcount(channels.back().mask);
    }

    size_t n = vertices.size();
    IqmLayout layout;
    uint32_t ofsText = layout.Place(text.Text().size()), ofsMeshes = layout.Place(24 * meshes.size());
    constexpr uint32_t ARRAYS = 6;
    uint32_t ofsArrays = layout.Place(20 * ARRAYS);
    uint32_t ofsPositions = layout.Place(12 * n), ofsTexcoords = layout.Place(8 * n),
             ofsTangents = layout.Place(16 * n), ofsNormals = layout.Place(12 * n), ofsIndexes = layout.Place(4 * n),
             ofsWeights = layout.Place(4 * n);
    uint32_t ofsTriangles = layout.Place(12 * triangles.size()), ofsJoints = layout.Place(48 * model.joints.size());
    uint32_t ofsPoses = frames.empty() ? 0 : layout.Place(88 * model.joints.size());
    uint32_t ofsAnims = frames.empty() ? 0 : layout.Place(20 * model.animations.size());
    uint32_t ofsFrames = layout.Place(2 * frameChannels * frames.size());
    uint32_t ofsBounds = frames.empty() ? 0 : layout.Place(32 * frames.size());

    ByteWriter out;
    out.Append(std::string_view("INTERQUAKEMODEL\0", 16));
    auto u = [](size_t value) { return static_cast<uint32_t>(value); };
    out.Write(u(2), u(layout.end), u(0), u(text.Text().size()), ofsText, u(meshes.size()), ofsMeshes, ARRAYS, u(n),
              ofsArrays, u(triangles.size()), ofsTriangles, u(0), u(model.joints.size()), ofsJoints);
    out.Write(u(frames.empty() ? 0 : model.joints.size()), ofsPoses, u(model.animations.size()), ofsAnims,
              u(frames.size()), u(frameChannels), ofsFrames, ofsBounds, u(0), u(0), u(0), u(0));

    auto at = [&out](uint32_t offset) { out.Align(4), out.Append(Bytes(offset - out.Size())); };
    at(ofsText);
    out.Append(text.Text());
    at(ofsMeshes);
    out.WriteArray(meshes);
    at(ofsArrays);
    // Position, texture coordinate, tangent (before the normal, as a reader must not rely on the order), normal:
    // float; blend indexes and weights: uint8.
    out.Write(u(0), u(0), u(7), u(3), ofsPositions, u(1), u(0), u(7), u(2), ofsTexcoords, u(3), u(0), u(7), u(4),
              ofsTangents, u(2), u(0), u(7), u(3), ofsNormals, u(4), u(0), u(1), u(4), ofsIndexes);
    out.Write(u(5), u(0), u(1), u(4), ofsWeights);
    at(ofsPositions);
    for (const ModelVertex& v : vertices)
        out.Write(v.position);
    at(ofsTexcoords);
    for (const ModelVertex& v : vertices)
        out.Write(v.st);
    at(ofsTangents);
    for (const ModelVertex& v : vertices)
        out.Write(v.tangent);
    at(ofsNormals);
    for (const ModelVertex& v : vertices)
        out.Write(v.normal);
    at(ofsIndexes);
    for (const ModelVertex& v : vertices)
        out.Write(v.joints);
    at(ofsWeights);
    for (const ModelVertex& v : vertices) {
        std::array<uint8_t, 4> weights;
        for (int k = 0; k < 4; k++)
            weights[k] = static_cast<uint8_t>(std::lround(v.weights[k] * 255));
        out.Write(weights);
    }
    at(ofsTriangles);
    out.WriteArray(triangles);
    at(ofsJoints);
    for (size_t j = 0; j < model.joints.size(); j++) {
        const ModelPose& bind = model.joints[j].bind;
        out.Write(jointNames[j], int32_t{model.joints[j].parent}, bind.translate, bind.rotate.x, bind.rotate.y,
                  bind.rotate.z, bind.rotate.w, Vec3(1));
    }
    if (!frames.empty()) {
        at(ofsPoses);
        for (size_t j = 0; j < model.joints.size(); j++)
            out.Write(int32_t{model.joints[j].parent}, channels[j].mask, channels[j].offset, channels[j].scale);
        at(ofsAnims);
        uint32_t first = 0;
        for (size_t a = 0; a < model.animations.size(); a++) {
            const ModelAnimation& animation = model.animations[a];
            out.Write(animNames[a], first, u(animation.frames.size()), animation.frameRate, u(animation.loops));
            first += u(animation.frames.size());
        }
    }
    at(ofsFrames);
    for (size_t f = 0; f < frames.size(); f++) {
        for (size_t j = 0; j < model.joints.size(); j++) {
            for (int c = 0; c < 10; c++) {
                if (channels[j].mask & (1u << c))
                    out.Write(static_cast<uint16_t>(
                        std::lround((jointFrames[j][f][c] - channels[j].offset[c]) / channels[j].scale[c])));
            }
        }
    }
    if (!frames.empty()) {
        at(ofsBounds);
        for (const auto& frame : frames) {
            auto [mins, maxs] = model.Bounds(frame);
            out.Write(mins, maxs, glm::length(Vec2(glm::max(glm::abs(mins), glm::abs(maxs)))),
                      glm::length(glm::max(glm::abs(mins), glm::abs(maxs))));
        }
    }
    at(u(layout.end));
    return out.Finish();
}

} // namespace Content

/*
 * Writes models as MD5 mesh and animation text and as MD3 and IQM binaries. Joint poses are
 * relative to their parents, and the skeletal model chains them into matrices, which the MD5 mesh
 * needs for its joints and weights and both animated formats for the bounds of their frames. The
 * binary formats point to their parts by offset, so sizes are worked out before the data is
 * written. For IQM the model is first gathered into flat arrays, then laid out, then written in
 * that same order.
 */
#include "standin/content/model_files.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "common/format.h"

namespace Content {
namespace {

// Rotates first and then moves, so the translation is in the parent's space.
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

// Only x, y and z are written. Unit length and the agreed sign let a reader restore w: (0, 0, 0.6,
// 0.8) is written as 0 0 -0.6, from which w = -sqrt(1 - 0.36) = -0.8.
std::string QuatXyz(Quat q) {
    q = WithNegativeW(q);
    return Vector({q.x, q.y, q.z});
}

} // namespace

std::vector<Mat4> SkeletalModel::Pose(const std::vector<ModelPose>& pose) const {
    std::vector<Mat4> matrices;
    for (size_t i = 0; i < joints.size(); i++) {
        Mat4 local = PoseMatrix(pose.at(i));
        // A parent must come before its children, as its finished matrix is looked up here; at()
        // throws if it does not. A negative parent marks a root.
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
    // Without any vertices the bounds stay inverted, with infinite mins and negative infinite
    // maxs.
    std::array<Vec3, 2> bounds{Vec3(INFINITY), Vec3(-INFINITY)};
    for (const ModelMesh& mesh : meshes) {
        for (const ModelVertex& vertex : mesh.vertices) {
            Vec3 p{};
            for (int k = 0; k < 4; k++) {
                // The inverse bind matrix takes the vertex into the joint's space, and the posed
                // matrix brings it back to where the joint has moved. The weights must add up to
                // 1, or the point is drawn towards or away from the origin. Slots without weight
                // are skipped, so their joint numbers don't matter.
                if (vertex.weights[k] > 0 && !joints.empty())
                    p += vertex.weights[k] * Vec3(posed[vertex.joints[k]] * glm::inverse(bind[vertex.joints[k]]) *
                                                  Vec4(vertex.position, 1));
            }
            // A model without joints has nothing to move it, so its vertices count as they stand.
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
    // The joints of a mesh file are in model space, unlike those of an animation file, so the bind
    // pose is chained through the parents first.
    std::vector<Mat4> bind = model.Pose(model.BindPose());
    for (size_t i = 0; i < model.joints.size(); i++) {
        // The last column of the matrix is the joint's position.
        Vec3 origin = bind[i][3];
        Quat rotation = glm::quat_cast(Mat3(bind[i]));
        text += Str::Format("\t\"%s\" %d %s %s\n", model.joints[i].name, model.joints[i].parent, Vector(origin),
                            QuatXyz(rotation));
    }
    text += "}\n";

    for (const ModelMesh& mesh : model.meshes) {
        text += Str::Format("\nmesh {\n\tshader \"%s\"\n\n\tnumverts %d\n", mesh.material, mesh.vertices.size());
        // Weights go to a text of their own because they follow the vertices and triangles in the
        // file, while the vertices already refer to them by number.
        std::string weights;
        size_t numWeights = 0;
        for (size_t v = 0; v < mesh.vertices.size(); v++) {
            const ModelVertex& vertex = mesh.vertices[v];
            // Each vertex names its first weight and how many it has. If vertex 0 has two weights
            // and vertex 1 has one, they get 0 2 and 2 1.
            size_t first = numWeights;
            for (int k = 0; k < 4; k++) {
                if (vertex.weights[k] <= 0)
                    continue;
                uint8_t joint = vertex.joints[k];
                // The vertex as seen from the joint. A reader turns it back with the joint's
                // matrix and blends the results by weight.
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
    // Six bits, one for each of the three translation and three rotation values. With all set,
    // each frame gives the full pose and nothing is taken from the base frame.
    constexpr int ALL_COMPONENTS = 63, COMPONENTS = 6;
    std::string text = "MD5Version 10\ncommandline \"\"\n\n";
    // The frame rate is cut to a whole number, so 29.97 is written as 29.
    text += Str::Format("numFrames %d\nnumJoints %d\nframeRate %d\nnumAnimatedComponents %d\n\nhierarchy {\n",
                        animation.frames.size(), model.joints.size(), static_cast<int>(animation.frameRate),
                        COMPONENTS * model.joints.size());
    // The last number is where the joint's values start within a frame: 0, 6, 12 and so on.
    for (size_t i = 0; i < model.joints.size(); i++)
        text += Str::Format("\t\"%s\" %d %d %d\n", model.joints[i].name, model.joints[i].parent, ALL_COMPONENTS,
                            COMPONENTS * i);

    text += "}\n\nbounds {\n";
    for (const auto& frame : animation.frames) {
        auto [mins, maxs] = model.Bounds(frame);
        text += Str::Format("\t%s %s\n", Vector(mins), Vector(maxs));
    }
    text += "}\n\nbaseframe {\n";
    // Relative to the parent, as the frames are.
    for (const ModelJoint& joint : model.joints)
        text += Str::Format("\t%s %s\n", Vector(joint.bind.translate), QuatXyz(joint.bind.rotate));
    text += "}\n";

    for (size_t f = 0; f < animation.frames.size(); f++) {
        text += Str::Format("\nframe %d {\n", f);
        // One row per pose, in joint order. A frame needs exactly as many poses as there are
        // joints, or the start positions in the hierarchy no longer fit.
        for (const ModelPose& pose : animation.frames[f]) {
            Quat q = WithNegativeW(pose.rotate);
            text += Str::Format("\t%.6f %.6f %.6f %.6f %.6f %.6f\n", pose.translate.x, pose.translate.y,
                                pose.translate.z, q.x, q.y, q.z);
        }
        text += "}\n";
    }
    return text;
}

// The high byte holds the angle around the z axis and the low byte the angle away from +z, both in
// steps of 1/255 of a full turn. For (0, 1, 0) both are a quarter turn, 63.75 steps, which rounds
// to 64 and packs as 64 * 256 + 64 = 16448.
uint16_t PackMd3Normal(Vec3 normal) {
    constexpr double STEP = 2 * std::numbers::pi / 255;
    normal = glm::normalize(normal);
    double around = std::atan2(normal.y, normal.x);
    // atan2 gives -pi to pi, but the byte counts from 0 up to a full turn.
    if (around < 0)
        around += 2 * std::numbers::pi;
    // An angle just short of a full turn rounds to 255, which is the same direction as 0.
    auto a = static_cast<int>(std::lround(around / STEP)) % 255;
    // Rounding may leave z slightly beyond 1, where acos has no result. The angle is at most half
    // a turn, or 128 steps, so it stays within its byte.
    auto b = static_cast<int>(std::lround(std::acos(std::clamp(normal.z, -1.0f, 1.0f)) / STEP));
    return static_cast<uint16_t>(a << 8 | b);
}

namespace {

void WriteMd3Surface(ByteWriter& out, const Md3Surface& surface) {
    size_t frames = surface.positions.size(), verts = surface.st.size();
    constexpr size_t HEADER = 108, SHADER = 68;
    // Offsets count from the start of the surface, not of the file. With 2 triangles, 4 vertices
    // and 1 frame, the triangles start at 176, the texture coordinates at 200 and the positions at
    // 232, and the surface ends at 264.
    size_t ofsTriangles = HEADER + SHADER, ofsSt = ofsTriangles + 12 * surface.triangles.size();
    size_t ofsXyz = ofsSt + 8 * verts, ofsEnd = ofsXyz + 8 * frames * verts;

    out.Append("IDP3");
    out.WriteText(surface.name, 64);
    out.Write(int32_t{0}, static_cast<int32_t>(frames), int32_t{1}, static_cast<int32_t>(verts),
              static_cast<int32_t>(surface.triangles.size()), static_cast<int32_t>(ofsTriangles),
              static_cast<int32_t>(HEADER), static_cast<int32_t>(ofsSt), static_cast<int32_t>(ofsXyz),
              static_cast<int32_t>(ofsEnd));
    // The single shader entry: a name of 64 bytes and a number, 68 bytes in all.
    out.WriteText(surface.material, 64);
    out.Write(int32_t{0});
    out.WriteArray(surface.triangles);
    out.WriteArray(surface.st);
    for (size_t f = 0; f < frames; f++) {
        for (size_t v = 0; v < verts; v++) {
            // Positions are stored in steps of 1/64, so 1.5 becomes 96. The 16 bits hold
            // coordinates from -512 to just under 512.
            Vec3 p = glm::round(surface.positions[f].at(v) * 64.0f);
            out.Write(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), static_cast<int16_t>(p.z),
                      PackMd3Normal(surface.normals[f].at(v)));
        }
    }
}

} // namespace

Bytes WriteMd3(const VertexModel& model) {
    size_t frames = model.Frames();
    // These sizes must equal what is written below: a frame is two bounds, an origin, a radius and
    // 16 bytes of name, and a tag is 64 bytes of name, an origin and three axes.
    constexpr size_t HEADER = 108, FRAME = 56, TAG = 112;
    size_t ofsTags = HEADER + FRAME * frames, ofsSurfaces = ofsTags + TAG * frames * model.tags.size();

    ByteWriter out;
    out.Append("IDP3");
    out.Write(int32_t{15});
    out.WriteText("", 64);
    // The final zero holds the place of the file's size, which is filled in at the end.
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
        // A model that has only tags would otherwise carry infinite bounds.
        if (model.surfaces.empty())
            mins = maxs = Vec3(0);
        out.Write(mins, maxs, Vec3(0), std::max(glm::length(mins), glm::length(maxs)));
        out.WriteText(Str::Format("frame%d", f), 16);
    }
    // All tags of one frame come before those of the next.
    for (size_t f = 0; f < frames; f++) {
        for (const Md3Tag& tag : model.tags) {
            out.WriteText(tag.name, 64);
            out.Write(tag.frames.at(f).origin, tag.frames[f].axis);
        }
    }
    for (const Md3Surface& surface : model.surfaces)
        WriteMd3Surface(out, surface);
    // Byte 104 is the last field of the header: 4 + 4 + 64 bytes, then eight numbers of 4 bytes
    // before it.
    out.Patch(104, static_cast<int32_t>(out.Size()));
    return out.Finish();
}

namespace {

/// The names of an IQM file, each ending in a zero, after an empty one at offset 0.
class IqmText {
public:
    // The offset is taken before the name is added. The first name lands at 1, and after "root"
    // the next one starts at 6. Equal names are stored again.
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
    // Bit c is set if channel c changes. Only those channels have values in the frames; the others
    // stay at their offset.
    uint32_t mask = 0;
};

// The order is the one the file's mask bits follow: translation, rotation, scale. Poses have no
// scale, so the last three are a constant 1 and never take up room in a frame.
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

// Needs at least one frame, as the first gives the starting range.
IqmChannels ChannelsOf(const std::vector<std::array<float, 10>>& frames) {
    IqmChannels channels{};
    for (int c = 0; c < 10; c++) {
        float low = frames.at(0)[c], high = low;
        for (const auto& values : frames) {
            low = std::min(low, values[c]);
            high = std::max(high, values[c]);
        }
        channels.offset[c] = low;
        // Spreads the range over 16 bits: for a channel from -1 to 1, 0 stands for -1 and 65535
        // for 1. A constant channel gets a scale of 0 and no mask bit.
        channels.scale[c] = (high - low) / 65535;
        if (high > low)
            channels.mask |= 1u << c;
    }
    return channels;
}

struct IqmLayout {
    // Reserves room and returns where it starts, with the end rounded up to a multiple of 4. Ten
    // bytes placed at 124 move the end to 136.
    uint32_t Place(size_t bytes) {
        auto offset = static_cast<uint32_t>(end);
        end += (bytes + 3) / 4 * 4;
        return offset;
    }
    // The header comes first: 16 bytes of magic and 27 numbers of 4 bytes.
    size_t end = 124;
};

uint32_t U32(size_t value) {
    return static_cast<uint32_t>(value);
}

/// The model flattened into the file's arrays: every mesh's vertices and triangles in one, the frames of every
/// animation in a row.
struct IqmContents {
    IqmText text;
    std::vector<ModelVertex> vertices;
    std::vector<ModelTriangle> triangles;
    // Name, material, first vertex, vertex count, first triangle, triangle count. The array is
    // written as it lies in memory.
    std::vector<std::array<uint32_t, 6>> meshes;
    std::vector<uint32_t> jointNames, animNames;
    std::vector<std::vector<ModelPose>> frames;
    /// The channels of every joint over all frames of all animations.
    std::vector<std::vector<std::array<float, 10>>> jointFrames;
    std::vector<IqmChannels> channels;
    // How many values one frame holds, summed over the joints. Each takes 2 bytes.
    size_t frameChannels = 0;
};

void GatherMeshes(const SkeletalModel& model, IqmContents& c) {
    for (const ModelMesh& mesh : model.meshes) {
        // Read before this mesh's vertices are added, since it is also what its triangles are
        // shifted by. After a mesh of 4 vertices, triangle 0 1 2 becomes 4 5 6.
        const uint32_t first = U32(c.vertices.size());
        c.meshes.push_back({c.text.Add(mesh.name), c.text.Add(mesh.material), first, U32(mesh.vertices.size()),
                            U32(c.triangles.size()), U32(mesh.triangles.size())});
        for (ModelTriangle triangle : mesh.triangles)
            c.triangles.push_back({triangle[0] + first, triangle[1] + first, triangle[2] + first});
        c.vertices.insert(c.vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
    }
}

void GatherAnimations(const SkeletalModel& model, IqmContents& c) {
    for (const ModelJoint& joint : model.joints)
        c.jointNames.push_back(c.text.Add(joint.name));
    for (const ModelAnimation& animation : model.animations) {
        c.animNames.push_back(c.text.Add(animation.name));
        c.frames.insert(c.frames.end(), animation.frames.begin(), animation.frames.end());
    }
    // Turns the data from frames of joints into joints of frames, because offset and scale are
    // found per joint. They cover all animations together, so one wide movement makes the steps
    // coarser in each of them.
    c.jointFrames.resize(model.joints.size());
    for (const auto& frame : c.frames) {
        for (size_t j = 0; j < model.joints.size(); j++)
            c.jointFrames[j].push_back(Channels(frame.at(j)));
    }
    for (const auto& values : c.jointFrames) {
        // Without frames a joint gets an empty mask, which keeps ChannelsOf from being called on
        // nothing.
        c.channels.push_back(values.empty() ? IqmChannels{} : ChannelsOf(values));
        c.frameChannels += std::popcount(c.channels.back().mask);
    }
}

/// Where each array starts, in the order the file holds them. A model without frames has no poses, animations or
/// bounds.
struct IqmOffsets {
    // The order of these calls is the order of the file, and the writers must follow it. Each size
    // must match what its writer puts out: 48 bytes for a joint, for example, are a name, a
    // parent, 3 values of translation, 4 of rotation and 3 of scale.
    IqmOffsets(const SkeletalModel& model, const IqmContents& c) {
        const size_t n = c.vertices.size();
        const bool animated = !c.frames.empty();
        text = layout.Place(c.text.Text().size());
        meshes = layout.Place(24 * c.meshes.size());
        arrays = layout.Place(20 * ARRAYS);
        positions = layout.Place(12 * n);
        texcoords = layout.Place(8 * n);
        tangents = layout.Place(16 * n);
        normals = layout.Place(12 * n);
        indexes = layout.Place(4 * n);
        weights = layout.Place(4 * n);
        triangles = layout.Place(12 * c.triangles.size());
        joints = layout.Place(48 * model.joints.size());
        poses = animated ? layout.Place(88 * model.joints.size()) : 0;
        anims = animated ? layout.Place(20 * model.animations.size()) : 0;
        frames = layout.Place(2 * c.frameChannels * c.frames.size());
        bounds = animated ? layout.Place(32 * c.frames.size()) : 0;
    }

    static constexpr uint32_t ARRAYS = 6;
    IqmLayout layout;
    uint32_t text, meshes, arrays, positions, texcoords, tangents, normals, indexes, weights, triangles, joints, poses,
        anims, frames, bounds;
};

/// Pads the output up to `offset`, where the next array starts.
void SeekTo(ByteWriter& out, uint32_t offset) {
    // The offset must not lie before the end of the output, since this can only move forward.
    out.Align(4);
    out.Append(Bytes(offset - out.Size()));
}

void WriteIqmHeader(ByteWriter& out, const SkeletalModel& model, const IqmContents& c, const IqmOffsets& at) {
    const size_t joints = model.joints.size(), frames = c.frames.size();
    // The length is given because the magic includes its ending zero, where a plain string would
    // stop.
    out.Append(std::string_view("INTERQUAKEMODEL\0", 16));
    out.Write(U32(2), U32(at.layout.end), U32(0), U32(c.text.Text().size()), at.text, U32(c.meshes.size()), at.meshes,
              IqmOffsets::ARRAYS, U32(c.vertices.size()), at.arrays, U32(c.triangles.size()), at.triangles, U32(0),
              U32(joints), at.joints);
    // Joints and poses are counted apart, so a model without frames keeps its skeleton but reports
    // no poses.
    out.Write(U32(frames == 0 ? 0 : joints), at.poses, U32(model.animations.size()), at.anims, U32(frames),
              U32(c.frameChannels), at.frames, at.bounds, U32(0), U32(0), U32(0), U32(0));
}

void WriteIqmVertices(ByteWriter& out, const IqmContents& c, const IqmOffsets& at) {
    SeekTo(out, at.arrays);
    // Position, texture coordinate, tangent (before the normal, as a reader must not rely on the order), normal:
    // float; blend indexes and weights: uint8.
    out.Write(U32(0), U32(0), U32(7), U32(3), at.positions, U32(1), U32(0), U32(7), U32(2), at.texcoords, U32(3),
              U32(0), U32(7), U32(4), at.tangents, U32(2), U32(0), U32(7), U32(3), at.normals, U32(4), U32(0), U32(1),
              U32(4), at.indexes);
    out.Write(U32(5), U32(0), U32(1), U32(4), at.weights);
    // Each attribute has an array of its own, so the vertices are walked once per field.
    const auto writeAll = [&](uint32_t offset, auto field) {
        SeekTo(out, offset);
        for (const ModelVertex& v : c.vertices)
            out.Write(v.*field);
    };
    writeAll(at.positions, &ModelVertex::position);
    writeAll(at.texcoords, &ModelVertex::st);
    writeAll(at.tangents, &ModelVertex::tangent);
    writeAll(at.normals, &ModelVertex::normal);
    writeAll(at.indexes, &ModelVertex::joints);
    SeekTo(out, at.weights);
    for (const ModelVertex& v : c.vertices) {
        std::array<uint8_t, 4> weights;
        // Weights from 0 to 1 become bytes, each rounded by itself: 0.25 * 255 = 63.75 gives 64.
        for (int k = 0; k < 4; k++)
            weights[k] = static_cast<uint8_t>(std::lround(v.weights[k] * 255));
        out.Write(weights);
    }
}

void WriteIqmSkeleton(ByteWriter& out, const SkeletalModel& model, const IqmContents& c, const IqmOffsets& at) {
    SeekTo(out, at.joints);
    for (size_t j = 0; j < model.joints.size(); j++) {
        const ModelPose& bind = model.joints[j].bind;
        // The bind pose is written relative to the parent, as it is stored, with a scale of 1.
        out.Write(c.jointNames[j], int32_t{model.joints[j].parent}, bind.translate, bind.rotate.x, bind.rotate.y,
                  bind.rotate.z, bind.rotate.w, Vec3(1));
    }
    // No room was reserved for poses and animations in this case, and their offsets are 0, behind
    // what has been written.
    if (c.frames.empty())
        return;
    SeekTo(out, at.poses);
    for (size_t j = 0; j < model.joints.size(); j++)
        out.Write(int32_t{model.joints[j].parent}, c.channels[j].mask, c.channels[j].offset, c.channels[j].scale);
    SeekTo(out, at.anims);
    uint32_t first = 0;
    for (size_t a = 0; a < model.animations.size(); a++) {
        const ModelAnimation& animation = model.animations[a];
        out.Write(c.animNames[a], first, U32(animation.frames.size()), animation.frameRate, U32(animation.loops));
        // Animations share one run of frames. With 10 and 5 frames, the first starts at 0 and the
        // second at 10.
        first += U32(animation.frames.size());
    }
}

/// Each frame's changing channels, quantised against the joint's offset and scale, then each frame's bounds.
void WriteIqmFrames(ByteWriter& out, const SkeletalModel& model, const IqmContents& c, const IqmOffsets& at) {
    SeekTo(out, at.frames);
    for (size_t f = 0; f < c.frames.size(); f++) {
        for (size_t j = 0; j < model.joints.size(); j++) {
            const IqmChannels& channels = c.channels[j];
            for (int k = 0; k < 10; k++) {
                // Constant channels are left out, which also avoids dividing by their scale of 0.
                // The loops must run by frame, joint and channel, as the values carry no labels.
                if (channels.mask & (1u << k))
                    out.Write(static_cast<uint16_t>(
                        std::lround((c.jointFrames[j][f][k] - channels.offset[k]) / channels.scale[k])));
            }
        }
    }
    if (c.frames.empty())
        return;
    SeekTo(out, at.bounds);
    for (const auto& frame : c.frames) {
        auto [mins, maxs] = model.Bounds(frame);
        // The two radii are measured around the z axis and around the origin, from the largest
        // distance on each axis. Mins of (-3, -1, 0) and maxs of (1, 4, 0) give (3, 4, 0), so both
        // are 5.
        out.Write(mins, maxs, glm::length(Vec2(glm::max(glm::abs(mins), glm::abs(maxs)))),
                  glm::length(glm::max(glm::abs(mins), glm::abs(maxs))));
    }
}

} // namespace

Bytes WriteIqm(const SkeletalModel& model) {
    IqmContents contents;
    GatherMeshes(model, contents);
    GatherAnimations(model, contents);
    // Offsets depend on the final counts, including the channels that change, so everything has to
    // be gathered by now.
    const IqmOffsets at(model, contents);

    ByteWriter out;
    WriteIqmHeader(out, model, contents, at);
    SeekTo(out, at.text);
    out.Append(contents.text.Text());
    SeekTo(out, at.meshes);
    out.WriteArray(contents.meshes);
    WriteIqmVertices(out, contents, at);
    SeekTo(out, at.triangles);
    out.WriteArray(contents.triangles);
    WriteIqmSkeleton(out, model, contents, at);
    WriteIqmFrames(out, model, contents, at);
    // Fills up the last array's rounding, so that the file is as long as its header says.
    SeekTo(out, U32(at.layout.end));
    return out.Finish();
}

} // namespace Content

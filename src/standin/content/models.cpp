/*
 * Builds the sample models in memory out of plain boxes and adds them to a pak with their skins.
 * Box makes the geometry for the player, the crate and the arm alike: the MD3 models take its
 * arrays whole, one call a frame, while the arm turns them into vertices that each follow one
 * joint. AddModels runs the builders and stores what the format writers return. The materials that
 * the models name are the paths of the skins without their extension, so the two must change
 * together.
 */
#include "standin/content/models.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "standin/content/assets.h"
#include "standin/content/tga.h"

namespace Content {
namespace {

/// The faces of a box, each cut into `cuts` x `cuts` squares, in the order of the corners' bits.
struct BoxFaces {
    std::vector<Vec3> positions, normals;
    std::vector<Vec2> st;
    std::vector<Vec4> tangents;
    std::vector<ModelTriangle> triangles;
};

// Faces share no corners, as each needs its own normal, st and tangent. One cut gives 6 * 4 = 24
// vertices and 12 triangles, two cuts 6 * 9 = 54 and 48. `cuts` must be at least 1, since it is a
// divisor.
BoxFaces Box(Vec3 mins, Vec3 maxs, int cuts) {
    BoxFaces box;
    for (int axis = 0; axis < 3; axis++) {
        for (int side = 0; side < 2; side++) {
            Vec3 normal{};
            normal[axis] = side ? 1.0f : -1.0f;
            int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // The swap keeps u cross v equal to the normal on both sides of an axis, so the one
            // index order below winds all six faces alike, clockwise seen from outside. For -x, u
            // is z and v is y, and z cross y is -x.
            if (!side)
                std::swap(u, v);
            auto first = static_cast<uint32_t>(box.positions.size());
            // s grows along u and t against v.
            Vec3 tangent{}, binormal{};
            tangent[u] = 1;
            binormal[v] = -1;
            float handedness = glm::dot(glm::cross(normal, tangent), binormal) < 0 ? -1.0f : 1.0f;
            for (int j = 0; j <= cuts; j++) {
                for (int i = 0; i <= cuts; i++) {
                    Vec3 p{};
                    p[axis] = side ? maxs[axis] : mins[axis];
                    p[u] = glm::mix(mins[u], maxs[u], float(i) / cuts);
                    p[v] = glm::mix(mins[v], maxs[v], float(j) / cuts);
                    box.positions.push_back(p);
                    box.normals.push_back(normal);
                    box.tangents.push_back(Vec4(tangent, handedness));
                    box.st.push_back({float(i) / cuts, 1 - float(j) / cuts});
                }
            }
            auto at = [&](int i, int j) { return first + static_cast<uint32_t>(j * (cuts + 1) + i); };
            for (int j = 0; j < cuts; j++) {
                for (int i = 0; i < cuts; i++) {
                    box.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
                    box.triangles.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
                }
            }
        }
    }
    return box;
}

constexpr int SKIN_SIZE = 32;

/// A colour with a darker rim, which reads on a face of any orientation.
Bytes RimmedSkin(Vec3 colour) {
    return PaintTga(SKIN_SIZE, SKIN_SIZE, [=](int x, int y) {
        const bool rim = std::min({x, y, SKIN_SIZE - 1 - x, SKIN_SIZE - 1 - y}) < 3;
        return Vec4(rim ? colour * 0.4f : colour, 1);
    });
}

/// Planks: bands along s, each a little lighter or darker.
Bytes CrateSkin() {
    return PaintTga(SKIN_SIZE, SKIN_SIZE, [](int x, int y) {
        // Shades go 0.8, 0.9, 1.0 and start again, so the fourth band is like the first. Seam
        // pixels drop by 0.4, which leaves 0.4 at the darkest.
        const float shade = 0.8f + 0.1f * static_cast<float>((y / 8) % 3) - (y % 8 == 0 || x % 16 == 0 ? 0.4f : 0);
        return Vec4(Vec3(0.6f, 0.4f, 0.2f) * shade, 1);
    });
}

} // namespace

VertexModel SamplePlayer() {
    VertexModel model;
    Md3Surface& surface = model.surfaces.emplace_back();
    surface.name = "body";
    surface.material = "models/player/player";
    BoxFaces box = Box({-15, -15, -24}, {15, 15, 32}, 1);
    surface.positions.push_back(box.positions);
    surface.normals.push_back(box.normals);
    surface.st = box.st;
    surface.triangles = box.triangles;
    return model;
}

VertexModel SampleCrate(int lod) {
    VertexModel model;
    Md3Surface& surface = model.surfaces.emplace_back();
    surface.name = "crate";
    surface.material = "models/crate/crate";
    Md3Tag& tag = model.tags.emplace_back();
    tag.name = "tag_lid";
    for (float height : {32.0f, 48.0f}) {
        BoxFaces box = Box({-16, -16, 0}, {16, 16, height}, lod == 0 ? 2 : 1);
        surface.positions.push_back(box.positions);
        surface.normals.push_back(box.normals);
        // Both passes give the same st and triangles, since these depend on the cuts and not on
        // the height; MD3 keeps them once for all frames.
        surface.st = box.st;
        surface.triangles = box.triangles;
        tag.frames.push_back({{0, 0, height}, Axis(1)});
    }
    return model;
}

SkeletalModel SampleArm() {
    SkeletalModel arm;
    // Each joint is placed relative to its parent, so the hand ends up at 24 + 24 = 48 in the
    // model, which is where its box starts below.
    arm.joints = {
        {"shoulder", -1, {}}, {"elbow", 0, {{24, 0, 0}, {1, 0, 0, 0}}}, {"hand", 1, {{24, 0, 0}, {1, 0, 0, 0}}}};

    ModelMesh& mesh = arm.meshes.emplace_back();
    mesh.name = "arm";
    mesh.material = "models/arm/arm";
    // Upper arm, forearm and hand, each a box on its own joint.
    for (uint8_t joint = 0; joint < 3; joint++) {
        float start = 24.0f * joint, length = joint == 2 ? 8.0f : 24.0f;
        BoxFaces box = Box({start, -4, -4}, {start + length, 4, 4}, 1);
        // Box numbers its vertices from 0, so the triangles must be moved past the earlier boxes:
        // by 0, 24 and 48.
        auto first = static_cast<uint32_t>(mesh.vertices.size());
        for (size_t i = 0; i < box.positions.size(); i++)
            mesh.vertices.push_back(
                {box.positions[i], box.normals[i], box.st[i], box.tangents[i], {joint, 0, 0, 0}, {1, 0, 0, 0}});
        for (ModelTriangle triangle : box.triangles)
            mesh.triangles.push_back({triangle[0] + first, triangle[1] + first, triangle[2] + first});
    }

    ModelAnimation& bend = arm.animations.emplace_back();
    bend.name = "bend";
    bend.frameRate = 8;
    for (int frame = 0; frame < 5; frame++) {
        std::vector<ModelPose> pose = arm.BindPose();
        // Only the elbow turns, by 0, 22.5, 45, 67.5 and 90 degrees; the hand follows because its
        // own pose is relative to the elbow.
        pose[1].rotate = glm::angleAxis(glm::radians(22.5f * frame), Vec3(0, 0, 1));
        bend.frames.push_back(pose);
    }
    return arm;
}

void AddModels(Pak& pak) {
    pak.Add("models/player/player.md3", WriteMd3(SamplePlayer()));
    pak.Add("models/player/player.tga", RimmedSkin({1, 0.5f, 0.1f}));
    pak.Add("models/crate/crate.tga", CrateSkin());
    pak.Add("models/arm/arm.tga", RimmedSkin({0.3f, 0.6f, 0.9f}));
    pak.Add("models/crate/crate.md3", WriteMd3(SampleCrate(0)));
    pak.Add("models/crate/crate_1.md3", WriteMd3(SampleCrate(1)));
    SkeletalModel arm = SampleArm();
    pak.Add("models/arm/arm.md5mesh", WriteMd5Mesh(arm));
    pak.Add("models/arm/bend.md5anim", WriteMd5Anim(arm, arm.animations[0]));
    pak.Add("models/arm/arm.iqm", WriteIqm(arm));
}

} // namespace Content

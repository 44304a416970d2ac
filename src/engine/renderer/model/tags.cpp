/*
 * Finds a named attachment point on an entity's model and gives its position and axes.
 * RE_LerpTagVX chooses the path by model type. Skeletal models look the name up through
 * RE_BoneIndex and read the pose that the entity carries, while meshes find the tag in two frames
 * and mix them. A failed search returns -1, but only the mesh path then resets the tag to the
 * identity; the other paths leave it as it was.
 */
#include "common/text.h"
#include "engine/renderer/model/registry.h"

namespace {

constexpr orientation_t IDENTITY_TAG = {Vec3(0), Axis(1)};

int FindName(const std::vector<std::string>& names, std::string_view name) {
    for (size_t i = 0; i < names.size(); i++) {
        if (Str::IsIEqual(names[i], name))
            return static_cast<int>(i);
    }
    return -1;
}

// A zero vector comes back unchanged, which avoids a division by zero.
Vec3 Normalised(Vec3 axis) {
    float length = glm::length(axis);
    return length == 0 ? axis : axis / length;
}

/// The bone's place in the entity's skeleton, with its axes in the order Z', X', Y' of its rotation.
int BoneTag(orientation_t& tag, const refEntity_t& entity, int bone) {
    // Bone 0 is refused along with -1, so the first bone never gives a tag.
    if (bone <= 0)
        return -1;
    // The index was found in the model but is used on the entity's skeleton, so both must list
    // their bones in the same order.
    const transform_t& t = entity.skeleton.bones[bone].t;
    float x = t.rot.x, y = t.rot.y, z = t.rot.z, w = t.rot.w;
    Vec3 xAxis(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y);
    Vec3 yAxis(2 * x * y - 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * w * x);
    Vec3 zAxis(2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 1 - 2 * x * x - 2 * y * y);
    tag.origin = t.trans * entity.skeleton.scale;
    tag.axis = Axis(Normalised(zAxis), Normalised(xAxis), Normalised(yAxis));
    return bone;
}

// Tags lie frame after frame: with 3 tags a frame, tag 1 of frame 2 is at 2 * 3 + 1 = 7. Unlike
// bone names, these match only in the same case.
int FindTag(const mdvModel_t& mesh, int frame, std::string_view name, int startIndex) {
    for (int i = startIndex; i < mesh.numTags; i++) {
        if (mesh.tagNames[i] == name)
            return frame * mesh.numTags + i;
    }
    return -1;
}

/// The tag in the two frames of the entity, mixed by its back-lerp.
int MeshTag(orientation_t& tag, const refEntity_t& entity, const mdvModel_t& mesh, std::string_view name,
            int startIndex) {
    int last = static_cast<int>(mesh.frames.size()) - 1;
    int frame = std::clamp(entity.frame, 0, last), oldFrame = std::clamp(entity.oldframe, 0, last);
    int oldIndex = FindTag(mesh, oldFrame, name, startIndex), index = FindTag(mesh, frame, name, startIndex);
    if (oldIndex < 0 || index < 0) {
        tag = IDENTITY_TAG;
        return -1;
    }
    const mdvTag_t &from = mesh.tags[oldIndex], &to = mesh.tags[index];
    float b = entity.backlerp;
    tag.origin = to.origin * (1 - b) + from.origin * b;
    // Mixing two unit axes shortens them, so each is brought back to unit length.
    for (int i = 0; i < 3; i++)
        tag.axis[i] = Normalised(to.axis[i] * (1 - b) + from.axis[i] * b);
    // Takes the frame's offset off again, so 7 in the example of FindTag becomes 1.
    return index - frame * mesh.numTags;
}

} // namespace

int RE_BoneIndex(int handle, std::string_view boneName) {
    const model_t& model = *R_GetModelByHandle(handle);
    if (model.type == MOD_MD5) {
        for (size_t i = 0; i < model.md5->bones.size(); i++) {
            if (Str::IsIEqual(model.md5->bones[i].name, boneName))
                return static_cast<int>(i);
        }
    } else if (model.type == MOD_IQM) {
        return FindName(model.iqm->jointNames, boneName);
    }
    return -1;
}

int RE_LerpTagVX(orientation_t& tag, const refEntity_t& entity, std::string_view tagName, int startIndex) {
    std::string_view name = tagName.substr(0, 63);
    const model_t& model = *R_GetModelByHandle(entity.hModel);
    switch (model.type) {
    case MOD_MD5:
    case MOD_IQM: return BoneTag(tag, entity, RE_BoneIndex(model.index, name));
    case MOD_MESH: {
        const mdvModel_t& mesh = *model.mdv[0];
        // A start before the first tag would read before the names.
        if (mesh.numTags == 0 || mesh.numTags < startIndex || startIndex < 0) {
            tag = IDENTITY_TAG;
            return -1;
        }
        return MeshTag(tag, entity, mesh, name, startIndex);
    }
    default: return -1;
    }
}

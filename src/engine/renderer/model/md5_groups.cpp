/*
 * Cuts the triangles of an MD5 surface into groups whose joints fit one skinning palette, and
 * packs vertex weights against such a palette. Grouping runs in passes over the triangle list:
 * each pass starts with an empty palette, takes what still fits, and then numbers the joints it
 * used. The packing step reads the numbering of one finished group, so its result holds for that
 * group alone.
 */
#include "engine/renderer/model/md5_groups.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/log.h"

namespace {

/// The joints that a triangle adds to a group, or nothing when they would take the group past its limit or when
/// none of its vertices has a weight.
std::optional<std::vector<int32_t>> NewBones(const md5Surface_t& surface, const modelTriangle_t& triangle,
                                             const std::array<int, MAX_BONES>& references, int numBones, int limit) {
    std::vector<int32_t> bones;
    bool weighted = false;
    for (int32_t index : triangle) {
        const md5Vertex_t& vertex = surface.verts[index];
        for (uint32_t k = 0; k < std::min(vertex.numWeights, MD5_MAX_WEIGHTS); k++) {
            weighted = true;
            int32_t joint = vertex.boneIndexes[k];
            if (references[joint] > 0)
                continue;
            if (numBones + static_cast<int>(bones.size()) >= limit)
                return std::nullopt;
            if (std::find(bones.begin(), bones.end(), joint) == bones.end())
                bones.push_back(joint);
        }
    }
    if (!weighted)
        return std::nullopt;
    // Empty, but not nothing, when the group already has every joint of the triangle, which then
    // costs no slot.
    return bones;
}

// Numbers the used joints from 0 in ascending order: with joints 2, 5 and 9 referenced,
// boneRemap[5] becomes 1 and boneRemapInverse[1] becomes 5. Unused joints keep the 0 they started
// with.
void MakePalette(md5TriangleGroup_t& group, const std::array<int, MAX_BONES>& references) {
    for (int joint = 0; joint < MAX_BONES; joint++) {
        if (references[joint] > 0) {
            group.boneRemap[joint] = group.numBoneRemap;
            group.boneRemapInverse[group.numBoneRemap++] = joint;
        }
    }
}

} // namespace

std::vector<md5TriangleGroup_t> R_GroupMD5Triangles(const md5Surface_t& surface, int limit, std::string_view modName) {
    std::vector<md5TriangleGroup_t> groups;
    std::vector<bool> referenced(surface.triangles.size());
    size_t remaining = surface.triangles.size();
    while (remaining > 0) {
        std::array<int, MAX_BONES> references{};
        md5TriangleGroup_t group;
        int numBones = 0;
        // A triangle that does not fit is passed over without ending the group, as a later one may
        // use only joints already taken.
        for (size_t i = 0; i < surface.triangles.size(); i++) {
            if (referenced[i])
                continue;
            auto bones = NewBones(surface, surface.triangles[i], references, numBones, limit);
            if (!bones)
                continue;
            for (int32_t joint : *bones)
                references[joint]++;
            numBones += static_cast<int>(bones->size());
            referenced[i] = true;
            group.triangles.push_back(surface.triangles[i]);
        }
        // Even an empty palette took none of the triangles left, so another pass would end the
        // same way and `remaining` would never reach 0.
        if (group.triangles.empty()) {
            Log::Warn("R_LoadMD5: could not add triangles to a remaining VBO surfaces for model '%s'", modName);
            break;
        }
        MakePalette(group, references);
        remaining -= group.triangles.size();
        groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<std::array<uint16_t, 4>> R_MD5BoneFactors(const md5Surface_t& surface, const md5TriangleGroup_t& group) {
    std::vector<std::array<uint16_t, 4>> factors(surface.verts.size());
    for (size_t i = 0; i < surface.verts.size(); i++) {
        const md5Vertex_t& vertex = surface.verts[i];
        for (uint32_t k = 0; k < vertex.numWeights; k++) {
            // A weight outside 0 to 1 comes only from a damaged file.
            auto weight = static_cast<int>(std::nearbyint(std::clamp(vertex.boneWeights[k], 0.0f, 1.0f) * 255));
            // Slot 3 with weight 0.5 gives 127.5, rounded to 128, and so 3 + 256 * 128 = 32771.
            factors[i][k] = static_cast<uint16_t>(group.boneRemap[vertex.boneIndexes[k]] + 256 * weight);
        }
    }
    return factors;
}

/*
 * Splits the triangles of skinned meshes into groups that each use a limited number of joints, and
 * checks the joint palettes, the packed weights and what happens to triangles that cannot be
 * placed. Meshes come from a strip builder in which the joint count decides how soon a group fills
 * up.
 */
#include <gmock/gmock.h>

#include "engine/renderer/model/md5_groups.h"
#include "support/core/log_capture.h"

namespace {

/// A strip of triangles, each of whose vertices sits on the joint of its number, modulo `joints`.
md5Surface_t Strip(int triangles, int joints) {
    // Neighbours share two vertices, so 18 triangles need 20 vertices.
    md5Surface_t surface;
    for (int i = 0; i < triangles + 2; i++)
        surface.verts.push_back({.numWeights = 1, .boneIndexes = {i % joints}, .boneWeights = {1}});
    for (int i = 0; i < triangles; i++)
        surface.triangles.push_back({i, i + 1, i + 2});
    return surface;
}

TEST(Md5Groups, SplitMeshesUnderTheBoneLimit) {
    md5Surface_t surface = Strip(18, 20);
    std::vector<md5TriangleGroup_t> groups = R_GroupMD5Triangles(surface, 12, "m");
    // The strip uses 20 different joints, more than one palette of 12 can hold.
    ASSERT_GE(groups.size(), 2u);
    size_t triangles = 0;
    for (const md5TriangleGroup_t& group : groups) {
        EXPECT_LE(group.numBoneRemap, 12);
        for (const modelTriangle_t& triangle : group.triangles) {
            for (int32_t index : triangle) {
                int joint = surface.verts[index].boneIndexes[0];
                // The two maps undo each other: joint to palette slot, then slot back to joint.
                EXPECT_EQ(group.boneRemapInverse[group.boneRemap[joint]], joint);
            }
        }
        EXPECT_TRUE(
            std::is_sorted(group.boneRemapInverse.begin(), group.boneRemapInverse.begin() + group.numBoneRemap));
        triangles += group.triangles.size();
    }
    // No triangle may be lost or put in two groups.
    EXPECT_EQ(triangles, surface.triangles.size());

    // Joints 7 and 3 take the palette in ascending order; a whole weight fills the high byte.
    md5Surface_t pair = Strip(1, 1);
    pair.verts[0].boneIndexes[0] = 7;
    pair.verts[1].boneIndexes[0] = 3;
    pair.verts[2].boneIndexes[0] = 7;
    groups = R_GroupMD5Triangles(pair, 12, "m");
    ASSERT_EQ(groups.size(), 1u);
    // Three vertices name two different joints, so the palette has two entries.
    EXPECT_EQ(groups[0].numBoneRemap, 2);
    EXPECT_EQ(groups[0].boneRemapInverse[0], 3);
    EXPECT_EQ(groups[0].boneRemapInverse[1], 7);
    // Vertex 0 sits on joint 7, which is slot 1: 255 * 256 for the weight plus 1 for the slot.
    EXPECT_EQ(R_MD5BoneFactors(pair, groups[0])[0], (std::array<uint16_t, 4>{255 * 256 + 1, 0, 0, 0}));
}

TEST(Md5Groups, LeaveOutTrianglesThatFitNoGroup) {
    Testing::LogCapture log;
    EXPECT_TRUE(R_GroupMD5Triangles(Strip(4, 4), 0, "m").empty());
    EXPECT_EQ(log.Take(), "^3Warn: R_LoadMD5: could not add triangles to a remaining VBO surfaces for model 'm'");

    md5Surface_t loose = Strip(4, 4);
    // The triangles are 0-1-2, 1-2-3, 2-3-4 and 3-4-5. Just the last has no weighted vertex left,
    // so three remain.
    for (int i = 3; i < 6; i++)
        loose.verts[i].numWeights = 0;
    std::vector<md5TriangleGroup_t> groups = R_GroupMD5Triangles(loose, 4, "m");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].triangles.size(), 3u);
    EXPECT_TRUE(log.Contains("could not add triangles"));
}

} // namespace

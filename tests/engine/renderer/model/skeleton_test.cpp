/*
 * Poses skeletons from MD5 and IQM animations of one sample arm and compares them with each other
 * and with angles worked out by hand. The fixture registers the files; tests then build a relative
 * skeleton from two frames and a fraction, and may blend it, check it against a model or read tags
 * from it. The global allocation operators are replaced for the whole program, which lets one test
 * prove that posing allocates nothing. Bones are stored with parents before children, and the
 * helper that computes model-space places depends on that.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <glm/gtc/quaternion.hpp>

#include "engine/renderer/formats/quaternion.h"
#include "engine/renderer/model/animations.h"
#include "engine/renderer/model/registry.h"
#include "engine/renderer/model/skeleton.h"
#include "standin/content/models.h"
#include "support/core/log_capture.h"
#include "support/filesystem/test_file_system.h"

namespace {

/// Allocations made by this process so far.
std::atomic<size_t> allocations = 0;

// Counts the request, even if it fails, and returns null when memory runs out. Size 0 is raised to
// 1 and the size rounded up: 20 bytes at alignment 16 become (20 + 15) / 16 * 16 = 32.
void* Allocate(size_t size, size_t alignment = alignof(std::max_align_t)) {
    allocations++;
    // aligned_alloc wants a multiple of the alignment.
    const size_t rounded = (std::max<size_t>(size, 1) + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded);
}

// Serves the throwing forms, which may not return null. The nothrow forms call Allocate directly
// and pass its null on.
void* AllocateOrThrow(size_t size, size_t alignment = alignof(std::max_align_t)) {
    if (void* memory = Allocate(size, alignment))
        return memory;
    throw std::bad_alloc();
}

} // namespace

// Every form, so that each allocation is counted and each is freed as it was made.
void* operator new(size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
// Memory from aligned_alloc goes back through free whatever its alignment, so each form of delete
// can ignore the size and alignment it is given.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace {

using namespace Testing;

void ExpectSameRotation(const Quat& a, const Quat& b, float tolerance = 1e-4f) {
    // The dot product of two unit quaternions is the cosine of half the angle between them. Its
    // sign is dropped because q and -q are the same rotation. A tolerance of 1e-4 lets through
    // about 1.6 degrees.
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1, tolerance) << a.x << " " << a.y << " " << a.z << " " << a.w << " against "
                                                        << b.x << " " << b.y << " " << b.z << " " << b.w;
}

void ExpectNear(Vec3 a, Vec3 b, float tolerance = 1e-3f) {
    EXPECT_LE(glm::length(a - b), tolerance)
        << a.x << " " << a.y << " " << a.z << " against " << b.x << " " << b.y << " " << b.z;
}

/// The model-space places of the bones of a relative skeleton.
std::vector<transform_t> Absolute(const refSkeleton_t& skel) {
    std::vector<transform_t> bones;
    for (int i = 0; i < skel.numBones; i++) {
        transform_t t = skel.bones[i].t;
        if (int parent = skel.bones[i].parentIndex; parent >= 0) {
            // The parent's place must have been computed already; at() throws if a bone comes
            // before its parent.
            const transform_t& p = bones.at(parent);
            // The child's offset is turned and scaled by the parent before the parent's own place
            // is added; rotations and scales multiply down the chain.
            t = {QuatMultiply(p.rot, t.rot), p.trans + p.scale * QuatTransformVector(p.rot, t.trans),
                 p.scale * t.scale};
        }
        bones.push_back(t);
    }
    return bones;
}

/// The sample arm as MD5 and IQM files, registered.
class Skeletons : public testing::Test {
protected:
    void SetUp() override {
        Content::SkeletalModel arm = Content::SampleArm();
        fs.Mount({{"arm.md5mesh", Content::WriteMd5Mesh(arm)},
                  {"bend.md5anim", Content::WriteMd5Anim(arm, arm.animations[0])},
                  {"arm.iqm", Content::WriteIqm(arm)},
                  {"crate.md3", Content::WriteMd3(Content::SampleCrate(0))}});
        // The tables must be emptied before anything is registered, and arm.iqm must be registered
        // before its animation is looked up, or that name would be remembered as failed.
        R_InitModels();
        md5Model = RE_RegisterModel("arm.md5mesh");
        md5Anim = RE_RegisterAnimation("bend.md5anim");
        iqmModel = RE_RegisterModel("arm.iqm");
        iqmAnim = RE_RegisterAnimation("arm.iqm:bend");
        // A handle of 0 means a file did not load, and the tests would then compare nothing of
        // use.
        ASSERT_TRUE(md5Model && md5Anim && iqmModel && iqmAnim);
    }

    TestFileSystem fs;
    int md5Model = 0, md5Anim = 0, iqmModel = 0, iqmAnim = 0;
    refSkeleton_t skel{};
};

TEST_F(Skeletons, TakeTheSamePosesFromMd5AndIqm) {
    refSkeleton_t iqm{};
    // One frame alone, half way between two, wholly the second, and an end frame beyond the five
    // there are, which both formats must treat alike.
    for (auto [start, end, frac] : {std::tuple{0, 0, 0.0f}, {1, 3, 0.5f}, {2, 4, 1.0f}, {4, 9, 0.3f}}) {
        ASSERT_TRUE(RE_BuildSkeleton(skel, md5Anim, start, end, frac, false));
        ASSERT_TRUE(RE_BuildSkeleton(iqm, iqmAnim, start, end, frac, false));
        ASSERT_EQ(skel.numBones, 3);
        ASSERT_EQ(iqm.numBones, 3);
        EXPECT_EQ(skel.type, SK_RELATIVE);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(skel.bones[i].parentIndex, iqm.bones[i].parentIndex);
            ExpectSameRotation(skel.bones[i].t.rot, iqm.bones[i].t.rot, 1e-3f);
            ExpectNear(skel.bones[i].t.trans, iqm.bones[i].t.trans);
        }
        ExpectNear(skel.bounds.maxs, iqm.bounds.maxs);
    }
    // The last frame bends the elbow by a quarter turn: the hand points along y.
    RE_BuildSkeleton(skel, md5Anim, 4, 4, 0, false);
    // The elbow is 24 along x from the shoulder, and the forearm's 24 now point along y.
    ExpectNear(Absolute(skel)[2].trans, {24, 24, 0});
}

TEST_F(Skeletons, PoseWithoutAllocating) {
    refSkeleton_t other{};
    // Loading happened in SetUp and both skeletons exist by now, so the count covers just building
    // and blending.
    const size_t before = allocations;
    for (const int anim : {md5Anim, iqmAnim}) {
        EXPECT_TRUE(RE_BuildSkeleton(skel, anim, 1, 3, 0.5f, true));
        EXPECT_TRUE(RE_BuildSkeleton(other, anim, 0, 4, 0.25f, false));
        EXPECT_TRUE(RE_BlendSkeleton(skel, other, 0.5f));
    }
    EXPECT_EQ(allocations, before);
}

TEST_F(Skeletons, InterpolateMd5FramesExactlyAtTheirEnds) {
    const md5Animation_t& anim = *R_GetAnimationByHandle(md5Anim)->md5;
    auto elbow = [&anim](int frame) {
        // Each joint has six floats, so the second joint starts at 6: three of translation, then
        // x, y and z of the rotation. The w is not stored and has to be completed from them.
        const float* c = &anim.frames[frame].components[6];
        return QuatNormalize(Quat(CompleteQuatW(c[3], c[4], c[5]), c[3], c[4], c[5]));
    };
    RE_BuildSkeleton(skel, md5Anim, 1, 3, 0, false);
    // The comparison is exact: at fractions 0 and 1 the interpolation must give the frame itself,
    // with no rounding from a mix.
    EXPECT_EQ(skel.bones[1].t.rot, elbow(1));
    RE_BuildSkeleton(skel, md5Anim, 1, 3, 1, false);
    EXPECT_EQ(skel.bones[1].t.rot, elbow(3));
    RE_BuildSkeleton(skel, md5Anim, 1, 3, 0.5f, false);
    // Holds because the sample elbow turns at a steady rate, which puts frame 2 half way between 1
    // and 3.
    ExpectSameRotation(skel.bones[1].t.rot, elbow(2));

    // Opposite signs of one rotation meet the short way.
    Quat a = glm::angleAxis(0.2f, Vec3(0, 0, 1)), b = -glm::angleAxis(0.4f, Vec3(0, 0, 1));
    // 0.3 is the mean of 0.2 and 0.4. As b is negated, its dot product with a is negative, and one
    // sign must be flipped before mixing.
    Quat mid = glm::angleAxis(0.3f, Vec3(0, 0, 1));
    ExpectSameRotation(QuatSlerp(a, b, 0.5f), mid);
    ExpectSameRotation(QuatNlerp(a, b, 0.5f), mid);
}

TEST_F(Skeletons, ClearTheOriginOfRootsOnly) {
    RE_BuildSkeleton(skel, md5Anim, 0, 0, 0, false);
    Bounds bounds = skel.bounds;
    // The root of the arm is at the origin already: move it in the animation's base to see the bounds follow.
    auto& anim = const_cast<md5Animation_t&>(*R_GetAnimationByHandle(md5Anim)->md5);
    for (md5Frame_t& frame : anim.frames)
        frame.components[0] = 10;
    RE_BuildSkeleton(skel, md5Anim, 0, 0, 0, true);
    // The root loses its offset of 10, while the elbow keeps its place relative to the root.
    EXPECT_EQ(skel.bones[0].t.trans, Vec3(0));
    EXPECT_EQ(skel.bones[1].t.trans, Vec3(24, 0, 0));
    // The bounds move by the offset that was taken away, so they still enclose the pose.
    EXPECT_EQ(skel.bounds.mins.x, bounds.mins.x - 10);
}

TEST_F(Skeletons, WrapTheFramesOfLoopingIqmAnimations) {
    auto& anim = const_cast<IQAnim_t&>(*R_GetAnimationByHandle(iqmAnim)->iqm);
    refSkeleton_t expected{};
    // With five frames, 7 wraps to 7 - 5 = 2, -1 to 4 and -5 to 0.
    for (auto [frame, same] : {std::pair{7, 2}, {-1, 4}, {-5, 0}}) {
        anim.flags = 1;
        RE_BuildSkeleton(skel, iqmAnim, frame, frame, 0, false);
        RE_BuildSkeleton(expected, iqmAnim, same, same, 0, false);
        EXPECT_EQ(skel.bones[1].t.rot, expected.bones[1].t.rot) << frame;
    }
    // Without the loop flag, a frame past the end stays at the last one, 4.
    anim.flags = 0;
    RE_BuildSkeleton(skel, iqmAnim, 7, 7, 0, false);
    RE_BuildSkeleton(expected, iqmAnim, 4, 4, 0, false);
    EXPECT_EQ(skel.bones[1].t.rot, expected.bones[1].t.rot);

    // Without bounds of its own an animation has the model's.
    anim.bounds = {};
    RE_BuildSkeleton(skel, iqmAnim, 0, 0, 0, false);
    EXPECT_EQ(skel.bounds.maxs, R_ModelBounds(iqmModel).maxs);
}

TEST_F(Skeletons, PoseManyJoints) {
    Content::SkeletalModel chain;
    Content::ModelAnimation& turn = chain.animations.emplace_back();
    turn.frames.resize(2);
    for (int i = 0; i < 200; i++) {
        // Each joint sits one unit along x from the one before. The first gets parent -1, which
        // makes it the root.
        chain.joints.push_back({Str::Format("j%d", i), i - 1, {{1, 0, 0}, {1, 0, 0, 0}}});
        turn.frames[0].push_back(chain.joints.back().bind);
        turn.frames[1].push_back({{1, 0, 0}, glm::angleAxis(glm::radians(0.45f), Vec3(0, 0, 1))});
    }
    // One triangle that uses the same vertex three times is enough of a mesh; the test is about
    // joints.
    chain.meshes.push_back({"m", "m", {{{1, 0, 0}, {0, 0, 1}, {}, {}, {0, 0, 0, 0}, {1, 0, 0, 0}}}, {{0, 0, 0}}});
    fs.Mount({{"chain.md5mesh", Content::WriteMd5Mesh(chain)}, {"turn.md5anim", Content::WriteMd5Anim(chain, turn)}});
    int model = RE_RegisterModel("chain.md5mesh"), anim = RE_RegisterAnimation("turn.md5anim");
    ASSERT_TRUE(RE_CheckSkeleton(skel, model, anim));
    // Fraction 1 takes the second frame, where each joint is turned.
    ASSERT_TRUE(RE_BuildSkeleton(skel, anim, 0, 1, 1, false));
    ASSERT_EQ(skel.numBones, 200);
    EXPECT_EQ(skel.bones[199].parentIndex, 198);
    // Each joint turns by 0.45 degrees more than its parent: the last by 90 degrees in all.
    std::vector<transform_t> bones = Absolute(skel);
    ExpectSameRotation(bones[199].rot, glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1)));
    // Unit steps that turn by 0.45 degrees are chords of a circle of radius 1 / (2 sin 0.225°),
    // about 127. Two points on it are at most a diameter apart, so the last joint must lie within
    // 2 * radius of the origin.
    float radius = 1 / (2 * std::sin(glm::radians(0.45f) / 2));
    ExpectNear(bones[199].trans, Vec3(0, 0, 0), 2 * radius);
}

TEST_F(Skeletons, Blend) {
    refSkeleton_t other{};
    RE_BuildSkeleton(skel, md5Anim, 0, 0, 0, false);
    RE_BuildSkeleton(other, md5Anim, 4, 4, 0, false);
    // Blending writes into its first argument, so the pose from before is kept for comparison.
    refSkeleton_t start = skel;
    ASSERT_TRUE(RE_BlendSkeleton(skel, other, 0));
    for (int i = 0; i < 3; i++)
        ExpectSameRotation(skel.bones[i].t.rot, start.bones[i].t.rot, 1e-6f);
    ASSERT_TRUE(RE_BlendSkeleton(skel, other, 0.5f));
    // Half way between the straight arm of frame 0 and the quarter turn of frame 4.
    ExpectSameRotation(skel.bones[1].t.rot, glm::angleAxis(glm::radians(45.0f), Vec3(0, 0, 1)));
    // The blended bounds must reach as far along y as those of the bent pose.
    EXPECT_EQ(skel.bounds.maxs.y, other.bounds.maxs.y);

    LogCapture log;
    // Skeletons with different bone counts cannot be matched bone by bone, so blending refuses
    // them and returns false.
    other.numBones = 2;
    EXPECT_FALSE(RE_BlendSkeleton(skel, other, 0.5f));
    EXPECT_TRUE(log.Contains("RE_BlendSkeleton: different number of bones 3 != 2"));
}

TEST_F(Skeletons, CheckModelsAgainstAnimations) {
    LogCapture log;
    EXPECT_TRUE(RE_CheckSkeleton(skel, md5Model, md5Anim));
    EXPECT_EQ(skel.bones[2].parentIndex, 1);
    // A successful check writes the parents into the skeleton. Clearing it shows that the IQM
    // model fills them in too, and that they are not left over from the MD5 one.
    skel = {};
    EXPECT_TRUE(RE_CheckSkeleton(skel, iqmModel, iqmAnim));
    EXPECT_EQ(skel.bones[2].parentIndex, 1);
    // A model and an animation of different formats are refused in either order.
    EXPECT_FALSE(RE_CheckSkeleton(skel, md5Model, iqmAnim));
    EXPECT_FALSE(RE_CheckSkeleton(skel, iqmModel, md5Anim));
    EXPECT_TRUE(log.Contains("R_IQMCheckSkeleton: bad animation"));
    EXPECT_FALSE(RE_CheckSkeleton(skel, RE_RegisterModel("crate.md3"), md5Anim));
    EXPECT_TRUE(log.Contains("RE_CheckSkeleton: 'crate.md3' is not a skeletal model"));
    // Handle 0, which a failed registration returns, builds nothing.
    EXPECT_FALSE(RE_BuildSkeleton(skel, 0, 0, 0, 0, false));
}

TEST_F(Skeletons, GiveTagsOfBonesAndMeshes) {
    refEntity_t entity{};
    entity.hModel = md5Model;
    RE_BuildSkeleton(entity.skeleton, md5Anim, 4, 4, 0, false);
    // Overwrites the hand with known values, to tell which transform the tag is taken from.
    entity.skeleton.bones[2].t = {glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1)), {1, 2, 3}, 1};
    entity.skeleton.scale = 2;
    // Bone names match in any case, and an unknown one gives -1.
    EXPECT_EQ(RE_BoneIndex(md5Model, "HAND"), 2);
    EXPECT_EQ(RE_BoneIndex(iqmModel, "Elbow"), 1);
    EXPECT_EQ(RE_BoneIndex(md5Model, "foot"), -1);

    // The 7s and the zero axes show whether a call writes to the tag. This failed lookup on a
    // skeletal model leaves it alone; the MD3 lookups at the end of this test reset it.
    orientation_t tag{Vec3(7), Axis(0)};
    EXPECT_EQ(RE_LerpTagVX(tag, entity, "shoulder", 0), -1);
    EXPECT_EQ(tag.origin, Vec3(7));
    ASSERT_EQ(RE_LerpTagVX(tag, entity, "hand", 0), 2);
    // The bone's own offset (1, 2, 3) times the skeleton's scale of 2. The parents are not applied
    // here.
    EXPECT_EQ(tag.origin, Vec3(2, 4, 6));
    // A hand turned by a quarter turn about z: its axes come as Z', X', Y'.
    ExpectNear(tag.axis[0], {0, 0, 1});
    ExpectNear(tag.axis[1], {0, 1, 0});
    ExpectNear(tag.axis[2], {-1, 0, 0});

    entity.hModel = RE_RegisterModel("crate.md3");
    // The lid is at 32 in frame 0 and at 48 in frame 1. The fraction weighs the old frame: 0.75 *
    // 48 + 0.25 * 32 = 44. Frames 9 and 7 are past the end and both count as the last, 1, so the
    // result is 48.
    for (auto [frame, oldFrame, backlerp, height] :
         {std::tuple{1, 0, 0.0f, 48.0f}, {1, 0, 0.25f, 44.0f}, {1, 0, 1.0f, 32.0f}, {9, 7, 0.5f, 48.0f}}) {
        entity.frame = frame;
        entity.oldframe = oldFrame;
        entity.backlerp = backlerp;
        ASSERT_EQ(RE_LerpTagVX(tag, entity, "tag_lid", 0), 0);
        EXPECT_EQ(tag.origin, Vec3(0, 0, height));
        EXPECT_EQ(tag.axis, Axis(1));
    }
    // The number is the tag index at which the search starts. The crate's one tag has index 0, so
    // 1 and 2 begin past it, and a negative start is refused. Unlike bone names, tag names must
    // match in case.
    for (auto [name, start] : {std::pair{"tag_lid", -1}, {"tag_lid", 1}, {"tag_lid", 2}, {"Tag_lid", 0}}) {
        tag = {Vec3(7), Axis(0)};
        EXPECT_EQ(RE_LerpTagVX(tag, entity, name, start), -1);
        // A failed lookup on an MD3 model gives the origin and unrotated axes, so the caller gets
        // a usable orientation along with the -1.
        EXPECT_EQ(tag.origin, Vec3(0));
        EXPECT_EQ(tag.axis, Axis(1));
    }
}

TEST(SampleModels, LoadFromTheBasePak) {
    TestFileSystem fs;
    fs.MountBuilt("graventhorpe");
    R_InitModels();
    // Starts capturing after the setup, so that the count at the end covers the sample files
    // alone.
    LogCapture log;
    const model_t& crate = *R_GetModelByHandle(RE_RegisterModel("models/crate/crate.md3"));
    EXPECT_EQ(crate.type, MOD_MESH);
    EXPECT_EQ(crate.numLods, 2);
    EXPECT_EQ(crate.mdv[0]->tagNames, std::vector<std::string>{"tag_lid"});
    // Models come before animations, because the IQM animation is found through its loaded model.
    int md5 = RE_RegisterModel("models/arm/arm.md5mesh"), iqm = RE_RegisterModel("models/arm/arm.iqm");
    int bend = RE_RegisterAnimation("models/arm/bend.md5anim"), iqmBend = RE_RegisterAnimation("models/arm/arm.iqm");
    refSkeleton_t skel{};
    EXPECT_TRUE(RE_CheckSkeleton(skel, md5, bend));
    EXPECT_TRUE(RE_CheckSkeleton(skel, iqm, iqmBend));
    EXPECT_EQ(RE_AnimNumFrames(bend), 5);
    // Falling back or skipping a file would leave a warning even where the handles look right.
    EXPECT_EQ(log.Count("Warn"), 0) << log.Text();
}

} // namespace

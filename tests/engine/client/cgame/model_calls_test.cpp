/*
 * Checks that cgame's model calls reach the renderer's function table `re` and that the answers
 * come back intact. The fixture puts small functions into `re` whose results are computed from
 * their arguments, so a lost or swapped argument changes the answer. The skeleton that one call
 * returns is sent out again inside an entity by the next, which covers both directions.
 */
#include "abi/cgame_syscalls.h"
#include "engine/client/re.h"
#include "module_end.h"

namespace {

using namespace CGameCall;

/// A skeleton of every bone that a record holds, each at its own place.
refSkeleton_t FullSkeleton() {
    refSkeleton_t skeleton{};
    skeleton.type = SK_ABSOLUTE;
    skeleton.numBones = MAX_BONES;
    skeleton.scale = 2;
    for (int i = 0; i < MAX_BONES; i++) {
        // Bone 0 gets -1, having no parent, and bone 255 gets 254.
        skeleton.bones[i].parentIndex = static_cast<int16_t>(i - 1);
        skeleton.bones[i].t = {Quat(1, 0, 0, 0), Vec3(i, 0, 0), 1};
    }
    return skeleton;
}

struct ModelCalls : ModuleEnd {
    ModelCalls() {
        // The frames go into the bounds because the bones do not depend on the arguments.
        re.BuildSkeleton = [](refSkeleton_t& skeleton, int anim, int startFrame, int endFrame, float, bool) {
            skeleton = FullSkeleton();
            skeleton.bounds = {Vec3(anim), Vec3(startFrame + endFrame)};
            return true;
        };
        // Reports the last bone that arrived, so that the whole skeleton is seen to cross.
        re.LerpTag = [](orientation_t& tag, const refEntity_t& entity, std::string_view name, int startIndex) {
            const refBone_t& last = entity.skeleton.bones[entity.skeleton.numBones - 1];
            tag.origin = last.t.trans * entity.skeleton.scale;
            return name == "hand" ? startIndex + last.parentIndex : -1;
        };
    }
    // `re` is global, so these functions would otherwise stay in place for later tests.
    ~ModelCalls() override { re = {}; }
};

TEST_F(ModelCalls, ASkeletonOf256BonesCrossesBothWays) {
    const auto [skeleton, built] = Call<CG_R_BUILD_SKELETON>(3, 1, 2, 0.5f, false);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(skeleton.numBones, MAX_BONES);
    EXPECT_EQ(skeleton.bones[255].t.trans, Vec3(255, 0, 0));
    // Start frame 1 plus end frame 2.
    EXPECT_EQ(skeleton.bounds.maxs, Vec3(3));

    refEntity_t entity{};
    entity.skeleton = skeleton;
    const auto [tag, index] = Call<CG_R_LERP_TAG>(entity, std::string("hand"), 10);
    // The last bone's x of 255 times the skeleton's scale of 2.
    EXPECT_EQ(tag.origin, Vec3(510, 0, 0));
    // The start index plus the last bone's parent.
    EXPECT_EQ(index, 10 + 254);
}

TEST_F(ModelCalls, ServeTheAnimationQueries) {
    re.RegisterAnimation = [](std::string_view name) { return name == "walk" ? 4 : 0; };
    re.AnimNumFrames = [](int anim) { return anim * 10; };
    re.AnimFrameRate = [](int anim) { return anim + 20; };
    re.BoneIndex = [](int model, std::string_view bone) { return bone == "head" ? model : -1; };
    EXPECT_EQ(Call<CG_R_REGISTER_ANIMATION>(std::string("walk")), 4);
    EXPECT_EQ(Call<CG_R_ANIM_NUM_FRAMES>(4), 40);
    EXPECT_EQ(Call<CG_R_ANIM_FRAME_RATE>(4), 24);
    EXPECT_EQ(Call<CG_R_BONE_INDEX>(7, std::string("head")), 7);
    EXPECT_EQ(Call<CG_R_BONE_INDEX>(7, std::string("foot")), -1);
}

} // namespace

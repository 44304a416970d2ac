/*
 * Loads the input as an IQM model and, if the loader accepts it, checks that counts and indexes
 * stay inside the model's arrays before it poses a skeleton from every animation. Posing goes
 * through the renderer's animation list, which R_InitModels sets up anew for each model, so it has
 * to run before the first registration. An input that the loader refuses ends the run quietly.
 */
#include "engine/renderer/formats/iqm.h"

#include "engine/renderer/model/animations.h"
#include "engine/renderer/model/registry.h"
#include "engine/renderer/model/skeleton.h"
#include "fuzz/harness/fuzz.h"
#include "standin/content/models.h"
#include "support/core/log_capture.h"

namespace {

using Fuzz::Check;

void CheckModel(const IQModel_t& model) {
    Check(model.num_joints >= 0 && model.num_joints <= MAX_BONES);
    for (const srfIQModel_t& surface : model.surfaces) {
        // The sum is made in 64 bits, so a large first index cannot wrap round and pass:
        // 2147483647 + 1 stays 2147483648.
        Check(surface.first_vertex + int64_t{surface.num_vertexes} <= model.num_vertexes);
        Check(surface.first_triangle + int64_t{surface.num_triangles} <= model.num_triangles);
    }
    for (const modelTriangle_t& triangle : model.triangles) {
        for (int32_t index : triangle)
            Check(index >= 0 && index < model.num_vertexes);
    }
    // An index counts only where its weight is not 0. A model without joints may still use index
    // 0, as max(0, 1) gives a limit of 1.
    for (size_t i = 0; i < model.blendIndexes.size(); i++) {
        for (int k = 0; k < 4; k++)
            Check(model.blendWeights[i][k] == 0 || model.blendIndexes[i][k] < std::max(model.num_joints, 1));
    }
    // Parents come before their children, and joint 0 can only have a negative parent.
    for (int j = 0; j < model.num_joints; j++)
        Check(model.jointParents[j] < j);
}

/// Every animation at its ends, past them and between two frames, and blended with the first.
void Pose(const IQModel_t& model) {
    static refSkeleton_t skel, first;
    R_InitModels();
    for (const IQAnim_t& anim : model.anims) {
        RE_RegisterAnimationIQM(Str::Format("fuzz:%d", &anim - model.anims.data()), anim);
        Check(anim.poses.size() == size_t(anim.num_frames) * anim.num_joints);
        int last = std::ssize(trAnimations.animations) - 1;
        for (auto [start, end] :
             {std::pair{0, anim.num_frames - 1}, {-7, anim.num_frames + 3}, {INT32_MIN, INT32_MAX}}) {
            Check(RE_BuildSkeleton(skel, last, start, end, 0.5f, false));
            Check(skel.numBones == anim.num_joints);
        }
        // Index 1 is taken for the model's first animation, so R_InitModels must leave exactly one
        // entry in the list. That animation is then blended with itself.
        if (last == 1)
            first = skel;
        RE_BlendSkeleton(skel, first, 0.5f);
    }
}

} // namespace

void Fuzz::Run(ByteSpan input) {
    static bool discarding = (Testing::DiscardLog(), true);
    (void)discarding;
    if (auto model = R_LoadIQModel(input, "fuzz")) {
        CheckModel(**model);
        Pose(**model);
    }
}

std::vector<Bytes> Fuzz::Seeds() {
    Content::SkeletalModel arm = Content::SampleArm();
    Bytes animated = Content::WriteIqm(arm);
    arm.animations.clear();
    return {animated, Content::WriteIqm(arm)};
}
